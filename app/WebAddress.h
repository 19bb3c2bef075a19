#pragma once
// Addresses the application hands to the browser: only http and https (any case), so an
// address from a server or a notification can never open a file or run a script. A store
// address (itms-apps) reaches the browser as the store's web page.
#include <algorithm>
#include <cctype>
#include <string>

inline std::string addressScheme(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

inline bool isWebAddress(const std::string& url) {
    const std::string scheme = addressScheme(url);
    return scheme == "http" || scheme == "https";
}

inline bool isStoreAddress(const std::string& url) { return addressScheme(url) == "itms-apps"; }
