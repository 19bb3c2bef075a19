#pragma once
// The per-user folder: the documents folder joined with the logged-in user id. The id comes
// from the server (setting `zqid`), so it is used as a folder name only when it is a plain
// name: 1 to 64 of A-Z a-z 0-9 "_" "-". Anything else ("..", "a/b", "../x", empty) gets no
// folder, and the stores that live there fail to open instead of writing elsewhere.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class UserFolder {
public:
    static bool isValidUserId(std::string_view userId);

    // The folder for that user id inside the current sandbox's documents folder; nullopt for
    // an id that is not a plain name. Creates nothing.
    static std::optional<std::filesystem::path> pathForUser(std::string_view userId);

    // Makes sure the folder exists (with missing parents) and returns its path; nullopt for an
    // invalid id. Creation runs under one process-wide lock, so concurrent callers create it
    // once; a failed creation is logged and the path still returned (opening a store there
    // then fails).
    static std::optional<std::filesystem::path> ensureForUser(std::string_view userId);

    // The same for the user logged in now (setting `zqid`); nullopt when nobody is.
    static std::optional<std::filesystem::path> ensureForCurrentUser();
    static std::string currentUserId();

    UserFolder() = delete;
};
