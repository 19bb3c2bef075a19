#pragma once
// The call core's settings: named sections of key and value texts, kept in creation order,
// names compared exactly (case matters). It can be filled from an INI-like file; the core
// itself never saves it. Values are wiped from memory when replaced, removed or freed,
// because authentication sections hold passwords and password digests.
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CoreConfig {
public:
    // Remembers the file name (none for a configuration without file); reads nothing.
    explicit CoreConfig(std::optional<std::string> fileName = std::nullopt);
    ~CoreConfig();
    CoreConfig(const CoreConfig&) = delete;
    CoreConfig& operator=(const CoreConfig&) = delete;

    const std::optional<std::string>& fileName() const { return fileName_; }

    // Parses the file into this configuration: existing sections continue, existing keys
    // are replaced. 0, or -1 when the file cannot be opened or read.
    int readFile(const std::filesystem::path& file);

    // The stored value, or nullptr. Valid until the key is changed or removed.
    const std::string* find(std::string_view section, std::string_view key) const;
    // Replaces the key's value or appends the key (and the section when needed).
    void set(std::string_view section, std::string_view key, std::string_view value);
    // Removes the key when present; the section stays, even empty.
    void remove(std::string_view section, std::string_view key);
    // Appends an empty section unless one of that name exists.
    void addSection(std::string_view section);
    bool hasSection(std::string_view section) const;
    // Removes the section with all its keys.
    void cleanSection(std::string_view section);

    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Writes the sections in INI form to `file` (mode 0600, replaced atomically), leaving
    // out secrets (see isSecretKey) and entries that would not read back as they are.
    // 0, or -1 when the file cannot be written.
    int writeFile(const std::filesystem::path& file) const;

    // Keys whose values are credentials: they stay in memory and never reach a file.
    static bool isSecretKey(std::string_view key);

private:
    struct Item {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::list<Item> items;
    };

    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    static void wipeSection(Section& section);

    std::optional<std::string> fileName_;
    // Lists, not vectors: items never move, so no stale copy of a value is left behind.
    std::list<Section> sections_;
};

// Plain-function interface of the store, as the call core's modules use it. Texts given as
// nullptr stand for "none"; a nullptr configuration is ignored (reads give the default).

// A new configuration. With a file name: remembers it and, when the file opens, parses it
// and restricts its permissions to the owner (0600).
std::unique_ptr<CoreConfig> core_config_new(const char* fileName);
// Parses a second file into the configuration; 0, or -1 when it does not open.
int core_config_read_file(CoreConfig* config, const char* fileName);
const char* core_config_get_string(const CoreConfig* config, const char* section,
                                   const char* key, const char* defaultValue);
// Decimal integer: optional blanks and sign, then digits up to the first other character
// (a value without digits reads as 0). A value outside the type's range gives the default.
int core_config_get_int(const CoreConfig* config, const char* section, const char* key,
                        int defaultValue);
std::int64_t core_config_get_int64(const CoreConfig* config, const char* section,
                                   const char* key, std::int64_t defaultValue);
// Floating-point number at the start of the value; the default when the value does not
// begin with a number or is out of range.
float core_config_get_float(const CoreConfig* config, const char* section, const char* key,
                            float defaultValue);
// With a value: sets it; with none: removes the key (the section stays).
void core_config_set_string(CoreConfig* config, const char* section, const char* key,
                            const char* value);
void core_config_set_int(CoreConfig* config, const char* section, const char* key, int value);
void core_config_set_int64(CoreConfig* config, const char* section, const char* key,
                           std::int64_t value);
void core_config_set_float(CoreConfig* config, const char* section, const char* key,
                           float value);
int core_config_has_section(const CoreConfig* config, const char* section);
void core_config_clean_section(CoreConfig* config, const char* section);
// Writes the configuration to a file without its secrets; 0 or -1.
int core_config_write_file(const CoreConfig* config, const char* fileName);
