#pragma once
// What the social kits do with addresses: form and query values percent-encoded as UTF-8, and
// the value of a key in an address (query or fragment), as the networks' kits read them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::social {

using Params = std::vector<std::pair<std::string, std::string>>;

// Every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX.
std::string percentEncode(std::string_view text);
std::string percentDecode(std::string_view text);
// "k1=v1&k2=v2" with each key and value encoded.
std::string formBody(const Params& params);
// The decoded value after the first "key=" that starts a parameter (after "?", "#" or "&"),
// up to the next "&" or "#"; empty when there is none.
std::string valueForKey(std::string_view url, std::string_view key);

}  // namespace platform::social
