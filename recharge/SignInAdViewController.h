#pragma once
// The daily check-in page ("试试手气"): the subscriber presses "试试手气" once a day; the
// server's answer tells what was granted (or that today's check-in was done) and the page
// then offers "赚更多话费", the ad wall. A promotion banner runs along the bottom; without a
// network the button is disabled until the banner loads.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/promotion/PromotionBannerView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "recharge/PromotionSettings.h"

#include <memory>
#include <string>

class SignInAdViewController : public platform::ui::ViewController,
                               public NetPhoneServerControllerDelegate,
                               public platform::PromotionBannerViewDelegate,
                               public promotion_settings::AdWallAnswers {
public:
    // Posted by the application when it comes back from the background.
    static constexpr const char* kAppActiveFromBack = "APP_ACTIVE_FROM_BACK";

    SignInAdViewController();
    ~SignInAdViewController() override;

    platform::ui::Label* headLabel() const { return headLabel_; }
    platform::ui::Label* rewardLabel() const { return rewardLabel_; }
    platform::ui::Label* firstResultLabel() const { return firstResultLabel_; }
    platform::ui::Label* secondResultLabel() const { return secondResultLabel_; }
    platform::ui::Button* signInButton() const { return signInButton_; }
    platform::ui::Button* moreButton() const { return moreButton_; }
    platform::PromotionBannerView* bannerView() const { return bannerView_; }

    void requstSignIn();
    void SignInButtonAction() { requstSignIn(); }
    void goAdWallView();
    void reSetViewFrameAndColor();
    void showNetErrorAlert();
    void appActived();

    // Server answer.
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

    // Banner.
    void bannerViewDidLoadData(platform::PromotionBannerView&) override;
    void bannerViewDidFailToLoad(platform::PromotionBannerView&) override;
    void bannerViewDidTapPromotion(platform::PromotionBannerView&) override {}

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    platform::ui::Button* makeWideButton(const char* title, void (SignInAdViewController::*action)());
    void showResult(int result, const platform::Value& signResult);
    bool checkNetwork();
    platform::ui::View* overlayHost();

    platform::ui::ImageView* backgroundView_ = nullptr;
    platform::ui::Label* headLabel_ = nullptr;
    platform::ui::Label* rewardLabel_ = nullptr;
    platform::ui::Label* firstResultLabel_ = nullptr;
    platform::ui::Label* secondResultLabel_ = nullptr;
    platform::ui::Button* signInButton_ = nullptr;
    platform::ui::Button* moreButton_ = nullptr;
    platform::PromotionBannerView* bannerView_ = nullptr;
    platform::ui::Label* noteLabel_ = nullptr;
    std::unique_ptr<NetPhoneServerController> signInRequest_;
    platform::ScopedObserver activeObserver_;
};
