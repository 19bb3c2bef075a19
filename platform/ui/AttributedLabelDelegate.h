#pragma once
// What an attributed label tells its delegate about taps; both callbacks are optional.
#include <string>

namespace platform::ui {

class AttributedLabel;

class AttributedLabelDelegate {
public:
    virtual ~AttributedLabelDelegate() = default;
    // A link was tapped; answering yes lets the label open it with the application.
    virtual bool attributedLabelShouldFollowLink(AttributedLabel& label, const std::string& url) { return true; }
    // The room of inline image `index` (in the order given) was tapped.
    virtual void attributedLabelDidTapImage(AttributedLabel& label, int index) {}
};

}  // namespace platform::ui
