/*
 * Shows the new-version alert when the stored update version compares newer than the stored
 * current version, with the version and the release notes filled into its message. It then answers
 * that alert's buttons and the store-page alert's. Every callback checks the alert's tag first, so
 * one delegate serves both alerts and ignores any other.
 */
#include "app/UpdatePrompt.h"

#include "app/WebAddress.h"
#include "LogicLayer/source/AppStoreHost.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cctype>
#include <vector>

using platform::ui::AlertView;
using platform::ui::Application;

namespace {


// The numbers of a dotted version; a component without digits counts as 0.
std::vector<long> versionComponents(const std::string& version) {
    std::vector<long> components;
    std::size_t start = 0;
    // Using `<=` makes a trailing dot add a final 0, and an empty string gives {0}. For example,
    // "1.10" splits into 1 and then 10, and stops once start passes the size.
    while (start <= version.size()) {
        const std::size_t dot = std::min(version.find('.', start), version.size());
        long value = 0;
        // Digits are read only up to the first non-digit, so "3b" counts as 3 and "b3" counts as
        // 0.
        for (std::size_t i = start; i < dot && std::isdigit(static_cast<unsigned char>(version[i])); ++i) {
            // Clamping at 1e9 keeps a long run of digits from overflowing `long`.
            value = std::min(value * 10 + (version[i] - '0'), 1'000'000'000L);
        }
        components.push_back(value);
        start = dot + 1;
    }
    return components;
}

// The release texts go in as text: a "%" in them is not a format.
std::string withVersionAndNotes(const std::string& pattern, const std::string& version, const std::string& notes) {
    std::string text = pattern;
    // The version fills the first "%@" and the notes fill the next one. A pattern with fewer
    // placeholders simply leaves the extra values out.
    for (const std::string* value : {&version, &notes}) {
        const std::size_t at = text.find("%@");
        if (at == std::string::npos) break;
        text.replace(at, 2, *value);
    }
    return text;
}

}  // namespace

UpdatePrompt::UpdatePrompt(std::function<void()> markShown) : markShown_(std::move(markShown)) {}

bool UpdatePrompt::isNewerVersion(const std::string& candidate, const std::string& current) {
    std::vector<long> a = versionComponents(candidate);
    std::vector<long> b = versionComponents(current);
    const std::size_t length = std::max(a.size(), b.size());
    // Padding with zeros makes "1" equal to "1.0". The vector `>` then compares in order, so
    // {1,10} > {1,9}.
    a.resize(length, 0);
    b.resize(length, 0);
    return a > b;
}

std::string UpdatePrompt::storePageAddress(const std::string& appStoreId) {
    return "itms-apps://" + appStoreHost() + "/WebObjects/MZStore.woa/wa/viewSoftware?id=" + appStoreId;
}

void UpdatePrompt::displayUpdateView() {
    const std::string version = CommonFunc::GetLocalDataText("update_version");
    // An equal or older version shows nothing.
    if (!isNewerVersion(version, CommonFunc::GetLocalDataText(setting_key::kVersion))) return;
    const bool force = CommonFunc::GetLocalDataText("update_mandatory") == "force";
    const std::string title = force ? "亲，您的版本已经太太太out啦，求更新" : "发现新版本";
    const std::string pattern = force ? "最新版本号：%@\n更新信息：\n%@\n强烈建议您使用新版本，不然将无法使用哦！"
                                      : "最新版本号：%@\n更新信息：\n%@";
    auto* alert = new AlertView(title, withVersionAndNotes(pattern, version, CommonFunc::GetLocalDataText("update_info")),
                                weak_from_this(), "稍后再说", {"立即更新"});
    alert->setTag(kUpdateAlertTag);
    alert->show();
}

void UpdatePrompt::willPresentAlertView(AlertView& alert) {
    if (alert.tag() == kUpdateAlertTag) alert.setMessageAlignment(platform::ui::TextAlignment::Left);
}

void UpdatePrompt::clickedButtonAtIndex(AlertView& alert, int buttonIndex) {
    if (alert.tag() != kUpdateAlertTag) return;
    // The prompt is marked shown on either button, before anything else runs.
    if (markShown_) markShown_();
    if (buttonIndex == 1) {
        const std::string address = CommonFunc::GetLocalDataText("update_addr");
        // Only a web page or the store's page is opened; any other scheme could start
        // something else entirely.
        if (isWebAddress(address) || isStoreAddress(address)) Application::shared().openURL(address);
        else platform::Logger::shared().warning("UpdatePrompt", "update address is not a web or store address; not opened");
    }
    // A forced update ends the application after either button, once the update address has been
    // handled.
    if ((buttonIndex == 0 || buttonIndex == 1) && CommonFunc::GetLocalDataText("update_mandatory") == "force") {
        Application::shared().terminate(0);
    }
}

void UpdatePrompt::didDismissWithButtonIndex(AlertView& alert, int buttonIndex) {
    // The store page opens only after the store-page alert is dismissed with its second button.
    if (alert.tag() == kStorePageAlertTag && buttonIndex == 1) {
        Application::shared().openURL(storePageAddress(CommonFunc::GetLocalDataText(setting_key::kAppStoreId)));
    }
}
