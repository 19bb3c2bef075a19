/*
 * Builds one share text and one share page address per share type, and shows them as an editable
 * page. Share types 0 to 3 index the three tables below, and known() guards every lookup. An
 * unknown type gives an empty text and an empty address, so the page shows no text and "分享" opens
 * nothing. viewDidLoad fills the text view and copies it to the pasteboard. The bar button opens
 * the browser at once, or for types 2 and 3 only after the alert's confirm button, and the
 * browser's delegate call closes it again.
 */
#include "recharge/ShareViewController.h"

#include "recharge/SocialShareSettings.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/UrlTextEscaping.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DataDetectorTypes.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextView.h"

#include <utility>
#include <vector>

using namespace platform::ui;

namespace {

// The three tables run in share-type order, entry n belonging to type n; a new type needs an entry
// in each of them and a wider known().
const char* const kTitles[] = {"新浪微博分享", "腾讯微博分享", "QQ空间分享", "人人网分享"};
const char kShareLetters[] = {'b', 'c', 'e', 'd'};
const char* const kPageKeys[] = {"kSinaSharePage", "kTencentSharePage", "kQZoneSharePage", "kRenrenSharePage"};

// The stored user id, or "" when none is stored, which drops the referral suffix from both the
// text and the link.
std::string userId() { return CommonFunc::GetLocalDataString("zqid").value_or(""); }
bool known(int type) { return type >= 0 && type <= 3; }

// Each value escaped on its own, so a text holding "&", "=", "#" or "+" stays one value.
std::string query(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    // The first pair gets no separator, so {{"url", u}, {"title", t}} gives "url=", the escaped u,
    // "&title=" and the escaped t.
    for (const auto& [key, value] : fields) out += (out.empty() ? "" : "&") + key + "=" + url_text::percentEscape(value);
    return out;
}

}  // namespace

ShareViewController::ShareViewController(int shareType) : shareType_(shareType) {}

std::string ShareViewController::shareText(int shareType, const std::string& user) {
    if (!known(shareType)) return {};
    std::string text = CommonFunc::GetLocalDataString("weibo_share_content").value_or("");
    // A stored text wins; only an empty or absent one falls back to the built-in text plus the
    // download site setting.
    if (text.empty()) text = std::string(kBuiltInText) + " " + social_share::setting("kShareDownloadSite");
    // Without a user id no suffix at all (never "/b(null)").
    if (!user.empty()) text += std::string("/") + kShareLetters[shareType] + user;
    return text;
}

std::string ShareViewController::shareAddress(int shareType, const std::string& user, const std::string& text) {
    if (!known(shareType)) return {};
    const std::string host = social_share::setting(kPageKeys[shareType]);
    const std::string referral = social_share::setting("kShareReferralSite");
    // link('c') with user "42" is the referral site plus "/c42"; without a user it is the referral
    // site alone.
    auto link = [&](char letter) { return user.empty() ? referral : referral + "/" + letter + user; };
    switch (shareType) {
        case 0: return host + "/share/share.php?" + query({{"title", text}});
        case 1: {
            // The title ends before the link; a text without one goes whole.
            const auto http = text.find("http");
            return host + "/index.php?c=share&a=index&" +
                   query({{"url", link('c')}, {"title", http == std::string::npos ? text : text.substr(0, http)}});
        }
        case 2:
            return host + "/cgi-bin/qzshare/cgi_qzshare_onekey?" +
                   query({{"url", link('e')}, {"title", "Tuvo分享"}, {"desc", text}, {"summary", "总结"}});
        default: return host + "/sharer.do?" + query({{"url", link('d')}, {"title", "Tuvo分享"}, {"content", text}});
    }
}

void ShareViewController::viewWillAppear(bool) {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
}

void ShareViewController::viewDidLoad() {
    if (known(shareType_)) setTitle(kTitles[shareType_]);
    view()->setBackgroundColor(Color::white(237 / 255.0));
    navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>("分享", BarButtonItemStyle::Bordered, [this] { shareBarButtonItemAction(); }));

    textView_ = view()->makeSubview<TextView>(Rect{15, 10, 290, 160});
    textView_->setTag(kTextViewTag);
    textView_->setObjectName("share.webText");
    textView_->setBackgroundColor(Color::whiteColor());
    textView_->setFont(Font::systemFontOfSize(14));
    // shared_from_this requires the page to be owned by a std::shared_ptr before its view loads.
    textView_->setDelegate(std::static_pointer_cast<ShareViewController>(shared_from_this()));
    textView_->setEditable(true);
    textView_->setDataDetectorTypes(DataDetectorTypeAll);
    textView_->setReturnKeyType(ReturnKeyType::Done);
    textView_->setKeyboardType(KeyboardType::ASCIICapable);
    textView_->setBorder(1.0, Color::white(194 / 255.0));
    textView_->setCornerRadius(10);
    textView_->setClipsToBounds(true);
    textView_->setTextColor(Color::blackColor());
    if (known(shareType_)) textView_->setText(shareText(shareType_, userId()));
    textView_->becomeFirstResponder();
    // The pasteboard gets whatever the text view holds, which is empty for an unknown type.
    Pasteboard::general().setString(textView_->text());
}

void ShareViewController::shareBarButtonItemAction() {
    // Types 2 and 3 ask first, and the share then happens in clickedButtonAtIndex only if it is
    // confirmed.
    if (shareType_ == 2 || shareType_ == 3) {
        auto* alert = new AlertView(platform::localized("share"), platform::localized("share_tips"),
                                    std::static_pointer_cast<ShareViewController>(shared_from_this()), platform::localized("qu_xiao"),
                                    {platform::localized("que_ding")});
        alert->setTag(kConfirmAlertTag);
        alert->show();
        return;
    }
    navagate2Webview();
}

void ShareViewController::clickedButtonAtIndex(AlertView& alert, int buttonIndex) {
    // Index 0 is the cancel button, so 1 is the "que_ding" button, the only other one.
    if (alert.tag() == kConfirmAlertTag && buttonIndex == 1) navagate2Webview();
}

void ShareViewController::navagate2Webview() {
    // The address uses the text as it stands now, so the user's edits are shared rather than the
    // text shown on load.
    const std::string address = shareAddress(shareType_, userId(), textView_->text());
    if (address.empty()) return;
    auto browser = std::make_shared<WebViewController>("网页");
    browser->setUrl(address);
    browser->setDelegate(std::static_pointer_cast<ShareViewController>(shared_from_this()));
    auto navigation = std::make_shared<NavigationController>(browser);
    navigation->setTintColor(Color::white(58 / 255.0));
    presentViewController(navigation, true);
}

// When the browser asks to close, this closes what this page presented, the browser's navigation
// stack.
void ShareViewController::dismissViewController(WebViewController&) { ViewController::dismissViewController(true); }
