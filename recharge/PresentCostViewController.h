#pragma once
// "分享有礼": six ways of passing on an invitation for credit. Opening tells what an invitation
// earns; a microblog or Renren row prepares the share text (the stored one, else the built-in
// sentence with the invitation site and the user's id) and pushes the screen's one composer;
// the messaging-app rows hand the text to the application (nothing without one); the SMS row
// does nothing.
#include "recharge/MessagingAppSharing.h"
#include "recharge/PresentCellView.h"

#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class KYShareViewController;

namespace platform::ui {
class TableView;
}

class PresentCostViewController : public platform::ui::ViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "分享有礼";
    static constexpr double kRowHeight = 59;

    explicit PresentCostViewController(MessagingAppSharing* messaging);
    ~PresentCostViewController() override;

    // The built-in text of row 1 (moments), 3, 4 or 5, for the stored user id (none: "").
    static std::string builtInText(int row, const std::string& userId);

    const std::vector<PresentCellData>& dataArray() const { return dataArray_; }
    const std::shared_ptr<KYShareViewController>& shareVC() const { return shareVC_; }
    platform::ui::TableView* mainTableView() const { return mainTableView_; }

    void viewDidLoad() override;

    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

private:
    void share(int shareType, const char* title, const char* settingKey, int row);

    MessagingAppSharing* messaging_;
    std::vector<PresentCellData> dataArray_;
    platform::ui::TableView* mainTableView_ = nullptr;
    std::shared_ptr<KYShareViewController> shareVC_;
};
