#pragma once
// The application bundle: read-only resources shipped with the program.
// Folder: $NETPHONE_BUNDLE, else the resources/ folder the build was configured with.
// Generated files (made by the build, not committed) are looked up in
// $NETPHONE_GENERATED_BUNDLE, else the build's bundle/ folder, before the bundle itself.
#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class Bundle {
public:
    static Bundle& main();
    static void useFolders(const std::filesystem::path& folder,
                           const std::filesystem::path& generatedFolder);

    std::filesystem::path folder() const { return folder_; }
    // Path of resource "name.type", or nullopt when no such file exists.
    std::optional<std::filesystem::path> pathForResource(const std::string& name,
                                                         const std::string& type) const;
    // Reads a JSON resource (a dictionary); nullopt when missing or malformed.
    std::optional<Value> dictionaryForResource(const std::string& name) const;
    // The whole of a text resource (UTF-8, type "" for a file without extension); nullopt
    // when missing.
    std::optional<std::string> textForResource(const std::string& name, const std::string& type) const;
    // The bundle's Info dictionary (Info.json): "CFBundleVersion", "CFBundleShortVersionString".
    Value infoDictionary() const;
    std::string version() const;
    // The text of a key in the localisation table (Localizable.json: key -> text); the key
    // itself when the table has no text for it.
    std::string localizedStringForKey(const std::string& key) const;

private:
    Bundle(std::filesystem::path folder, std::filesystem::path generated);
    std::filesystem::path folder_;
    std::filesystem::path generated_;
};

// The main bundle's text for a key (the key itself when it has none).
std::string localized(const std::string& key);

} // namespace platform
