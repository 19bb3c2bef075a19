/*
 * Seeds the settings store and the client configuration at launch, and answers the launch's
 * questions about country, first run and credentials. initClientConfigure drives the rest. It
 * records the bundle version and copies the bundle's configuration. It lets pointAtServers swap in
 * the operator's servers, which moves every configured address that lived on a replaced server,
 * and then stores that copy. Last it writes the customer-service values and, only where they are
 * still absent, the order addresses and the session id.
 */
#include "app/LaunchSettings.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Random.h"

#include <chrono>

namespace launch {

namespace {

constexpr char kLaunchSettingsTag[] = "launch";
// The configuration's addresses on the contact-backup server and on the social networks' one.
constexpr char kContactBackupAddress[] = "kContactBackupAddress";
constexpr char kSinaWeiboAddress[] = "kSinaWeiboAddress";

// Deployment values: the customer-service pages for phones and for desktop browsers.
constexpr char kCustomServiceWapSite[] = "http://m.tuvo.cn/service";
constexpr char kCustomServiceWebSite[] = "http://www.tuvo.cn/service";

constexpr char kFirstRunSmsTitle[] = "邀请成功\n最高可获赠51.5元/人奖励！";
constexpr char kFirstRunSmsContent[] =
    "1. 您的好友成功注册Tuvo并登录，奖励1.5元/人；\n2. 您的好友首次成功充值Tuvo，奖励该充值金额10%的话费；\n\n（注：对方需通过邀请地址注册，登录软件后才算邀请成";

// A key holding any stored value, whatever its content, is left alone. Only a key with no value at
// all is written, so values from the user or from earlier runs survive every later launch.
void storeWhenAbsent(const std::string& value, const char* key) {
    if (!CommonFunc::GetLocalDataValue(key).isNull()) return;
    CommonFunc::SetLocalDataString(value, key);
}

// The order server uses the host of the stored API server address with its own port. A stored
// server with host h and any port or path gives http, host h, port kOrderServerPort, then each
// path. With no stored address, or no host in it, both order keys stay as they were.
void storeOrderAddresses() {
    const auto server = CommonFunc::GetLocalDataString(setting_key::kServerAddress);
    const auto host = server ? hostOfAddress(*server) : std::nullopt;
    if (host) {
        const std::string orderServer = "http://" + *host + ":" + std::to_string(kOrderServerPort);
        storeWhenAbsent(orderServer + kGoodsInfoPath, product_id_url);
        storeWhenAbsent(orderServer + kReceiptPath, charge_record_url);
    } else {
        platform::Logger::shared().warning(kLaunchSettingsTag, "no server address: the order addresses stay unset");
    }
    // Written whether or not a host was found.
    storeWhenAbsent("1", hideFunctionForApp);
}

void storeSessionIdOnce() {
    if (!CommonFunc::GetLocalDataValue(sid).isNull()) return;
    const auto now = platform::Clock::shared()->wallNow();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    auto& random = platform::Random::shared();
    // Reseeds the process-wide generator from the wall clock in whole seconds. This only happens
    // on launches that find no sid stored.
    random.seed(static_cast<std::uint64_t>(seconds));
    // Adding 1000 to a draw between 0 and 999 gives four digits. For example, seconds 12345 with a
    // draw of 42 give q123451042.
    const auto suffix = random.uniform(0, 999) + 1000;
    CommonFunc::SetLocalDataString("q" + std::to_string(seconds) + std::to_string(suffix), sid);
}

// Returns nullopt for a missing file, a file that is not a dictionary, a missing key or a non-text
// value, so callers cannot tell these cases apart.
std::optional<std::string> fileText(const std::optional<platform::Value>& file, const char* key) {
    if (!file || !file->isDictionary() || !file->contains(key)) return std::nullopt;
    const platform::Value& value = (*file)[key];
    if (!value.isText()) return std::nullopt;
    return *value.text();
}

std::string withoutScheme(const std::string& address) {
    const auto scheme = address.find("://");
    return scheme == std::string::npos ? address : address.substr(scheme + 3);
}

std::string withoutTrailingSlashes(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

// "http://host:port" of "http://host:port/path"; empty for an address without a scheme.
std::string originOf(const std::string& address) {
    const auto scheme = address.find("://");
    if (scheme == std::string::npos) return {};
    // Without a path the whole address is kept, because find returns npos and substr then takes
    // the rest.
    return address.substr(0, address.find('/', scheme + 3));
}

// Another server replaces a configured one: so do the addresses of the services the
// configuration places on that server (for the API server the mobile site, the number
// service, the share pages), whether given as an address or as host:port, so pages and
// requests reach the same server. They are stored as settings too, as the report service's
// address is for --server. The service addresses are read from the bundle's file: the copied
// configuration holds only the few settings the launch copies.
void moveServerAddresses(const std::optional<platform::Value>& file, const std::string& configuredServer,
                         const std::string& replacementServer) {
    const std::string configured = withoutTrailingSlashes(configuredServer);
    const std::string replacement = withoutTrailingSlashes(replacementServer);
    const std::string configuredHost = withoutScheme(configured);
    const std::string replacementHost = withoutScheme(replacement);
    // Nothing moves when no configured address is known, for example when the file lacks the key
    // pointAtServers looked up, or when there is no file.
    if (configured.empty() || !file || !file->isDictionary()) return;
    for (const auto& [key, value] : *file->dictionary()) {
        // The API address itself is skipped, since pointAtServers writes it into the configuration
        // copy. Values that are not text cannot hold an address.
        if (key == setting_key::kServerAddress || !value.text()) continue;
        const std::string text = *value.text();
        std::string moved;
        if (text.rfind(configured, 0) == 0 &&
            (text.size() == configured.size() || text[configured.size()] == '/')) {
            moved = replacement + text.substr(configured.size());
        } else if (text == configuredHost) {
            moved = replacementHost;
        } else {
            continue;
        }
        // Stored settings come before the bundle's file wherever a service address is read.
        CommonFunc::SetLocalDataString(moved, key);
    }
}

void pointAtServers(platform::Value& configuration, const std::optional<platform::Value>& file,
                    const ServerAddresses& servers) {
    if (servers.api) {
        // The moves read the configuration's old kServerAddress, so they must run before that
        // entry is overwritten with the replacement.
        moveServerAddresses(file, configuration[setting_key::kServerAddress].asText(), *servers.api);
        (*configuration.dictionary())[setting_key::kServerAddress] = platform::Value(*servers.api);
    }
    if (servers.contactBackup)
        moveServerAddresses(file, fileText(file, kContactBackupAddress).value_or(""), *servers.contactBackup);
    if (servers.social)
        moveServerAddresses(file, originOf(fileText(file, kSinaWeiboAddress).value_or("")), *servers.social);
}

}  // namespace

void initClientConfigure(const platform::Bundle& bundle, const ServerAddresses& servers) {
    const std::string version = bundle.version();
    // An empty bundle version is stored as nullopt rather than as empty text.
    CommonFunc::SetLocalDataString(version.empty() ? std::nullopt : std::optional(version), setting_key::kVersion);
    // update_version is cleared on every launch.
    CommonFunc::SetLocalDataString(std::nullopt, update_version);

    // clientConfigureFromBundle logs the missing or broken file; its settings then go absent,
    // the version stays.
    platform::Value configuration =
        CommonFunc::clientConfigureFromBundle(bundle).value_or(platform::Value{platform::Value::Dictionary{}});
    // The copy gets the bundle version only when the file names none, so a version given in the
    // file wins.
    if (!version.empty() && !configuration.contains(setting_key::kVersion)) {
        (*configuration.dictionary())[setting_key::kVersion] = platform::Value(version);
    }
    // Read once here and shared by the server moves and the customer-service lookups below.
    const auto file = bundle.dictionaryForResource("vasoClientConfigureFile");
    // Runs before setClientConfigureData, so the stored configuration already carries the
    // replacement API server.
    pointAtServers(configuration, file, servers);
    CommonFunc::setClientConfigureData(configuration);

    // Both customer-service pages are overwritten with the built-in values on every launch.
    CommonFunc::SetLocalDataString(std::string(kCustomServiceWapSite), setting_key::DATA_STORE_CUSTOMSERVER_WEB);
    CommonFunc::SetLocalDataString(std::string(kCustomServiceWebSite), setting_key::DATA_STORE_CUSTOMSERVER_PCWEB);
    // A key missing from the file passes nullopt to the setter rather than keeping an older value.
    CommonFunc::SetLocalDataString(fileText(file, kCustomServerPhone), setting_key::customserver_phone);
    CommonFunc::SetLocalDataString(fileText(file, kCustomServerQQ), setting_key::customserver_qq);

    // Both calls write only absent keys, so later launches leave existing values in place.
    storeOrderAddresses();
    storeSessionIdOnce();
}

std::optional<std::string> hostOfAddress(const std::string& address) {
    std::string_view rest = address;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        rest = rest.substr(0, close + 1);
    } else {
        rest = rest.substr(0, rest.find(':'));
    }
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

int mccCountryOf(const std::string& mobileCountryCode) {
    if (mobileCountryCode == "460") return 1;
    if (mobileCountryCode == "310" || mobileCountryCode == "311" || mobileCountryCode == "316") return 2;
    return 0;
}

int currentMccCountry() { return mccCountryOf(platform::DeviceInfo::shared().carrierMobileCountryCode()); }

void setAccountCountry(int mccCountry) {
    const auto code = CommonFunc::GetLocalDataString(setting_key::countrycode);
    const auto name = CommonFunc::GetLocalDataString(setting_key::countryname);
    if (code && name) {
        PublicFunc::SetAccountCountryCodeAndName(code, name);
    } else if (mccCountry == 1) {
        PublicFunc::SetAccountCountryCodeAndName(std::string("+86"), std::string("中国"));
    } else {
        PublicFunc::SetAccountCountryCodeAndName(std::string("+1"), std::string("美国"));
    }
}

// Any stored isFirstLoad value ends the first run; storeFirstRunDefaults writes "1" there.
bool isFirstRun() { return CommonFunc::GetLocalDataValue(isFirstLoad).isNull(); }

void storeFirstRunDefaults() {
    CommonFunc::SetLocalDataString(std::string("1"), isFirstLoad);
    CommonFunc::SetLocalDataBoolen(true, displayPhoneSet);
    CommonFunc::SetLocalDataBoolen(true, setting_key::favourable_info_read);
    CommonFunc::SetLocalDataString(std::string(kFirstRunSmsTitle), sms_tip_title);
    CommonFunc::SetLocalDataString(std::string(kFirstRunSmsContent), sms_tip_content);
}

bool needsRegistration() {
    const auto id = CommonFunc::GetLocalDataString(setting_key::zqid);
    const auto password = CommonFunc::GetLocalDataString(setting_key::zqpsw);
    // Only an empty user id counts as missing; an empty stored password still passes.
    return !id || !password || id->empty();
}

bool credentialsNeverStored() {
    // Uses isNull rather than a text read, so empty values that are stored count as stored.
    return CommonFunc::GetLocalDataValue(setting_key::zqid).isNull() &&
           CommonFunc::GetLocalDataValue(setting_key::zqpsw).isNull();
}

std::string configurationFileText(const platform::Bundle& bundle, const std::string& key) {
    // Reads the bundle's file afresh on each call rather than the stored configuration copy.
    return fileText(bundle.dictionaryForResource("vasoClientConfigureFile"), key.c_str()).value_or("");
}

}  // namespace launch
