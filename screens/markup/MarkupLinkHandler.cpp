#include "screens/markup/MarkupLinkHandler.h"

#include "platform/ui/Application.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace markup {
namespace {

std::string lowerScheme(const std::string& url) {
    const std::size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

}  // namespace

bool MarkupLinkHandler::attributedLabelShouldFollowLink(platform::ui::AttributedLabel&, const std::string& url) {
    openLink(url);
    return false;
}

void MarkupLinkHandler::openLink(const std::string& url) {
    const std::string scheme = lowerScheme(url);
    // The text comes from the server: it must not open files of this machine.
    if (scheme == "file") return;
    auto& application = platform::ui::Application::shared();
    if (scheme == "tel") {
        // Nothing to ask where nothing places the call.
        if (!application.canOpenURL(url)) return;
        // A call costs money: the number is confirmed first, as the phone itself asks before dialling.
        pendingCall_ = url;
        auto* alert = new platform::ui::AlertView("", url.substr(4), weak_from_this(), "取消", {"呼叫"});
        alert->setTag(kCallAlertTag);
        alert->show();
        return;
    }
    if (application.canOpenURL(url)) application.openURL(url);
}

void MarkupLinkHandler::clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() != kCallAlertTag) return;
    const std::string url = std::exchange(pendingCall_, std::string());
    if (buttonIndex != alert.cancelButtonIndex() && !url.empty()) {
        auto& application = platform::ui::Application::shared();
        if (application.canOpenURL(url)) application.openURL(url);
    }
}

}  // namespace markup
