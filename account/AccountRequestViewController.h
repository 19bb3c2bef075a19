#pragma once
// What the account screens of the More tab's stack share: a table of rows with text fields,
// one request client at a time, the progress overlay over the navigation view that ends with
// a success or failure mark, the one-button input alert, delayed steps on the main loop that
// die with the screen, and the reading of a reply's `result`.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class ProgressOverlay;
class View;
}  // namespace platform::ui

class AccountRequestViewController : public platform::ui::ViewController,
                                    public NetPhoneServerControllerDelegate,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public platform::ui::TextFieldDelegate {
public:
    static constexpr int kInputErrorTag = 1;

    AccountRequestViewController();
    ~AccountRequestViewController() override;

    // The return key puts the keyboard away.
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

    // A screen taken off its navigation stack is gone for the user, as if released: its request
    // is cancelled (no answer is handled) and its overlay goes.
    void viewDidDisappear(bool animated) override;

protected:
    // The reply of a request that succeeded: `result` is there and reads 0. A reply without
    // `result` (a body that was no JSON object) is a failure.
    static bool succeeded(const platform::Value& reply);
    static std::string localized(const std::string& key);
    // No title, the localised text of the key, the localised "me_know", tag 1.
    static void showInputError(const std::string& key);

    // Starts a new request; the one before is released first and answers nothing more.
    void sendRequest(int requestType, const platform::Value& info);
    // Stops the request under way; no answer follows.
    void cancelRequest();

    // The overlay over the navigation view with the localised text of the key.
    void showProgress(const std::string& key);
    // Ends the overlay with a mark and a text that stays `seconds`; an empty text ends it at once.
    void finishProgress(bool success, const std::string& text, double seconds);
    void hideProgress();
    // What the overlay covers: the navigation stack's view, else the screen's own.
    platform::ui::View* overlayHost();

    // Runs `step` after `seconds` on the main loop if the screen still exists.
    template <class Screen>
    void after(double seconds, void (Screen::*step)()) {
        std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
        schedule(seconds, [weak, step] {
            if (auto screen = std::dynamic_pointer_cast<Screen>(weak.lock())) ((*screen).*step)();
        });
    }
    void popSelf(bool animated = true);
    // Pushes onto this screen's navigation stack, animated.
    void push(std::shared_ptr<platform::ui::ViewController> screen);

    template <class Self>
    std::shared_ptr<Self> selfAs() {
        return std::dynamic_pointer_cast<Self>(shared_from_this());
    }

private:
    void schedule(double seconds, platform::RunLoop::Task task);

    std::unique_ptr<NetPhoneServerController> request_;
    QPointer<platform::ui::ProgressOverlay> overlay_;
    std::vector<platform::TimerHandle> timers_;
};
