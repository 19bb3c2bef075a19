/*
 * Builds the text a user posts when sharing the app to one of four channels. A non-empty text
 * stored under the channel's setting key wins. Otherwise the built-in recommendation gets the
 * channel's tail and the download site, plus the channel path and user id when an id is stored.
 */
#include "recharge/WalletShareTexts.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"

namespace wallet_share {

namespace {

constexpr char kRecommendation[] =
    "强力推荐#Tuvo网络电话#，打长途可便宜了！国内通话低至0.05元/分钟，现在注册就送话费，还送显号和夜间免费哦！"
    "想家的时候给爸妈打个电话，睡前给心爱的TA讲段情话，说多久也不怕被停机了";

struct ChannelText {
    const char* setting;
    const char* tailWithUser;
    const char* tailWithoutUser;
    const char* path;
};

const ChannelText& channelText(Channel channel) {
    // Rows are read by the enum's numeric value, so their order must follow Channel's.
    static const ChannelText kTexts[] = {
        {"share_text_weixin_quan", "/得意!  ", "/得意!  ", "/q"},
        {"share_text_sina_weibo", "[酷] @Duzozuz ,", "[酷] @Duzozuz,", "/w"},
        {"share_text_tencent_weibo", "/得意,", "/得意,", "/t"},
        {"share_text_renren", "/得意,", "/得意,", "/r"},
    };
    return kTexts[static_cast<int>(channel)];
}

}  // namespace

const char* settingKey(Channel channel) { return channelText(channel).setting; }

std::string builtInText(Channel channel, const std::optional<std::string>& userId, const std::string& site) {
    const ChannelText& text = channelText(channel);
    // With no stored id, neither the channel path nor an id is appended.
    if (!userId) return std::string(kRecommendation) + text.tailWithoutUser + site;
    // For example, the first channel with id "123" ends in "/得意!  " + site + "/q123".
    return std::string(kRecommendation) + text.tailWithUser + site + text.path + *userId;
}

std::string shareText(Channel channel) {
    const std::string stored = CommonFunc::GetLocalDataString(settingKey(channel)).value_or("");
    // A stored empty string counts as unset and falls back to the built-in text.
    if (!stored.empty()) return stored;
    return builtInText(channel, CommonFunc::GetLocalDataString(setting_key::zqid), PublicFunc::kMobileDownloadPage);
}

}  // namespace wallet_share
