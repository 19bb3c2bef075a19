#pragma once
// What a network's kit is registered with: the application's key and secret with that
// network and the network's address (from the client configuration, never compiled in).
#include <string>

namespace platform::social {

struct SocialKeys {
    std::string appKey;
    std::string appSecret;
    std::string address;      // the network's base address, e.g. "https://api.example.com"
    std::string redirectURI;  // where the authorisation page sends the user back
};

}  // namespace platform::social
