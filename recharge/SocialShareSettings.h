#pragma once
// The social networks' keys, addresses and the share sites, from the client configuration
// (resources/vasoClientConfigureFile.json); a value stored in the settings under the same key
// takes precedence (tests point them at the local operator). Never compiled in, never logged.
#include "platform/kits/social/SocialKeys.h"

#include <string>

namespace social_share {

enum class Network { Sina, Tencent, Renren };

// The setting, else the client configuration's value, else "".
std::string setting(const std::string& key);
// The network's app key and secret, its address, and the mobile site as redirect address.
platform::social::SocialKeys keysFor(Network network);

}  // namespace social_share
