#pragma once
// The call-mode screen ("拨打设置"): three rows (smart dialling, direct, call-back), the one
// stored under `callType` checked. The call entry reads the setting for every call.
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

class CallSetUpViewController : public platform::ui::ViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 65;

    platform::ui::TableView* tableView() const { return tableView_; }

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return 3; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }
    // No header of its own; the grouped style's spacing stands above the rows, as on the
    // phone, whose grouped table keeps its default spacing for a header answered 0.
    double heightForHeaderInSection(platform::ui::TableView&, int) override {
        return platform::ui::kTableViewAutomaticDimension;
    }
    double heightForFooterInSection(platform::ui::TableView&, int) override { return 0; }
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    platform::ui::TableView* tableView_ = nullptr;
};
