#pragma once
// A controller that writes each lifecycle call it hears into a shared log as
// "<name>.<call>", so a test compares the whole order of calls across controllers.
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace netphone::test {

using CallLog = std::vector<std::string>;

class RecordingController : public platform::ui::ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<CallLog> log) : name_(std::move(name)), log_(std::move(log)) {
        setTitle(name_);
    }

    // Runs inside the next call of that name ("viewWillAppear"...), once.
    void onNext(const std::string& call, std::function<void()> action) {
        hookCall_ = call;
        hook_ = std::move(action);
    }
    // What navigationController() answered during each call, "-" for none.
    std::vector<std::string> navigationSeen;

    void viewDidLoad() override { record("viewDidLoad"); }
    void viewWillAppear(bool) override { record("viewWillAppear"); }
    void viewDidAppear(bool) override { record("viewDidAppear"); }
    void viewWillDisappear(bool) override { record("viewWillDisappear"); }
    void viewDidDisappear(bool) override { record("viewDidDisappear"); }

private:
    void record(const std::string& call) {
        log_->push_back(name_ + "." + call);
        navigationSeen.push_back(navigationController() ? call : "-");
        if (hook_ && call == hookCall_) {
            auto action = std::move(hook_);
            hook_ = nullptr;
            action();
        }
    }
    std::string name_;
    std::shared_ptr<CallLog> log_;
    std::string hookCall_;
    std::function<void()> hook_;
};

}  // namespace netphone::test
