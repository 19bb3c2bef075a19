/*
 * Maps resource names to files in two folders, searching the generated folder before the bundle
 * folder. The text, JSON-dictionary, version and localisation lookups are all built on that one
 * path search. One shared instance serves every lookup; it is created on first use from
 * environment variables or build-time defaults, and useFolders replaces its folders in place. Each
 * lookup reads its file from disk again, so nothing read is kept between calls.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/Logger.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef NETPHONE_DEFAULT_BUNDLE_DIR
#define NETPHONE_DEFAULT_BUNDLE_DIR "resources"
#endif
#ifndef NETPHONE_DEFAULT_GENERATED_BUNDLE_DIR
#define NETPHONE_DEFAULT_GENERATED_BUNDLE_DIR "bundle"
#endif

namespace platform {

namespace {

std::filesystem::path folderFromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both fall back to the default folder.
    return value && *value ? value : fallback;
}

// Resource names come from our own code, but they must still stay inside the bundle.
bool staysInside(const std::filesystem::path& relative) {
    // Rejects an empty or absolute name and any ".." component, such as "../x" or "a/../../b". A
    // name like "a..b" is a single component, so it passes.
    if (relative.empty() || relative.is_absolute()) return false;
    for (const auto& part : relative)
        if (part == "..") return false;
    return true;
}

}  // namespace

Bundle& Bundle::main() {
    static Bundle bundle(
        folderFromEnvironment("NETPHONE_BUNDLE", NETPHONE_DEFAULT_BUNDLE_DIR),
        folderFromEnvironment("NETPHONE_GENERATED_BUNDLE", NETPHONE_DEFAULT_GENERATED_BUNDLE_DIR));
    return bundle;
}

void Bundle::useFolders(const std::filesystem::path& folder,
                        const std::filesystem::path& generatedFolder) {
    // Assigns over the function-local static, so references already taken from main() see the new
    // folders.
    main() = Bundle(folder, generatedFolder);
}

Bundle::Bundle(std::filesystem::path folder, std::filesystem::path generated)
    : folder_(std::move(folder)), generated_(std::move(generated)) {}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name,
                                                             const std::string& type) const {
    // Name "Info" with type "json" gives "Info.json"; an empty type uses the name as it is.
    const std::filesystem::path relative = type.empty() ? name : name + "." + type;
    if (!staysInside(relative)) return std::nullopt;
    // A file present in both folders is taken from generated_. An empty base is skipped, so a bare
    // relative name is never looked up in the working directory.
    for (const auto& base : {generated_, folder_}) {
        std::error_code ec;
        // The error_code form makes an unreadable folder count as a missing file instead of
        // throwing.
        if (!base.empty() && std::filesystem::is_regular_file(base / relative, ec))
            return base / relative;
    }
    return std::nullopt;
}

std::optional<std::string> Bundle::textForResource(const std::string& name, const std::string& type) const {
    const auto path = pathForResource(name, type);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<Value> Bundle::dictionaryForResource(const std::string& name) const {
    const auto path = pathForResource(name, "json");
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    // Only a stream that read cleanly is parsed. Malformed text is rejected, and so is valid JSON
    // that is an array or a scalar; both cases are logged.
    auto value = in ? Value::fromJson(text.str(), &error) : std::nullopt;
    if (!value || !value->isDictionary()) {
        Logger::shared().error("Bundle", "resource " + path->string() + " is no JSON dictionary " +
                                             error);
        return std::nullopt;
    }
    return value;
}

Value Bundle::infoDictionary() const {
    // A missing or malformed Info.json gives an empty dictionary rather than no value.
    if (auto info = dictionaryForResource("Info")) return std::move(*info);
    return Value(Value::Dictionary{});
}

std::string Bundle::version() const { return infoDictionary()["CFBundleVersion"].asText(); }

std::string Bundle::localizedStringForKey(const std::string& key) const {
    static const std::string kTable = "Localizable";
    const auto table = dictionaryForResource(kTable);
    // The table is read and parsed again on every call. A missing table, a non-text entry or an
    // empty text all return the key itself.
    if (!table) return key;
    const Value& text = (*table)[key];
    return text.isText() && !text.text()->empty() ? *text.text() : key;
}

std::string localized(const std::string& key) { return Bundle::main().localizedStringForKey(key); }

}  // namespace platform
