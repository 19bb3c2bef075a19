#pragma once
// Addresses the application hands to the browser: only http and https (any case), so an
// address from a server or a notification can never open a file or run a script.
#include <algorithm>
#include <cctype>
#include <string>

inline bool isWebAddress(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}
