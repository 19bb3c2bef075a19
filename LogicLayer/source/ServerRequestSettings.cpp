/*
 * Fills the per-request settings. Most fields come straight from the settings store. The four
 * configuration keys go through a reader that prefers a stored non-empty value and otherwise falls
 * back to the bundled client configuration. One reader serves a whole current() call, so the
 * bundle dictionary is loaded at most once per call, however many keys miss.
 */
#include "LogicLayer/source/ServerRequestSettings.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Bundle.h"

#include <optional>

namespace {


// Stored settings first; the bundle's client configuration is read at most once per call.
class ConfigurationReader {
public:
    std::string value(std::string_view key) {
        if (auto stored = CommonFunc::GetLocalDataString(key); stored && !stored->empty()) return *stored;
        // The bundle is loaded only on the first key the store lacks; loaded_ is set even when the
        // bundle has no such resource, so a missing file is not looked up again.
        if (!loaded_) {
            bundled_ = platform::Bundle::main().dictionaryForResource("vasoClientConfigureFile");
            loaded_ = true;
        }
        // With no bundled dictionary the value is the empty text.
        return bundled_ ? (*bundled_)[std::string(key)].asText() : std::string();
    }

private:
    bool loaded_ = false;
    std::optional<platform::Value> bundled_;
};

} // namespace

std::string ServerRequestSettings::configurationValue(std::string_view key) {
    // A fresh reader on each call, so every call that misses the store may load the bundle again.
    return ConfigurationReader().value(key);
}

ServerRequestSettings ServerRequestSettings::current() {
    ConfigurationReader configuration;
    ServerRequestSettings settings;
    settings.serverAddress = CommonFunc::GetLocalDataText(setting_key::kServerAddress);
    settings.version = CommonFunc::GetLocalDataText(setting_key::kVersion);
    settings.phoneType = CommonFunc::GetLocalDataText(setting_key::kPhoneType);
    settings.brandId = CommonFunc::GetLocalDataText(setting_key::kBrandid);
    settings.invite = CommonFunc::GetLocalDataText(setting_key::kInvite);
    settings.publicKey = CommonFunc::GetLocalDataText(setting_key::kPublicKey);
    settings.appStoreId = CommonFunc::GetLocalDataText(setting_key::kAppStoreId);
    settings.appSignSecret = configuration.value("kAppSignSecret");
    settings.numberServiceKey = configuration.value("kNumberServiceKey");
    settings.numberServiceAddress = configuration.value("kNumberServiceAddress");
    settings.appStoreLookupAddress = configuration.value("kAppStoreLookupAddress");
    // Only net type 1 yields "wifi"; every other value, unknown ones included, yields "2g".
    settings.netMode = CommonFunc::GetCurrentPhoneNetType() == 1 ? "wifi" : "2g";
    settings.deviceType = CommonFunc::platformString();
    return settings;
}
