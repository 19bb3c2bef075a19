/*
 * Looks up a configuration value by key, preferring a non-empty stored setting over the bundled
 * configuration file, and builds a network's key set from such values.
 */
#include "recharge/SocialShareSettings.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Bundle.h"

namespace social_share {

std::string setting(const std::string& key) {
    if (auto stored = CommonFunc::GetLocalDataString(key); stored && !stored->empty()) return *stored;
    const auto file = platform::Bundle::main().dictionaryForResource("vasoClientConfigureFile");
    if (!file || !file->isDictionary() || !file->contains(key)) return {};
    return (*file)[key].asText();
}

platform::social::SocialKeys keysFor(Network network) {
    // Network::Renren and any other value take the "kRenren" keys.
    const char* prefix = network == Network::Sina ? "kSinaWeibo" : network == Network::Tencent ? "kTencentWeibo" : "kRenren";
    return {setting(std::string(prefix) + "AppKey"), setting(std::string(prefix) + "AppSecret"),
            setting(std::string(prefix) + "Address"), setting("kMobileSiteAddress")};
}

}  // namespace social_share
