#pragma once
// The texts the earn-credit share sheet sends: a channel's stored text when the setting holds
// one, else the built-in text (the common recommendation, the channel's tail and a link to the
// mobile site, carrying the channel's letter and the user id when an id is stored).
#include <optional>
#include <string>

namespace wallet_share {

enum class Channel { WeixinTimeline, SinaWeibo, TencentWeibo, Renren };

// The setting that may hold the channel's own text.
const char* settingKey(Channel channel);
// The built-in text for a user id (nullopt: none stored) and the site address.
std::string builtInText(Channel channel, const std::optional<std::string>& userId, const std::string& site);
// What the channel sends now: the stored text unchanged when not empty, else the built-in
// text for the stored user id and the mobile site.
std::string shareText(Channel channel);

}  // namespace wallet_share
