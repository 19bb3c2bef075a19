#pragma once
// The earn-credit screen ("赚话费"): the ways to earn call credit (the share sheet with six
// channels, the ad wall of featured applications) over a promotion banner. The More menu
// pushes a new one at each visit; the class remembers the latest one made, weakly. The shares
// go through the routes it is made with (the messaging app, the social composer, and the SMS
// picker and modal bar look its invite page takes); a route not given does nothing.
#include "platform/kits/promotion/PromotionBannerView.h"
#include "platform/ui/IconActionSheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"
#include "recharge/DownAppNode.h"
#include "recharge/MessagingAppSharing.h"
#include "recharge/ModalNavigationStyle.h"
#include "recharge/PromotionSettings.h"
#include "recharge/ShareComposerScreens.h"
#include "recharge/SmsInviteScreens.h"

#include <memory>
#include <vector>

class WalletViewController : public platform::ui::ViewController,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate,
                             public platform::ui::IconActionSheetDelegate,
                             public promotion_settings::AdWallAnswers {
public:
    static constexpr double kRowHeight = 60;
    static constexpr int kShareItemCount = 6;

    // What the screen and its invite page share through; nullptr: not built.
    struct Routes {
        MessagingAppSharing* messaging = nullptr;
        ShareComposerScreens* composers = nullptr;
        SmsInviteScreens* smsInvite = nullptr;
        ModalNavigationStyle* modalStyle = nullptr;
    };

    explicit WalletViewController(const Routes& routes);
    // A new screen, remembered for share().
    static std::shared_ptr<WalletViewController> make(const Routes& routes);
    // The latest screen made, while it is alive.
    static std::shared_ptr<WalletViewController> share();

    void buildDataModel();
    void showAWSheet();
    void setHiddenNavigation(bool hidden);

    const std::vector<DownAppNode>& dataArray() const { return dataArray_; }
    platform::ui::TableView* tableView() const { return tableView_; }
    platform::PromotionBannerView* bannerView() const { return bannerView_; }

    // List.
    int numberOfRowsInSection(platform::ui::TableView&, int) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

    // Share sheet.
    int numberOfItemsInIconActionSheet(platform::ui::IconActionSheet&) override { return kShareItemCount; }
    platform::ui::IconActionSheetItem iconActionSheetItemAtIndex(platform::ui::IconActionSheet&, int index) override;
    void iconActionSheetDidTapItemAtIndex(platform::ui::IconActionSheet&, int index) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void rowChosen(const std::string& title);
    void pushInvitePage();
    void openComposer(int shareType);

    Routes routes_;
    std::vector<DownAppNode> dataArray_;
    platform::ui::TableView* tableView_ = nullptr;
    platform::PromotionBannerView* bannerView_ = nullptr;
};
