/*
 * Reads and writes settings in the platform defaults, except the password key, which goes to the
 * secret store and is migrated there from the defaults when first read. A thread-local batch
 * counter lets a SettingsBatch hold back disk synchronisation until the outermost batch ends. The
 * client configuration is read from a bundle resource, reduced to a fixed key set plus the bundle
 * version, and copied into settings in a fixed order. Standalone helpers give the network type,
 * the hardware address, model names, short relative labels for time stamps, text tests and hex
 * conversion.
 */
#include "LogicLayer/source/CommonFunc.h"

#include "LogicLayer/source/CustomSetObject.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/Utf8Text.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"

#include <array>
#include <chrono>
#include <ctime>
#include <utility>

namespace {

constexpr char kCommonFuncTag[] = "CommonFunc";

// Open settings batches of this thread, and whether a write was held back by one.
thread_local int settingsBatchDepth = 0;
// Both variables are thread_local, so a batch open on one thread does not hold back writes made on
// another thread.
thread_local bool settingsBatchHeldWrite = false;

// The store logs a failed write itself, once until its reason changes.
bool flush(platform::UserDefaults& defaults) {
    // Inside a batch the write is reported as successful without synchronising; the outermost
    // SettingsBatch destructor synchronises later.
    if (settingsBatchDepth > 0) {
        settingsBatchHeldWrite = true;
        return true;
    }
    return defaults.synchronize();
}

// --- secret settings ---------------------------------------------------------------------

// A password left in the defaults by an older build moves to the secret store on first read.
std::optional<std::string> readSecret(const std::string& key) {
    // The secret store is checked first. A text or number left in the defaults is returned as its
    // text, and a number is taken in its decimal form.
    auto& secrets = platform::SecretStore::shared();
    if (auto secret = secrets.get(key)) return secret;
    auto& defaults = platform::UserDefaults::standard();
    const platform::Value stale = defaults.objectForKey(key);
    if (!stale.isText() && !stale.isNumber()) return std::nullopt;
    const std::string secret = stale.asText();
    // The clear copy goes only once the secret store holds the password.
    // The secret store logs a failed write itself.
    if (secrets.set(key, secret)) {
        defaults.removeObject(key);
        flush(defaults);
    }
    // The value is returned even when the move failed; the clear copy then stays and the move is
    // tried again on the next read.
    return secret;
}

bool writeSecret(const std::string& key, const std::optional<std::string>& secret) {
    auto& defaults = platform::UserDefaults::standard();
    // Any clear copy in the defaults is removed before the secret store is written, whatever the
    // outcome of that write. Writing nullopt deletes the secret.
    if (!defaults.objectForKey(key).isNull()) {
        defaults.removeObject(key);
        flush(defaults);
    }
    auto& secrets = platform::SecretStore::shared();
    return secret ? secrets.set(key, *secret) : secrets.remove(key);
}

// --- client configuration ------------------------------------------------------------------

struct ConfigurationKey {
    // Pairs a setting name with the key the bundle file may use instead; the file is searched
    // under the setting name first.
    const char* setting;
    const char* fileKey;  // the name the original configuration file used
};

// The version is not in this table because it comes from the bundle's own version, not from the
// file.
constexpr std::array<ConfigurationKey, 8> kConfigurationFileKeys{{
    {setting_key::kAppStoreId, "kAppleID"},
    {setting_key::kServerAddress, "URL_HTTP_REQUEST"},
    {setting_key::kInvite, "kInvite"},
    {setting_key::kPhoneType, "kPhoneType"},
    {setting_key::kBrandid, "kBrandid"},
    {setting_key::kPublicKey, "PUBLIC_KEY"},
    {setting_key::pay_source, "kPaySource"},
    {setting_key::pay_type, "kPayType"},
}};

// The order in which settings are copied. The invitation setting is skipped when a non-empty one
// is already stored.
constexpr std::array<const char*, 9> kConfigurationCopyOrder{
    setting_key::kAppStoreId, setting_key::kServerAddress, setting_key::kInvite,
    setting_key::kVersion,    setting_key::kPhoneType,     setting_key::kBrandid,
    setting_key::kPublicKey,  setting_key::pay_source,     setting_key::pay_type,
};

// Configuration values are texts; a number in the file is taken as its decimal text.
void storeConfigurationValue(const platform::Value& value, const char* key) {
    // A null value removes the stored setting. A text or number is stored as text, and any other
    // kind, such as an array or dictionary, is stored unchanged.
    if (value.isNull()) {
        CommonFunc::SetLocalDataString(std::nullopt, key);
    } else if (value.isText() || value.isNumber()) {
        CommonFunc::SetLocalDataString(value.asText(), key);
    } else {
        CommonFunc::SetLocalDataValue(value, key);
    }
}

// --- time stamps -------------------------------------------------------------------------

bool readNumber(std::string_view text, std::size_t offset, std::size_t digits, int& out) {
    // There is no bounds check, so the caller must ensure offset + digits is at most the text
    // size; parseStamp checks for 19 characters first.
    int value = 0;
    for (std::size_t i = offset; i < offset + digits; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

// Gregorian rule: 1900 is not a leap year and 2000 is.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be from 1 to 12; parseStamp tests the month before calling this, and
    // short-circuiting keeps the table index in range.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// "yyyy-MM-dd HH:mm:ss" in the local time zone.
std::optional<std::tm> parseStamp(std::string_view stamp, std::time_t& seconds) {
    if (stamp.size() != 19 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ' ||
        stamp[13] != ':' || stamp[16] != ':') {
        return std::nullopt;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readNumber(stamp, 0, 4, year) || !readNumber(stamp, 5, 2, month) ||
        !readNumber(stamp, 8, 2, day) || !readNumber(stamp, 11, 2, hour) ||
        !readNumber(stamp, 14, 2, minute) || !readNumber(stamp, 17, 2, second)) {
        return std::nullopt;
    }
    // Hours, minutes and seconds cannot be negative because only digits are read. The day is
    // checked against the real month length, so February 29 passes only in leap years.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A value of -1 lets mktime decide whether daylight saving applies to this local time.
    local.tm_isdst = -1;
    seconds = std::mktime(&local);  // normalises a time inside a daylight-saving gap
    // mktime's -1 result is treated as a stamp that cannot be converted.
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    // The returned structure is the one mktime has normalised, and intervalSinceNow formats its
    // hour, minute, month and day.
    return local;
}

std::string twoDigits(int value) {
    // 7 gives "07" and 12 gives "12".
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

}  // namespace

// --- settings ------------------------------------------------------------------------------

std::optional<std::string> CommonFunc::GetLocalDataString(std::string_view key) {
    // Text is returned as it is and a number as its decimal text; any other kind, or a missing
    // entry, gives nullopt.
    const platform::Value value = GetLocalDataValue(key);
    if (value.isText()) return *value.text();
    if (value.isNumber()) return value.asText();
    return std::nullopt;
}

std::string CommonFunc::GetLocalDataText(std::string_view key) {
    return GetLocalDataString(key).value_or(std::string());
}

bool CommonFunc::SetLocalDataString(const std::optional<std::string>& value, std::string_view key) {
    // nullopt becomes a null Value, which deletes the setting.
    return SetLocalDataValue(value ? platform::Value(*value) : platform::Value(), key);
}

platform::Value CommonFunc::GetLocalDataValue(std::string_view key) {
    // An empty key never reaches either store.
    if (key.empty()) return {};
    const std::string name(key);
    if (IsSecretSetting(key)) {
        auto secret = readSecret(name);
        return secret ? platform::Value(std::move(*secret)) : platform::Value();
    }
    return platform::UserDefaults::standard().objectForKey(name);
}

bool CommonFunc::SetLocalDataValue(const platform::Value& value, std::string_view key) {
    if (key.empty()) return false;
    const std::string name(key);
    if (IsSecretSetting(key)) {
        // A null value deletes the secret. Only text or a number may be stored as the password.
        if (value.isNull()) return writeSecret(name, std::nullopt);
        if (!value.isText() && !value.isNumber()) {
            platform::Logger::shared().error(kCommonFuncTag, "refused a non-text value for a secret setting");
            return false;
        }
        return writeSecret(name, value.asText());
    }
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(name, value);  // a null value removes the entry
    // Inside a SettingsBatch this returns true before anything reaches disk.
    return flush(defaults);
}

// Batches may nest; only the counter changes here.
CommonFunc::SettingsBatch::SettingsBatch() { ++settingsBatchDepth; }

CommonFunc::SettingsBatch::~SettingsBatch() {
    // Only the outermost batch synchronises, and only if a write was held back; the
    // synchronisation result is ignored.
    if (--settingsBatchDepth > 0 || !settingsBatchHeldWrite) return;
    settingsBatchHeldWrite = false;
    platform::UserDefaults::standard().synchronize();
}

bool CommonFunc::GetLocalDataBoolen(std::string_view key) {
    // A missing entry reads as false.
    return GetLocalDataValue(key).asBool(false);
}

bool CommonFunc::SetLocalDataBoolen(bool flag, std::string_view key) {
    return SetLocalDataValue(platform::Value(flag), key);
}

// Only the password setting is routed to the secret store.
bool CommonFunc::IsSecretSetting(std::string_view key) { return key == setting_key::zqpsw; }

void CommonFunc::setClientConfigureData(const platform::Value& configuration) {
    for (const char* key : kConfigurationCopyOrder) {
        if (key == std::string_view(setting_key::kInvite)) {
            const auto stored = GetLocalDataString(key);
            if (stored && !stored->empty()) continue;
        }
        // A key whose value is null removes the stored setting.
        storeConfigurationValue(configuration[key], key);
    }
}

std::optional<platform::Value> CommonFunc::clientConfigureFromBundle() {
    return clientConfigureFromBundle(platform::Bundle::main());
}

std::optional<platform::Value> CommonFunc::clientConfigureFromBundle(
    const platform::Bundle& bundle) {
    // If the resource is missing or is not a dictionary, this logs and gives nullopt, and nothing
    // is copied.
    const auto file = bundle.dictionaryForResource("vasoClientConfigureFile");
    if (!file || !file->isDictionary()) {
        platform::Logger::shared().error(kCommonFuncTag, "client configuration missing or malformed");
        return std::nullopt;
    }
    platform::Value configuration{platform::Value::Dictionary{}};
    for (const auto& key : kConfigurationFileKeys) {
        const platform::Value& value =
            file->contains(key.setting) ? (*file)[key.setting] : (*file)[key.fileKey];
        customSetObject(configuration, key.setting, value);
    }
    const std::string version = bundle.version();
    // An empty bundle version leaves the version out of the configuration.
    if (!version.empty()) customSetObject(configuration, setting_key::kVersion, version);
    return configuration;
}

// --- facts and helpers ---------------------------------------------------------------------

int CommonFunc::GetCurrentPhoneNetType() {
    // Returns 0 when there is no monitor or no network, 1 for Wi-Fi and 2 for any other
    // connection.
    const auto monitor = platform::Reachability::shared();
    if (!monitor) return 0;
    switch (monitor->currentType()) {
        case platform::NetworkType::WiFi:
            return 1;
        case platform::NetworkType::Other:
            return 2;
        case platform::NetworkType::None:
            return 0;
    }
    return 0;
}

std::optional<std::string> CommonFunc::getMacAddress() {
    auto& device = platform::DeviceInfo::shared();
    const auto address = device.hardwareAddress();
    if (!address) {
        platform::Logger::shared().warning(kCommonFuncTag, "Error: no hardware address for interface \"" +
                                                     device.hardwareInterface() + "\"");
        return std::nullopt;
    }
    std::string text;
    for (const unsigned char byte : *address) {
        if (!text.empty()) text.push_back(':');
        // Each byte becomes two upper-case hex digits, joined by colons; bytes 0x0A and 0x1B give
        // "0A:1B".
        text += ByteToHex(Bytes{byte});
    }
    return text;
}

std::string CommonFunc::platformString() {
    return platformString(platform::DeviceInfo::shared().machineIdentifier());
}

std::string CommonFunc::platformString(std::string_view machineIdentifier) {
    static constexpr std::pair<std::string_view, std::string_view> kModels[] = {
        {"iPhone1,1", "iPhone 2G"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"},
        {"iPhone3,2", "iPhone 4"},
        {"iPhone3,3", "iPhone 4 (CDMA)"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5"},
        {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
        {"iPod1,1", "iPod Touch (1 Gen)"},
        {"iPod2,1", "iPod Touch (2 Gen)"},
        {"iPod3,1", "iPod Touch (3 Gen)"},
        {"iPod4,1", "iPod Touch (4 Gen)"},
        {"iPod5,1", "iPod Touch (5 Gen)"},
        {"iPad1,1", "iPad"},
        {"iPad1,2", "iPad 3G"},
        {"iPad2,1", "iPad 2 (WiFi)"},
        {"iPad2,2", "iPad 2"},
        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,4", "iPad 2"},
        {"iPad2,5", "iPad Mini (WiFi)"},
        {"iPad2,6", "iPad Mini"},
        {"iPad2,7", "iPad Mini (GSM+CDMA)"},
        {"iPad3,1", "iPad 3 (WiFi)"},
        {"iPad3,2", "iPad 3 (GSM+CDMA)"},
        {"iPad3,3", "iPad 3"},
        {"iPad3,4", "iPad 4 (WiFi)"},
        {"iPad3,5", "iPad 4"},
        {"iPad3,6", "iPad 4 (GSM+CDMA)"},
        {"i386", "Simulator"},
        {"x86_64", "Simulator"},
    };
    // Identifiers must match exactly; anything not in the table gives "Unknown".
    for (const auto& [identifier, model] : kModels) {
        if (identifier == machineIdentifier) return std::string(model);
    }
    return "Unknown";
}

std::optional<std::string> CommonFunc::intervalSinceNow(std::string_view stamp) {
    std::time_t stampSeconds = 0;
    const auto stampLocal = parseStamp(stamp, stampSeconds);
    if (!stampLocal) return std::nullopt;

    using namespace std::chrono;
    const auto now = platform::Clock::shared()->wallNow();
    const double elapsed =
        duration_cast<duration<double>>(now - system_clock::from_time_t(stampSeconds)).count();

    const std::time_t nowSeconds = system_clock::to_time_t(time_point_cast<seconds>(now));
    std::tm nowLocal{};
    if (localtime_r(&nowSeconds, &nowLocal) == nullptr) return std::nullopt;
    // Seconds since local midnight, ignoring the current second.
    const double sinceMidnight = nowLocal.tm_hour * 3600.0 + nowLocal.tm_min * 60.0;

    // The stamp counts as today when less time has passed since it than since midnight. For
    // example, at 10:30 the time since midnight is 37800 seconds, so a stamp 3 hours old (10800
    // seconds) shows as "07:30". A stamp in the future has negative elapsed time and also shows
    // its hour and minute.
    if (elapsed < sinceMidnight) {
        return twoDigits(stampLocal->tm_hour) + ":" + twoDigits(stampLocal->tm_min);
    }
    // With the same 10:30 clock, a stamp 15 hours old (54000 seconds) lies between 37800 and
    // 124200, so it reads as yesterday. Elapsed time exactly equal to either bound falls through
    // to month and day.
    if (sinceMidnight < elapsed && elapsed < sinceMidnight + 86400.0) return std::string("昨天");
    return std::to_string(stampLocal->tm_mon + 1) + "月" + std::to_string(stampLocal->tm_mday) +
           "日";
}

bool CommonFunc::IsContainChinese(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size()) {
        const auto codePoint = Utf8Text::nextCodePoint(text, position);
        // Only code points from 0x4E00 to 0x9FFF count as Chinese; bytes that do not decode are
        // passed over.
        if (codePoint && *codePoint >= 0x4E00 && *codePoint <= 0x9FFF) return true;
    }
    return false;
}

bool CommonFunc::IsNSStringPureInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // At least one digit is needed, and nothing may follow the digits. " +12" and "-7" pass;
    // "12a", "+" and "" fail. The number of digits is not limited.
    return i > digitsStart && i == text.size();
}

std::optional<std::string> CommonFunc::ByteToHex(const std::uint8_t* bytes, std::size_t length) {
    if (bytes == nullptr) return std::nullopt;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // The output uses upper-case digits, which is the form HexToByte accepts. A non-null
        // pointer with zero length gives an empty text.
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return hex;
}

std::string CommonFunc::ByteToHex(const Bytes& bytes) {
    static constexpr std::uint8_t kNone = 0;
    // An empty vector's data() may be null, so it is replaced by a valid byte; the call then gives
    // an empty text, never nullopt, and the dereference is valid.
    return *ByteToHex(bytes.empty() ? &kNone : bytes.data(), bytes.size());
}

std::optional<CommonFunc::Bytes> CommonFunc::HexToByte(const char* hex) {
    if (hex == nullptr) return std::nullopt;
    return HexToByte(std::string_view(hex));
}

std::optional<CommonFunc::Bytes> CommonFunc::HexToByte(std::string_view hex) {
    // Empty or odd-length input gives nullopt.
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        // Only upper-case letters are accepted: "0A" gives the byte 0x0A, while "0a" makes the
        // whole conversion give nullopt.
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    return bytes;
}
