#pragma once
// The message centre: the stored system messages as a chat-like list, each a date line and a
// speech bubble with the message's title and its markup text (links tappable). Opening it
// marks every unread message read. A "充值" bar button takes the user to the recharge tab.
//
// Rows are built from the store once, when the view loads. A bubble's size is estimated from
// its text as the list has always done (20 points a line, a wrap every 263 points), and grows
// where the text as laid out would run past its lower edge; the bubble itself is made again for each cell the table asks for, since cells go when they
// leave the screen.
#include "screens/markup/MarkupLinkHandler.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DB_SystemMessage;

class MessageViewController : public platform::ui::ViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
public:
    static constexpr int kRechargeTabIndex = 3;
    static constexpr double kDateRowHeight = 20;

    // selectTab: the shell's tab selection (the application delegate's setSelectedTab).
    MessageViewController(DB_SystemMessage& store, std::function<void(int)> selectTab);

    // One row of the list: a message's date, or its bubble.
    struct ChatRow {
        std::optional<platform::Clock::WallTime> date;  // a date row when set
        std::string text;
        std::string title;
        double height = kDateRowHeight;
    };
    const std::vector<ChatRow>& chatArray() const { return chatArray_; }
    platform::ui::TableView* chatTableView() const { return chatTableView_; }

    void initData();
    // The bubble of one message (its outer view; the caller adds it to a superview).
    platform::ui::View* bubbleView(const std::string& text, const std::string& title);
    // The bubble's content: title block and text label (owned by the caller).
    platform::ui::View* assembleMessageAtIndex(const std::string& text, const std::string& title);
    void creatAttributedLabel(const std::string& text, platform::ui::AttributedLabel& label);
    void jumpChargeView();

    // The height a message's bubble row takes: the text estimate, grown to hold the text.
    static double bubbleRowHeight(const std::string& text, const std::string& title);

    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    struct BubbleSize {
        double titleHeight = 0;  // th; 0 without a title block
        double labelWidth = 0;   // w
        double bottom = 0;       // b: the content's height
        // Grows the content to hold a text that its label lays out this high.
        void holdText(double laidOutTextHeight);
    };
    // The list's own estimate from the text, before it grows to hold the text as laid out.
    static BubbleSize estimate(const std::string& text, const std::string& title);
    void fillDateRow(platform::ui::View& content, platform::Clock::WallTime date);

    DB_SystemMessage& store_;
    std::function<void(int)> selectTab_;
    std::vector<ChatRow> chatArray_;
    std::string messageString_;
    platform::ui::TableView* chatTableView_ = nullptr;
    std::shared_ptr<markup::MarkupLinkHandler> links_ = std::make_shared<markup::MarkupLinkHandler>();
    platform::ScopedObserver messagesAdded_;
};
