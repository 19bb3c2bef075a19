#pragma once
// The announcement list ("系统公告"): the stored system messages as plain rows with an unread
// mark and a short time, newest first. A row opens the message's detail and marks it read; in
// editing mode ("编辑") rows can be deleted. The list is read once, when the view loads.
#include "Common/DB_SystemMessage.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

class MessageListViewController : public platform::ui::ViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 40;
    static constexpr const char* kCellIdentifier = "Cell";

    explicit MessageListViewController(DB_SystemMessage& store);

    // A stored stamp as the row shows it: "HH:mm" when it lies within today's elapsed hours
    // and minutes, "MM-dd" otherwise; "" for a stamp that cannot be read.
    static std::string intervalSinceNow(const std::string& time, platform::Clock::WallTime now);
    std::string intervalSinceNow(const std::string& time) const;

    void EditAction();
    const std::vector<SystemMessageRecord>& messagesList() const { return messagesList_; }
    platform::ui::TableView* table() const { return table_; }

    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    void commitEditingStyle(platform::ui::TableView& tableView, platform::ui::TableViewCellEditingStyle style,
                            const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void setEditButton(const std::string& title);
    void showEmptyNotice();

    DB_SystemMessage& store_;
    std::vector<SystemMessageRecord> messagesList_;
    platform::ui::TableView* table_ = nullptr;
};
