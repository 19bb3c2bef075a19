#pragma once
// Shared helpers of the account layer that need the file system.
#include <filesystem>
#include <optional>

class CommonStaticMethod {
public:
    // Makes sure the logged-in user's folder (documents/<zqid>) exists and returns it;
    // nullopt when nobody is logged in or the stored user id is no plain folder name (a
    // server-supplied id never escapes the documents folder). Concurrent callers create the
    // folder once; a failed creation is logged and the path still returned.
    static std::optional<std::filesystem::path> beSureHaveUserFile();

    CommonStaticMethod() = delete;
};
