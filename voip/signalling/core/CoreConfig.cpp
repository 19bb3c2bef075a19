/*
 * Stores the call core's settings as a list of sections, each a list of key and value items, and
 * offers both the member methods and the plain core_config_* functions that wrap them with nullptr
 * checks. Files are parsed by CoreConfigReader, which calls back into addSection and set, and
 * written by writeFile through one atomic replace. Every path that overwrites or drops a value
 * first passes it to SecretText::wipe. Numeric getters read the stored text with read_decimal or
 * read_float and fall back to the caller's default, and numeric setters format with std::to_chars
 * and store the text.
 */
#include "voip/signalling/core/CoreConfig.h"

#include "platform/foundation/AtomicFile.h"
#include "voip/signalling/core/CoreConfigReader.h"
#include "voip/signalling/core/SecretText.h"
#include "voip/signalling/sal/CoreLog.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>

#include <sys/stat.h>

namespace {

// Same six characters as the reader's blank test, so writable_name refuses exactly the characters
// that first_word would split a name on.
bool core_config_is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view skip_blanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && core_config_is_blank(text[i])) ++i;
    return text.substr(i);
}

bool core_config_is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal integer the way the stored settings were always read: blanks, an optional
// sign, digits up to the first other character. No digits reads as 0. nullopt when the
// number does not fit the range.
std::optional<std::int64_t> read_decimal(std::string_view text, std::int64_t min,
                                         std::int64_t max) {
    text = skip_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A value with no digit after the optional sign, such as "", "-" or "abc", gives 0 rather than
    // nullopt, so the caller gets 0 and not its default.
    if (text.empty() || !core_config_is_digit(text.front())) return 0;
    std::uint64_t magnitude = 0;
    // from_chars stops at the first non-digit, so "42ms" reads as 42; result_out_of_range means
    // the digits overflow 64 bits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error == std::errc::result_out_of_range) return std::nullopt;
    // The largest magnitude allowed, computed without overflow: for int, min -2147483648 gives
    // -(min+1)+1 = 2147483648, one more than max.
    const auto limit = negative ? static_cast<std::uint64_t>(-(min + 1)) + 1
                                : static_cast<std::uint64_t>(max);
    if (magnitude > limit) return std::nullopt;
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // The magnitude equal to |min| is returned as min directly, because for int64 it cannot be
    // negated as a signed value.
    if (magnitude == static_cast<std::uint64_t>(-(min + 1)) + 1) return min;
    return -static_cast<std::int64_t>(magnitude);
}

std::optional<float> read_float(std::string_view text) {
    text = skip_blanks(text);
    // from_chars accepts no leading '+', so it is dropped here, and "+-1" is refused so that the
    // '-' is not accepted after the stripped '+'.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Covers both text that does not start with a number and a number out of float range.
    if (error != std::errc()) return std::nullopt;
    return value;
}

// Texts that would change meaning or vanish when the written file is read back.
bool writable_name(std::string_view name) {
    // An empty name cannot be read back, and a blank, '=', '[' or ']' would be split or
    // reinterpreted by CoreConfigReader; for example, key "a b" reads back as "a".
    if (name.empty()) return false;
    for (const char c : name) {
        if (core_config_is_blank(c) || c == '=' || c == '[' || c == ']' || c == '\0') return false;
    }
    return true;
}

bool writable_value(std::string_view value) {
    // The explicit length 3 keeps the NUL in the set. CR or LF would end the value on read-back,
    // and a NUL makes the reader drop the whole line.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string decimal(std::int64_t value) {
    // Any int64 fits in 20 characters with its sign, so to_chars cannot run out of room here.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

} // namespace

CoreConfig::CoreConfig(std::optional<std::string> fileName) : fileName_(std::move(fileName)) {}

CoreConfig::~CoreConfig() {
    // Every value is wiped before the lists free their memory.
    for (Section& section : sections_) wipeSection(section);
}

void CoreConfig::wipeSection(Section& section) {
    for (Item& item : section.items) SecretText::wipe(item.value);
}

int CoreConfig::readFile(const std::filesystem::path& file) {
    std::error_code error;
    // A directory is refused up front with the same warning as a file that cannot be opened.
    if (std::filesystem::is_directory(file, error)) {
        core_warning("Fail to open file %s", file.c_str());
        return -1;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        core_warning("Fail to open file %s", file.c_str());
        return -1;
    }
    // Even when the read fails, the lines already parsed stay in this configuration.
    CoreConfigReader reader(*this);
    if (!reader.read(in, file.native())) {
        core_warning("Fail to read file %s", file.c_str());
        return -1;
    }
    return 0;
}

CoreConfig::Section* CoreConfig::findSection(std::string_view name) {
    // Linear search for the first match. Names are unique because addSection never appends a
    // duplicate.
    for (Section& section : sections_) {
        if (section.name == name) return &section;
    }
    return nullptr;
}

const CoreConfig::Section* CoreConfig::findSection(std::string_view name) const {
    for (const Section& section : sections_) {
        if (section.name == name) return &section;
    }
    return nullptr;
}

const std::string* CoreConfig::find(std::string_view section, std::string_view key) const {
    const Section* found = findSection(section);
    if (found == nullptr) return nullptr;
    for (const Item& item : found->items) {
        // Points into a list node, so it stays valid when other keys or sections are added.
        if (item.key == key) return &item.value;
    }
    return nullptr;
}

void CoreConfig::set(std::string_view section, std::string_view key, std::string_view value) {
    // addSection makes sure the section exists, so the findSection result below is never null.
    addSection(section);
    Section& target = *findSection(section);
    for (Item& item : target.items) {
        if (item.key == key) {
            // When value views the stored text itself, as in set(s, k, *find(s, k)), wiping first
            // would erase the source before assign copies it, so a call with the same address does
            // nothing.
            if (item.value.data() == value.data()) return;
            SecretText::wipe(item.value);
            item.value.assign(value);
            return;
        }
    }
    // New keys go to the end of the section, keeping the order that writeFile reproduces.
    target.items.push_back(Item{std::string(key), std::string(value)});
}

void CoreConfig::remove(std::string_view section, std::string_view key) {
    Section* found = findSection(section);
    if (found == nullptr) return;
    // Keys are unique because set replaces values, so the first match is the only one.
    for (auto it = found->items.begin(); it != found->items.end(); ++it) {
        if (it->key == key) {
            SecretText::wipe(it->value);
            found->items.erase(it);
            return;
        }
    }
}

void CoreConfig::addSection(std::string_view section) {
    if (findSection(section) == nullptr) sections_.push_back(Section{std::string(section), {}});
}

bool CoreConfig::hasSection(std::string_view section) const {
    return findSection(section) != nullptr;
}

void CoreConfig::cleanSection(std::string_view section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (it->name == section) {
            // The values are wiped before erase frees the section.
            wipeSection(*it);
            sections_.erase(it);
            return;
        }
    }
}

std::vector<std::string> CoreConfig::sectionNames() const {
    std::vector<std::string> names;
    for (const Section& section : sections_) names.push_back(section.name);
    return names;
}

std::vector<std::string> CoreConfig::keys(std::string_view section) const {
    std::vector<std::string> names;
    if (const Section* found = findSection(section)) {
        for (const Item& item : found->items) names.push_back(item.key);
    }
    return names;
}

bool CoreConfig::isSecretKey(std::string_view key) { return key == "passwd" || key == "ha1"; }

int CoreConfig::writeFile(const std::filesystem::path& file) const {
    // The whole text is built in memory first so the file is replaced in one AtomicFile::write.
    // For example, a section "sip" holding passwd and contact=x gives "[sip]\ncontact=x\n\n".
    std::string text;
    for (const Section& section : sections_) {
        if (!writable_name(section.name)) {
            core_warning("section [%s] cannot be written to a configuration file, left out",
                         section.name.c_str());
            continue;
        }
        text += "[" + section.name + "]\n";
        for (const Item& item : section.items) {
            // Secret keys are left out silently in every section, with no warning, unlike
            // unwritable entries.
            if (isSecretKey(item.key)) continue;
            if (!writable_name(item.key) || !writable_value(item.value)) {
                core_warning("key %s of section [%s] cannot be written to a configuration "
                             "file, left out",
                             item.key.c_str(), section.name.c_str());
                continue;
            }
            text += item.key + "=" + item.value + "\n";
        }
        text += "\n";
    }
    const platform::AtomicFile::Bytes bytes(text.begin(), text.end());
    std::string error;
    if (!platform::AtomicFile::write(file, bytes, S_IRUSR | S_IWUSR, error)) {
        core_warning("Fail to write configuration file %s: %s", file.c_str(), error.c_str());
        return -1;
    }
    return 0;
}

std::unique_ptr<CoreConfig> core_config_new(const char* fileName) {
    // Without a file name, nothing is remembered or read.
    if (fileName == nullptr) return std::make_unique<CoreConfig>();
    auto config = std::make_unique<CoreConfig>(std::string(fileName));
    const std::filesystem::path file(fileName);
    std::error_code error;
    // An empty name, a missing file or one that is not a regular file gives a configuration that
    // remembers the name but holds nothing.
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) return config;
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return config;
    // The reader's result is ignored, so a read that fails part-way keeps what it parsed.
    CoreConfigReader(*config).read(in, file.native());
    in.close();
    // Permissions are changed only here, after parsing an existing regular file.
    // perm_options::replace drops every group and other bit, and a failure is only logged.
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, error);
    if (error) {
        core_warning("unable to correct permissions on configuration file: %s",
                     error.message().c_str());
    }
    return config;
}

int core_config_read_file(CoreConfig* config, const char* fileName) {
    if (config == nullptr || fileName == nullptr) return -1;
    return config->readFile(fileName);
}

const char* core_config_get_string(const CoreConfig* config, const char* section,
                                   const char* key, const char* defaultValue) {
    if (config == nullptr || section == nullptr || key == nullptr) return defaultValue;
    const std::string* value = config->find(section, key);
    // Points into the stored string, so it is valid only until that key is set again or removed.
    return value != nullptr ? value->c_str() : defaultValue;
}

namespace {

// Passing Int's limits lets int and int64 share one parser. For example, "3000000000" is out of
// range for int and gives a warning and the default, but as int64 it reads as 3000000000.
template <typename Int>
Int get_integer(const CoreConfig* config, const char* section, const char* key,
                Int defaultValue) {
    const char* text = core_config_get_string(config, section, key, nullptr);
    if (text == nullptr) return defaultValue;
    const auto value = read_decimal(text, std::numeric_limits<Int>::min(),
                                    std::numeric_limits<Int>::max());
    if (!value) {
        core_warning("value of %s in section [%s] is out of range, using the default", key,
                     section);
        return defaultValue;
    }
    return static_cast<Int>(*value);
}

} // namespace

int core_config_get_int(const CoreConfig* config, const char* section, const char* key,
                        int defaultValue) {
    return get_integer<int>(config, section, key, defaultValue);
}

std::int64_t core_config_get_int64(const CoreConfig* config, const char* section,
                                   const char* key, std::int64_t defaultValue) {
    return get_integer<std::int64_t>(config, section, key, defaultValue);
}

float core_config_get_float(const CoreConfig* config, const char* section, const char* key,
                            float defaultValue) {
    const char* text = core_config_get_string(config, section, key, nullptr);
    if (text == nullptr) return defaultValue;
    // Unlike the integer getters, a bad float value falls back to the default without a warning.
    return read_float(text).value_or(defaultValue);
}

void core_config_set_string(CoreConfig* config, const char* section, const char* key,
                            const char* value) {
    if (config == nullptr || section == nullptr || key == nullptr) return;
    if (value != nullptr) {
        config->set(section, key, value);
    } else {
        config->remove(section, key);
    }
}

void core_config_set_int(CoreConfig* config, const char* section, const char* key, int value) {
    core_config_set_string(config, section, key, decimal(value).c_str());
}

void core_config_set_int64(CoreConfig* config, const char* section, const char* key,
                           std::int64_t value) {
    core_config_set_string(config, section, key, decimal(value).c_str());
}

void core_config_set_float(CoreConfig* config, const char* section, const char* key,
                           float value) {
    char buffer[64];
    // Without a format argument, to_chars writes the shortest text that reads back to the same
    // float, for example 0.1f as "0.1"; 64 bytes hold any float.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    core_config_set_string(config, section, key, std::string(buffer, end).c_str());
}

int core_config_has_section(const CoreConfig* config, const char* section) {
    if (config == nullptr || section == nullptr) return 0;
    return config->hasSection(section) ? 1 : 0;
}

void core_config_clean_section(CoreConfig* config, const char* section) {
    if (config == nullptr || section == nullptr) return;
    config->cleanSection(section);
}

int core_config_write_file(const CoreConfig* config, const char* fileName) {
    // An empty file name is refused here before any path is built.
    if (config == nullptr || fileName == nullptr || *fileName == '\0') return -1;
    return config->writeFile(fileName);
}
