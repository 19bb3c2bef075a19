#include "LogicLayer/source/ServerRequestSettings.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Bundle.h"

namespace {

std::string setting(std::string_view key) { return CommonFunc::GetLocalDataString(key).value_or(""); }

} // namespace

std::string ServerRequestSettings::configurationValue(std::string_view key) {
    if (auto stored = CommonFunc::GetLocalDataString(key); stored && !stored->empty()) return *stored;
    const auto configuration = platform::Bundle::main().dictionaryForResource("vasoClientConfigureFile");
    if (!configuration) return {};
    return (*configuration)[std::string(key)].asText();
}

ServerRequestSettings ServerRequestSettings::current() {
    ServerRequestSettings settings;
    settings.serverAddress = setting(setting_key::kServerAddress);
    settings.version = setting(setting_key::kVersion);
    settings.phoneType = setting(setting_key::kPhoneType);
    settings.brandId = setting(setting_key::kBrandid);
    settings.invite = setting(setting_key::kInvite);
    settings.publicKey = setting(setting_key::kPublicKey);
    settings.appStoreId = setting(setting_key::kAppStoreId);
    settings.appSignSecret = configurationValue("kAppSignSecret");
    settings.numberServiceKey = configurationValue("kNumberServiceKey");
    settings.numberServiceAddress = configurationValue("kNumberServiceAddress");
    settings.appStoreLookupAddress = configurationValue("kAppStoreLookupAddress");
    settings.netMode = CommonFunc::GetCurrentPhoneNetType() == 1 ? "wifi" : "2g";
    settings.deviceType = CommonFunc::platformString();
    return settings;
}
