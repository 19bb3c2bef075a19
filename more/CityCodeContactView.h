#pragma once
// The area-code overlay the call entry opens while a call waits for an area code: the
// area-code screen at the root of a stack of its own with a "取消" item, filling a window
// of its own. Saving stores the code, closes the overlay and tells the delegate (the call
// entry), which places the pending call with the new code; "取消" only closes it.
//
// The overlay owns the window it stands in: closing hides that window and releases it on
// the run loop (never inside the tap that closes it), then the main window becomes key.
#include "more/CityCodeSettingViewController.h"
#include "platform/ui/View.h"

#include <memory>

namespace platform::ui {
class BarButtonItem;
class NavigationController;
}  // namespace platform::ui

class MainWindowRestoring;

class CityCodeContactViewControllerDelegate {
public:
    virtual ~CityCodeContactViewControllerDelegate() = default;
    virtual void saveBackAction() = 0;
};

class CityCodeContactView : public platform::ui::View, public CityCodeViewControllerDelegate {
public:
    // Closing makes the main window key again through `mainWindow`.
    CityCodeContactView(const platform::ui::Rect& frame, MainWindowRestoring& mainWindow);
    ~CityCodeContactView() override;

    // Not owned.
    void setDelegate(CityCodeContactViewControllerDelegate* delegate) { delegate_ = delegate; }
    CityCodeContactViewControllerDelegate* delegate() const { return delegate_; }
    CityCodeSettingViewController* cityCodeSettingsView() const { return cityCodeSettingsView_.get(); }

    void saveAction() override;
    void onBack();

private:
    std::shared_ptr<platform::ui::NavigationController> pUINavigationController_;
    std::shared_ptr<platform::ui::BarButtonItem> pUbbiLeft_;
    std::shared_ptr<CityCodeSettingViewController> cityCodeSettingsView_;
    MainWindowRestoring& mainWindow_;
    CityCodeContactViewControllerDelegate* delegate_ = nullptr;
    bool closed_ = false;
};
