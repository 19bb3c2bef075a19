// The client's main program. For now it does what start-up does first: copy the bundle's
// client configuration into the settings store, then shows where the sandbox lives and what
// the settings store holds.
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Keys whose values are never shown: the account password, the request signing key and
// whatever the logger treats as sensitive.
bool isHidden(std::string_view key) {
    return CommonFunc::IsSecretSetting(key) || key == setting_key::kPublicKey ||
           platform::Logger::isSensitiveKey(key);
}

std::string display(const std::string& key, const platform::Value& value) {
    if (isHidden(key)) return "***";
    if (value.isText()) return *value.text();
    return value.toJson();
}

bool loadClientConfiguration() {
    const auto configuration = CommonFunc::clientConfigureFromBundle();
    if (!configuration) {
        std::cerr << "netphone: no client configuration \"vasoClientConfigureFile\" in the bundle "
                  << platform::Bundle::main().folder() << "\n";
        return false;
    }
    CommonFunc::setClientConfigureData(*configuration);
    return true;
}

void printSettings() {
    auto& defaults = platform::UserDefaults::standard();
    std::cout << "Sandbox:   " << platform::Sandbox::current().root().string() << "\n"
              << "Bundle:    " << platform::Bundle::main().folder().string() << "\n"
              << "Settings:  " << defaults.file().string() << "\n";
    for (const auto& key : defaults.keys()) {
        std::cout << "  " << key << " = " << display(key, defaults.objectForKey(key)) << "\n";
    }
    if (platform::SecretStore::shared().get(setting_key::zqpsw)) {
        std::cout << "  " << setting_key::zqpsw << " = *** (secret store)\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::cout << "usage: netphone\n"
                         "Loads the bundle's client configuration into the settings store and\n"
                         "prints the sandbox and the stored settings (secrets as ***).\n"
                         "NETPHONE_HOME chooses the sandbox, NETPHONE_BUNDLE the bundle.\n";
            return 0;
        }
    }
    if (!loadClientConfiguration()) return 1;
    printSettings();
    return 0;
}
