#pragma once
// The call log tab (tab 1): one row per contact, or per number that no contact holds, newest
// call first. A row's tap calls its number again, its detail button opens the row's detail,
// rows are deleted in edit mode (every record of the row), and "清除" empties the log.
//
// The rows are built again from the user's call log whenever the screen is about to show and
// whenever "callListReloadData" is posted; "reloadContactData" only asks the rows for their
// names again.
#include "dial/calllog/CallListDataModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class ContactScreens;
class SheetHost;
class TabBadges;

class CallListViewContoller : public platform::ui::ViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate,
                              public platform::ui::ActionSheetDelegate {
public:
    static constexpr int kCallListTabIndex = 1;
    static constexpr double kRowHeight = 50;

    // `sheets`: where its sheets slide up and the shell's bar it hides; `badges`: the tab
    // bar's badge it clears; `contacts`: the list its detail offers a number to. Each may be
    // null: nothing is hidden or cleared (sheets then slide up over the screen), nothing opens.
    CallListViewContoller(SheetHost* sheets, TabBadges* badges, ContactScreens* contacts);

    const CallList& callArray() const { return callArray_; }
    platform::ui::TableView* tableView() const { return tableView_; }

    // Reads the call log again and shows it.
    void callListReloadData();
    // The rows ask for their names again; the grouping stays.
    void reloadContactData();
    void EditAction();
    void clearAllCallList();
    void setHiddenNavigation(bool hidden);

    // Data source and delegate.
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    void commitEditingStyle(platform::ui::TableView& tableView, platform::ui::TableViewCellEditingStyle style,
                            const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    // Opens the row's detail.
    void accessoryButtonTappedForRowWithIndexPath(platform::ui::TableView& tableView,
                                                  const platform::ui::IndexPath& indexPath) override;
    // The clear sheet: index 0 ("清除最近所有通话") empties the log.
    void clickedButtonAtIndex(platform::ui::ActionSheet& sheet, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void rebuildCallList();
    void setEditButton();
    const CallListNode* nodeAt(const platform::ui::IndexPath& indexPath) const;

    SheetHost* sheets_;
    TabBadges* badges_;
    ContactScreens* contacts_;
    CallList callArray_;
    platform::ui::TableView* tableView_ = nullptr;
    platform::ScopedObserver callListObserver_;
    platform::ScopedObserver contactObserver_;
};
