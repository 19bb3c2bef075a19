#pragma once
// "分享有奖": four social networks with the award texts of the server's configuration (the
// header from the last "weibo_share" entry of "award_list", the footer from
// "weibo_award_text"); a row opens the web share composer for its network.
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <string>

namespace platform::ui {
class TableView;
}

class WeiboListViewController : public platform::ui::ViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "分享有奖";

    // The header's text: "head" of the last "award_list" entry of type "weibo_share", or "".
    static std::string headerText();
    static std::string footerText();

    platform::ui::TableView* tableView() const { return tableView_; }

    void viewDidLoad() override;

    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::View* viewForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::View* viewForFooterInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

private:
    platform::ui::TableView* tableView_ = nullptr;
};
