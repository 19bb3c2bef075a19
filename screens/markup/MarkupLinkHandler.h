#pragma once
// What a tap on a link of a rendered markup text does, for every screen that shows one: a link
// opens with the application when something can open its scheme (http, https, ftp, ...); a
// telephone link asks first (the number, "取消" / "呼叫") and is called only on "呼叫", on a
// device that places calls (elsewhere it does nothing: the label shows no number as a link); a file
// link does nothing. The label never follows a link by itself, and a tap on a picture's room
// does nothing.
//
// A screen keeps one handler in a shared_ptr and gives it to its labels as their delegate.
#include "platform/ui/AlertView.h"
#include "platform/ui/AttributedLabelDelegate.h"

#include <memory>
#include <string>

namespace markup {

class MarkupLinkHandler : public platform::ui::AttributedLabelDelegate,
                          public platform::ui::AlertViewDelegate,
                          public std::enable_shared_from_this<MarkupLinkHandler> {
public:
    static constexpr int kCallAlertTag = 601;

    bool attributedLabelShouldFollowLink(platform::ui::AttributedLabel& label, const std::string& url) override;
    void attributedLabelDidTapImage(platform::ui::AttributedLabel& label, int index) override {}

    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

    // Opens a link as a tap would (the telephone alert included).
    void openLink(const std::string& url);

private:
    std::string pendingCall_;
};

}  // namespace markup
