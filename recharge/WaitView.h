#pragma once
// The short toast: a text in a dark rounded box at the screen's centre, shown for a while.
// Every display schedules its own hiding, so a second display within the time of the first is
// hidden by the first one's timer.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace platform::ui {
class ActivityIndicatorView;
class Label;
}  // namespace platform::ui

class WaitView : public platform::ui::View {
public:
    enum Tag { kTagIndicator = 1, kTagLabel = 2, kTagBox = 3 };

    // initWithCenterText:
    explicit WaitView(const std::string& text);
    ~WaitView() override;

    void showWithTimeInInterval(double seconds);
    void hideWaitView();

    platform::ui::Label* label() const { return label_; }

private:
    platform::ui::Label* label_ = nullptr;
    std::vector<platform::TimerHandle> hideTimers_;
};
