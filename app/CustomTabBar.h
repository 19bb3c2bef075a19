#pragma once
// The client's tab shell: a tab bar controller whose own bar is hidden and replaced by a row
// of image buttons over a background image. While a number is typed on the dial pad, tabs 1
// to 4 are disabled and the wide call button and the add-contact button cover them. Tabs 1,
// 3 and 4 carry badge buttons (tag 6667 + index); tab 4's shows the unread-message count.
#include "platform/ui/TabBarController.h"

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class ImageView;
class Label;
}  // namespace platform::ui

class CustomTabBar : public platform::ui::TabBarController {
public:
    static constexpr double kBarHeight = 49;
    static constexpr int kBadgeTagBase = 6667;
    static constexpr int kFirstTabWithoutStack = 3;
    static constexpr double kOuterBarsHeight = 64;

    CustomTabBar();
    ~CustomTabBar() override;

    // The controller that built its bar last, or whose view was shown last.
    static std::shared_ptr<CustomTabBar> shareCustomTabBar();
    static void resetShared();

    // Builds the bar; after setViewControllers and setCurrentSelectedIndex.
    void initImageFrame(const platform::ui::Rect& frame, const std::string& slideBgName, const std::string& imageName);

    int currentSelectedIndex() const { return currentSelectedIndex_; }
    void setCurrentSelectedIndex(int index) { currentSelectedIndex_ = index; }
    const std::vector<platform::ui::Button*>& buttons() const { return buttons_; }

    // The tap action of every tab button.
    void selectedTab(platform::ui::Button& button);
    // Taps the button at the index.
    void SelectedIndex(int index);

    void setBadgeValue(int value, int tabIndex);
    void setBadgeImage(int tabIndex, bool show);

    // Dial mode, switched by the dial pad.
    void hideTabButtons();
    void showTabButtons();
    void hideDailButton();
    void showDailButton();
    void changeButtonImage(bool selected);

    // The call and add-contact buttons' actions: to the dial tab's top screen.
    void dialNumber();
    void addContact();

    void AdjustSize();
    // The application delegate's hideTabBarController / showTabBarController: the content
    // takes the whole height and the bar, its buttons and badges drop below the screen, or
    // everything goes back.
    void setBarHiddenForFullScreen(bool hidden);
    void slideTabBg(platform::ui::Button& button);

    // The bar's y for the selected tab on this screen.
    double barY() const;
    platform::ui::Button* callButton() const { return test_; }
    platform::ui::Button* addContactButton() const { return test2_; }
    platform::ui::Label* testLabel() const { return testLabel_; }

    void viewDidAppear(bool animated) override;

protected:
    // Under the status bar (or the outer bars) and above the custom bar, or down to the bottom
    // while a screen hides the bar; the real bar's state plays no part.
    platform::ui::Rect contentFrame(const platform::ui::Rect& bounds, bool barHidden) const override;

private:
    void hideRealTabBar();
    void customTabBar();
    void makeTabButtons(double y, double width);
    void makeBadgeButton(int index, double x, double y);
    void makeCoverButtons();
    platform::ui::Button* badgeButton(int tabIndex) const;
    class DialTabControls* dialTabControls() const;
    void applyContentHeight();
    bool usesOuterNavigationBar() const;
    double contentTop() const;
    void layoutOuterNavigation();
    double screenHeight() const;

    std::vector<platform::ui::Button*> buttons_;
    int currentSelectedIndex_ = 0;
    QPointer<platform::ui::ImageView> imgView_;
    QPointer<platform::ui::ImageView> slideBg_;
    platform::ui::Button* test_ = nullptr;   // the call button
    platform::ui::Button* test2_ = nullptr;  // the add-contact button
    platform::ui::Label* testLabel_ = nullptr;
    std::string slideBgName_;
    std::string imageName_;
    platform::ui::Rect barFrame_;
    bool barHiddenForFullScreen_ = false;
};
