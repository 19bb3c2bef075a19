#include "more/MoreServices.h"

#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

using namespace platform::ui;

namespace {

// Stands in for a screen another folder has not built yet: its title in the bar and the
// middle of the page.
class PendingScreen : public ViewController {
public:
    explicit PendingScreen(std::string title) { setTitle(title); }

protected:
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::white(237.0 / 255));
        auto* label = view()->makeSubview<Label>(Rect{0, 180, 320, 30}, title());
        label->setTextAlignment(TextAlignment::Center);
        label->setBackgroundColor(Color::clearColor());
    }
};

}  // namespace

MoreServices& MoreServices::shared() {
    static MoreServices services;
    return services;
}

void MoreServices::reset() { shared() = MoreServices(); }

std::shared_ptr<ViewController> MoreServices::makeScreen(const std::string& className, const std::string& title) const {
    auto found = screens.find(className);
    if (found != screens.end() && found->second) {
        if (auto screen = found->second()) return screen;
    }
    return std::make_shared<PendingScreen>(title);
}
