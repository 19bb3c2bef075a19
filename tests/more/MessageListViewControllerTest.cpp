// The announcement list and detail: short times against the device's clock, opening marks a
// message read, deleting goes through the store, the empty notice, the "继续邀请" item.
#include "more/MessageDetailViewController.h"
#include "more/MessageListTabViewCell.h"
#include "more/MessageListViewController.h"

#include "Common/DB_SystemMessage.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "LogicLayer/source/SqliteDatabase.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableView.h"
#include "tests/more/MoreScreenFixture.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform::ui;
using netphone::test::MoreScreenFixture;

// Parses a local stamp. If parsing fails it records a non-fatal failure and returns a default
// WallTime, so the test keeps running.
platform::Clock::WallTime at(const std::string& stamp) {
    const auto moment = parseLocalTimeStamp(stamp);
    EXPECT_TRUE(moment) << stamp;
    return moment.value_or(platform::Clock::WallTime{});
}

class MessageListTest : public MoreScreenFixture {
protected:
    void SetUp() override {
        // A fixed wall time makes the short times of stored stamps predictable.
        sandbox_.clock()->setWallTime(at("2013-05-02 10:30:00"));
    }
    // The store is a singleton, so it is reset after each test to keep messages from leaking into
    // the next one.
    void TearDown() override { DB_SystemMessage::resetInstance(); }

    // The zone is fixed for the whole fixture's life, so stamps parse and format the same on any
    // machine.
    netphone::test::ScopedTimeZone zone_{"Asia/Shanghai"};

    void store(const std::string& title, const std::string& time, const std::string& text = "正文") {
        ASSERT_TRUE(DB_SystemMessage::instance().insertData(text, time, title, title, "1"));
    }

    std::shared_ptr<MessageListViewController> openList() {
        showShell();
        auto list = std::make_shared<MessageListViewController>(DB_SystemMessage::instance());
        push(list);
        return list;
    }

    MessageListTabViewCell& row(MessageListViewController& list, int index) {
        // Section 0, row `index`, as the table's delegate builds it.
        auto* cell = dynamic_cast<MessageListTabViewCell*>(list.table()->cellForRowAtIndexPath({0, index}));
        EXPECT_NE(cell, nullptr) << "row " << index;
        return *cell;
    }
    static Label& titleOf(MessageListTabViewCell& cell) {
        // The static_cast assumes the tagged subview is a Label.
        return *static_cast<Label*>(cell.viewWithTag(MessageListTabViewCell::kTitleTag));
    }
    static Label& timeOf(MessageListTabViewCell& cell) {
        return *static_cast<Label*>(cell.viewWithTag(MessageListTabViewCell::kTimeTag));
    }
    static bool markShown(MessageListTabViewCell& cell) {
        // The unread mark counts as shown while its view is not hidden.
        return !cell.viewWithTag(MessageListTabViewCell::kUnreadMarkTag)->hidden();
    }
};

// The time of day for what lies within today's elapsed hours, the date otherwise; a stamp of
// 31 December or 1 January keeps its own year.
TEST_F(MessageListTest, ShortTimeIsTheClockTimeTodayAndTheDateBefore) {
    struct Row {
        const char* stored;
        const char* now;
        const char* shown;
    } rows[] = {
        {"2013-05-02 10:25:00", "2013-05-02 10:30:00", "10:25"},  // 5 minutes ago
        {"2013-05-01 23:00:00", "2013-05-02 02:00:00", "05-01"},  // yesterday, 3 hours ago
        {"2013-12-31 12:00:00", "2014-01-01 10:00:00", "12-31"},
        {"2014-01-01 09:00:00", "2014-01-01 10:00:00", "09:00"},
        {"2013-12-31 09:00:00", "2013-12-31 10:00:00", "09:00"},
        {"2012-12-31 09:00:00", "2013-12-31 10:00:00", "12-31"},
        {"2013/05/02 10:25", "2013-05-02 10:30:00", ""},
        {"2013-02-30 10:00:00", "2013-05-02 10:30:00", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MessageListViewController::intervalSinceNow(r.stored, at(r.now)), r.shown)
            << r.stored << " at " << r.now;
    }
}

TEST_F(MessageListTest, RowsShowTitleTimeAndUnreadMarkNewestFirst) {
    store("旧公告", "2013-04-30 08:00:00");
    store("新公告", "2013-05-02 09:15:00");
    const auto read = DB_SystemMessage::instance().getAllData();
    // updateData marks a message read by its id; back() of getAllData is the older stamp.
    ASSERT_TRUE(DB_SystemMessage::instance().updateData(read->back().msg_id));  // the old one

    auto list = openList();
    EXPECT_EQ(list->title(), "系统公告");
    ASSERT_EQ(list->table()->numberOfRowsInSection(0), 2);
    MessageListTabViewCell& fresh = row(*list, 0);
    EXPECT_EQ(titleOf(fresh).text(), "新公告");
    EXPECT_EQ(timeOf(fresh).text(), "09:15");
    EXPECT_TRUE(markShown(fresh));
    // An unread title starts at x 40, width 220, leaving room for the mark. A read title starts at
    // x 10, width 250. Both end at 260.
    EXPECT_EQ(titleOf(fresh).frame(), (Rect{40, 0, 220, 40}));
    EXPECT_EQ(titleOf(fresh).textColor(), Color::blackColor());
    MessageListTabViewCell& old = row(*list, 1);
    EXPECT_EQ(timeOf(old).text(), "04-30");
    EXPECT_FALSE(markShown(old));
    EXPECT_EQ(titleOf(old).frame(), (Rect{10, 0, 250, 40}));
    EXPECT_EQ(titleOf(old).textColor(), Color::grayColor());
    EXPECT_EQ(ui_.findLabel("暂无系统公告"), nullptr);
    ui_.savePng();
}

TEST_F(MessageListTest, OpeningAMessageShowsItsDetailAndMarksItRead) {
    const std::string text = "您邀请的好友已注册，赠送话费已到账。继续邀请好友，赚取更多话费！";
    store("邀请奖励", "2013-05-02 10:25:00", text);
    auto list = openList();
    // Tapping a row pushes its detail; 600 ms lets the push finish.
    ASSERT_TRUE(ui_.tap(&row(*list, 0)));
    ui_.advance(std::chrono::milliseconds(600));

    auto* detail = dynamic_cast<MessageDetailViewController*>(moreNavigation().topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->title(), "消息详情");
    EXPECT_NE(ui_.findLabel(text), nullptr);
    EXPECT_NE(ui_.findLabel("10:25"), nullptr);
    Button* invite = ui_.findButton("继续邀请");
    ASSERT_NE(invite, nullptr);
    ASSERT_TRUE(ui_.tap(invite));  // does nothing: the screen stays
    EXPECT_EQ(moreNavigation().topViewController(), detail);
    ui_.savePng("detail");

    // The store keeps the read state as the text "YES" or "NO".
    EXPECT_EQ(DB_SystemMessage::instance().getAllData()->front().msg_IsRead, "YES");
    ASSERT_TRUE(ui_.tap(moreNavigation().navigationBar()->backButton()));
    ui_.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(moreNavigation().topViewController(), list.get());
    // After going back, the list's own copy reflects the read state as well.
    EXPECT_EQ(list->messagesList().front().msg_IsRead, "YES");
    EXPECT_FALSE(markShown(row(*list, 0)));
    EXPECT_EQ(titleOf(row(*list, 0)).frame(), (Rect{10, 0, 250, 40}));
}

TEST_F(MessageListTest, DetailWithoutAnInvitationHasNoBarItem) {
    store("维护通知", "2013-05-02 10:25:00", "今晚系统维护。");
    auto list = openList();
    ASSERT_TRUE(ui_.tap(&row(*list, 0)));
    ui_.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(ui_.findButton("继续邀请"), nullptr);
}

TEST_F(MessageListTest, EditingDeletesThroughTheStore) {
    store("第一条", "2013-05-02 08:00:00");
    store("第二条", "2013-05-02 09:00:00");
    auto list = openList();
    ASSERT_TRUE(ui_.tap(ui_.button("编辑")));
    EXPECT_TRUE(list->table()->isEditing());
    ASSERT_NE(ui_.findButton("完成"), nullptr);

    // Deleting takes two taps: the editing control, then the confirmation.
    ASSERT_TRUE(ui_.tap(row(*list, 0).findChild<View*>("table.editingControl")));
    ui_.savePng("confirm");
    ASSERT_TRUE(ui_.tap(row(*list, 0).findChild<View*>("table.deleteConfirmation")));
    ui_.advance(std::chrono::milliseconds(600));
    ASSERT_EQ(list->messagesList().size(), 1u);
    // The newest message is row 0, so deleting row 0 removes "第二条".
    EXPECT_EQ(list->messagesList().front().msg_title, "第一条");
    EXPECT_EQ(DB_SystemMessage::instance().getAllData()->size(), 1u);
    EXPECT_EQ(list->table()->numberOfRowsInSection(0), 1);

    ASSERT_TRUE(ui_.tap(ui_.button("完成")));
    EXPECT_FALSE(list->table()->isEditing());
    EXPECT_NE(ui_.findButton("编辑"), nullptr);
}

TEST_F(MessageListTest, AStoreThatRefusesTheDeleteKeepsTheRow) {
    store("保留", "2013-05-02 08:00:00");
    auto list = openList();
    {
        // The connection is scoped so it closes before the UI acts. The trigger aborts every
        // DELETE on the message table.
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(DB_SystemMessage::instance().databasePath()));
        ASSERT_TRUE(raw.execute("CREATE TRIGGER keep_rows BEFORE DELETE ON message BEGIN "
                                "SELECT RAISE(ABORT, 'refused'); END"));
    }
    ASSERT_TRUE(ui_.tap(ui_.button("编辑")));
    ASSERT_TRUE(ui_.tap(row(*list, 0).findChild<View*>("table.editingControl")));
    ASSERT_TRUE(ui_.tap(row(*list, 0).findChild<View*>("table.deleteConfirmation")));
    ui_.advance(std::chrono::milliseconds(600));
    // Both the list and the table keep the row the store refused to delete.
    EXPECT_EQ(list->messagesList().size(), 1u);
    EXPECT_EQ(list->table()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(DB_SystemMessage::instance().getAllData()->size(), 1u);
}

TEST_F(MessageListTest, AStoreThatCannotMarkTheMessageReadKeepsItsUnreadMark) {
    store("未读", "2013-05-02 08:00:00");
    auto list = openList();
    {
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(DB_SystemMessage::instance().databasePath()));
        // This trigger aborts every UPDATE, so marking the message read fails.
        ASSERT_TRUE(raw.execute("CREATE TRIGGER keep_unread BEFORE UPDATE ON message BEGIN "
                                "SELECT RAISE(ABORT, 'refused'); END"));
    }
    ASSERT_TRUE(ui_.tap(&row(*list, 0)));
    ui_.advance(std::chrono::milliseconds(600));
    ASSERT_NE(dynamic_cast<MessageDetailViewController*>(moreNavigation().topViewController()), nullptr)
        << "the message opens all the same";
    ASSERT_TRUE(ui_.tap(moreNavigation().navigationBar()->backButton()));
    ui_.advance(std::chrono::milliseconds(600));
    // The store still says "NO", and the list shows the unread mark and the wider unread title
    // frame.
    EXPECT_EQ(DB_SystemMessage::instance().getAllData()->front().msg_IsRead, "NO");
    EXPECT_EQ(list->messagesList().front().msg_IsRead, "NO") << "the list says what the store keeps";
    EXPECT_TRUE(markShown(row(*list, 0)));
    EXPECT_EQ(titleOf(row(*list, 0)).frame(), (Rect{40, 0, 220, 40}));
}

TEST_F(MessageListTest, NoMessagesShowTheEmptyNotice) {
    auto list = openList();
    // With no messages, section 0 has no rows and the empty notice is shown.
    EXPECT_EQ(list->table()->numberOfRowsInSection(0), 0);
    EXPECT_NE(ui_.findLabel("暂无系统公告"), nullptr);
    ui_.savePng();
}

}  // namespace
