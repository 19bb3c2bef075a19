#pragma once
// The new-version prompt (alert 10000) and the store-page alert (22222) of the application
// delegate. The prompt shows when the stored configuration names a version newer than this
// one: "立即更新" opens the update address (a web or store page), and a "force" update ends the application after
// either button. The first answer marks the prompt shown, so an "auto" update is offered at
// most once a run.
#include "platform/ui/AlertView.h"

#include <functional>
#include <memory>
#include <string>

class UpdatePrompt : public platform::ui::AlertViewDelegate,
                     public std::enable_shared_from_this<UpdatePrompt> {
public:
    static constexpr int kUpdateAlertTag = 10000;
    static constexpr int kStorePageAlertTag = 22222;

    // markShown: sets the delegate's bShowUpdateView.
    explicit UpdatePrompt(std::function<void()> markShown);

    // True when `candidate` is a later version than `current`, compared component by
    // component as numbers ("1.10" after "1.9"); missing components count as 0.
    static bool isNewerVersion(const std::string& candidate, const std::string& current);
    // The store's page of the application with that id, on the store's host.
    static std::string storePageAddress(const std::string& appStoreId);

    // displayUpdateView
    void displayUpdateView();

    void willPresentAlertView(platform::ui::AlertView& alert) override;
    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;
    void didDismissWithButtonIndex(platform::ui::AlertView& alert, int buttonIndex) override;

private:
    std::function<void()> markShown_;
};
