// The call log detail through the window, opened from the tab's detail button: sections and
// rows per kind of group, record lines, talk times and savings, clearing a group, a new
// contact from a number, invitations by SMS, and a photo that arrives after the screen left.
#include "Common/ContactDataCollection.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "dial/calllog/CallListDetailViewController.h"
#include "dial/calllog/CallListPhotoQueue.h"
#include "dial/calllog/CallRecordLinesCell.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/kits/sms/SmsOutbox.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "screens/ContactDetailCell.h"
#include "tests/dial/calllog/CallLogScreenFixture.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using Section = CallListDetailViewController::Section;

// The wall-clock moment that setNow puts the sandbox clock at. Every seeded record's date and time
// is read against it, so the expected time and date lines depend on this value.
constexpr char kCallListDetailTestNow[] = "2026-12-13 15:00:00";

// Collects the non-empty texts of root's direct Label children in subview order, so a cell's lines
// can be compared as one list. Only the first level is searched. A null root gives an empty list.
std::vector<std::string> labelTexts(View* root) {
    std::vector<std::string> out;
    if (!root) return out;
    for (View* child : root->subviews()) {
        // The cell's own text label stays empty in these cells.
        auto* label = dynamic_cast<Label*>(child);
        if (label && !label->text().empty()) out.push_back(label->text());
    }
    return out;
}

// Each test gets its own sandbox clock, a UI driver on that clock, a call-screen environment and
// the call log tab shell. Declaration order matters: ui is built from sandbox.clock() and shell
// from ui, so sandbox has to come first.
class CallListDetailTest : public ::testing::Test {
protected:
    // The SMS outbox is shared across tests. Resetting it here keeps message counts per test; for
    // example, the invitation test expects exactly two messages.
    CallListDetailTest() { platform::SmsOutbox::reset(); }
    ~CallListDetailTest() override {
        // Photo decodes run on the queue, not on the main loop. Waiting for them and then draining
        // delivers any pending result while the sandbox, environment and shell still exist.
        CallListPhotoQueue::shared().waitUntilIdle();
        ui.drain();
        platform::SmsOutbox::reset();
    }

    // parseLocalTimeStamp returns an optional, and it is dereferenced without a check. Every test
    // calls this after seeding its records.
    void setNow() { sandbox.clock()->setWallTime(*parseLocalTimeStamp(kCallListDetailTestNow)); }
    // Shows the tab and opens the detail of the row.
    std::shared_ptr<CallListDetailViewController> openDetail(int row) {
        // The tab is shown only once per test, so a second openDetail reuses the visible list.
        if (!shown_) {
            shell.show();
            shown_ = true;
        }
        // row is an index into the tab's list. A missing cell records a failure and returns
        // nullptr, so the caller's ASSERT_NE stops the test.
        TableViewCell* cell = shell.cellAt(row);
        EXPECT_NE(cell, nullptr);
        if (!cell) return nullptr;
        EXPECT_TRUE(ui.tap(cell->findChild<View*>("table.detailDisclosureButton")));
        // The 400 ms on the driven clock let the push finish before the controller is fetched.
        ui.advance(400ms);
        // The controller is taken from its shared accessor, not from the navigation stack.
        auto detail = CallListDetailViewController::shareContactDeatailView();
        EXPECT_NE(detail, nullptr);
        return detail;
    }
    // Lists the kind of each table section, top to bottom, for comparison with a case's expected
    // list.
    std::vector<Section> sections(CallListDetailViewController& detail) {
        TableView& table = *detail.detailTableView();
        std::vector<Section> kinds;
        for (int s = 0; s < table.numberOfSections(); ++s) kinds.push_back(detail.sectionKind(s));
        return kinds;
    }
    // Lists the row count of each section, in section order.
    std::vector<int> rowCounts(CallListDetailViewController& detail) {
        TableView& table = *detail.detailTableView();
        std::vector<int> rows;
        for (int s = 0; s < table.numberOfSections(); ++s) rows.push_back(table.numberOfRowsInSection(s));
        return rows;
    }
    // Finds the first section of the given kind. It scrolls the row to the middle without
    // animation and drains, so the row is laid out before the table is asked for its cell. Returns
    // nullptr when no section has that kind.
    TableViewCell* cell(CallListDetailViewController& detail, Section kind, int row = 0) {
        TableView& table = *detail.detailTableView();
        for (int s = 0; s < table.numberOfSections(); ++s) {
            if (detail.sectionKind(s) != kind) continue;
            table.scrollToRowAtIndexPath({s, row}, TableViewScrollPosition::Middle, false);
            ui.drain();
            return table.cellForRowAtIndexPath({s, row});
        }
        return nullptr;
    }
    // 张三 with two numbers, direct calls on both and a call-back.
    void seedContactWithBothLists() {
        env.addContact("张", "三", "13800000001");
        CallLogShell::seed("13800000001", 4, "2026-12-12 09:30:00", "北京", "00:45");
        CallLogShell::seed("13800000001", 4, "2026-12-13 10:00:00", "北京", "01:05:30");
        CallLogShell::seed("13800000001", 3, "2026-12-13 11:00:00", "北京");
        CallLogShell::seed("13900006666", 3, "2026-12-13 08:00:00", "上海");
        setNow();
    }

    TestSandbox sandbox{true};
    UiDriver ui{sandbox.clock()};
    CallScreenEnvironment env;
    CallLogShell shell{ui};
    // Set once the shell has been shown in this test.
    bool shown_ = false;
};

// --- Sections ------------------------------------------------------------------------------

struct SectionCase {
    // Used as the instance name through RowName and PrintTo.
    const char* name;
    // All records go to the same number at the same moment, with an empty place.
    std::vector<std::pair<int, std::string>> records;  // type, talk time; number 13900006666
    // When true, a contact owns the number before the log is seeded.
    bool contact;
    // Expected section kinds, top to bottom.
    std::vector<Section> sections;
    // Expected row count of each section, in the same order as sections.
    std::vector<int> rows;
};

// Prints the case's name, so failures show the row name instead of the struct's bytes.
void PrintTo(const SectionCase& c, std::ostream* out) { *out << c.name; }

class CallListDetailSectionTest : public CallListDetailTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(CallListDetailSectionTest, SectionsAndRows) {
    const SectionCase& c = GetParam();
    // The contact is added before the records are seeded.
    if (c.contact) env.addContact("李", "四", "13900006666");
    for (const auto& [type, talkTime] : c.records) CallLogShell::seed("13900006666", type, "2026-12-13 09:00:00", "", talkTime);
    setNow();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(sections(*detail), c.sections);
    EXPECT_EQ(rowCounts(*detail), c.rows);
    EXPECT_EQ(detail->sectionNum(), static_cast<int>(c.sections.size()));
    // A number owned by a contact opens the contact view; any other number opens the number view.
    EXPECT_EQ(detail->viewType(), c.contact ? CallListDetailViewController::kViewTypeContact
                                            : CallListDetailViewController::kViewTypeNumber);
    // The gap above the second section is the taller one.
    for (int section = 0; section < detail->sectionNum(); ++section) {
        // Section index 1 has a 20-point header and every other section has 10, whatever kind
        // section 1 is.
        EXPECT_EQ(detail->detailTableView()->rectForHeaderInSection(section).size.height, section == 1 ? 20 : 10)
            << "section " << section;
    }
}

// Types 3 and 1 share one call-back section with a single lines cell. Savings appears only
// alongside a direct section. An unknown number gets three action rows and a contact gets one.
INSTANTIATE_TEST_SUITE_P(
    Groups, CallListDetailSectionTest,
    ::testing::Values(
        SectionCase{"UnknownNumberWithOnlyCallBacks", {{3, "00:00"}, {1, "00:00"}}, false,
                    {Section::Numbers, Section::CallBack, Section::Actions}, {1, 1, 3}},
        SectionCase{"UnknownNumberWithOnlyDirectCalls", {{4, "00:20"}}, false,
                    {Section::Numbers, Section::Direct, Section::Savings, Section::Actions}, {1, 1, 1, 3}},
        SectionCase{"ContactWithBoth", {{4, "00:20"}, {3, "00:00"}}, true,
                    {Section::Numbers, Section::Direct, Section::Savings, Section::CallBack, Section::Actions},
                    {1, 1, 1, 1, 1}}),
    netphone::test::RowName{});

// --- Records -------------------------------------------------------------------------------

TEST_F(CallListDetailTest, ContactWithBothListsShowsTalkTimesSavingsAndDatesOncePerDay) {
    seedContactWithBothLists();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->nameLable()->text(), "张三");
    EXPECT_EQ(detail->title(), "通话记录详情");
    ui.savePng("contact_both_lists");

    // Header and two records, newest first; the date of the 13th once, the 12th again.
    TableViewCell* direct = cell(*detail, Section::Direct);
    ASSERT_NE(direct, nullptr);
    // The header comes first. Then each record gives its time and talk time, newest first, and a
    // date follows only the first record of each day.
    EXPECT_EQ(labelTexts(direct->contentView()),
              (std::vector<std::string>{"13800000001(Tuvo直拨)", "10:00", "1小时6分", "12月13日", "09:30", "45秒", "12月12日"}));
    // One header line and two record lines at 20 points each, plus 10: (1 + 2) * 20 + 10 = 70.
    EXPECT_EQ(direct->frame().size.height, (1 + 2) * 20 + 10);
    TableViewCell* savings = cell(*detail, Section::Savings);
    ASSERT_NE(savings, nullptr);
    // The savings row and saveMoneyForZB show the same amount, with and without the sentence
    // around it.
    EXPECT_EQ(savings->textLabel()->text(), "以上通话为您节省 12.73 元");
    EXPECT_EQ(detail->saveMoneyForZB(), "12.73 元");
    TableViewCell* callBack = cell(*detail, Section::CallBack);
    ASSERT_NE(callBack, nullptr);
    // The only call-back record has no talk time, so its lines are just the header, the time and
    // the date.
    EXPECT_EQ(labelTexts(callBack->contentView()), (std::vector<std::string>{"13800000001(Tuvo回拨)", "11:00", "12月13日"}));
    TableViewCell* action = cell(*detail, Section::Actions);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->textLabel()->text(), "清除记录");
}

TEST_F(CallListDetailTest, RecordsOfOneDayPrintTheDateOnce) {
    CallLogShell::seed("13900006666", 3, "2026-12-13 08:00:00");
    CallLogShell::seed("13900006666", 3, "2026-12-13 09:00:00");
    CallLogShell::seed("13900006666", 3, "2026-12-11 09:00:00");
    setNow();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    TableViewCell* callBack = cell(*detail, Section::CallBack);
    ASSERT_NE(callBack, nullptr);
    // The two same-day records show the date once, after the newer one. The older day's record
    // gets its own date.
    EXPECT_EQ(labelTexts(callBack->contentView()),
              (std::vector<std::string>{"13900006666(Tuvo回拨)", "09:00", "12月13日", "08:00", "09:00", "12月11日"}));
    ui.savePng("unknown_number");
}

// A date ends as far in from the box's right border as the number above starts from its left
// one, its text inside its label.
TEST_F(CallListDetailTest, TheDateKeepsItsDistanceFromTheBoxsRightBorder) {
    // The contact's data is used because it gives both a direct and a call-back lines cell to
    // measure.
    seedContactWithBothLists();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    for (Section kind : {Section::Direct, Section::CallBack}) {
        TableViewCell* lines = cell(*detail, kind);
        ASSERT_NE(lines, nullptr);
        View* content = lines->contentView();
        std::vector<Label*> labels;
        for (View* child : content->subviews())
            if (auto* label = dynamic_cast<Label*>(child)) labels.push_back(label);
        auto header = std::find_if(labels.begin(), labels.end(),
                                   [](Label* l) { return l->text().find("(Tuvo") != std::string::npos; });
        ASSERT_NE(header, labels.end());
        int dates = 0;
        for (Label* label : labels) {
            if (label->text().find("月") == std::string::npos) continue;
            ++dates;
            // The right inset must equal the header's left inset. For example, a header at minX 10
            // in 300-point-wide content requires the date's maxX to be 290.
            EXPECT_EQ(content->frame().width() - label->frame().maxX(), (*header)->frame().minX()) << label->text();
            // The text's fitted width must not exceed its label's width, so the date is not
            // clipped.
            EXPECT_LE(label->sizeThatFits(label->frame().size).width, label->frame().width()) << label->text();
        }
        // Requires at least one date per list, so the loop checked something.
        EXPECT_GT(dates, 0);
    }
    ui.savePng();
}

TEST_F(CallListDetailTest, UnknownNumberOffersItsActionsTallScreen) {
    // The tall screen is set before the tab is first shown, so the list and detail are laid out
    // for it.
    useTallScreen(ui);
    CallLogShell::seed("13900006666", 4, "2026-12-13 08:00:00", "上海", "02:10");
    setNow();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->nameLable()->text(), "13900006666");
    std::vector<std::string> actions;
    // An unknown number's action section has three rows, read top to bottom.
    for (int row = 0; row < 3; ++row) actions.push_back(cell(*detail, Section::Actions, row)->textLabel()->text());
    EXPECT_EQ(actions, (std::vector<std::string>{"新建联系人", "添加到现有联系人", "清除记录"}));
    ui.savePng("tall");
}

// --- Actions -------------------------------------------------------------------------------

TEST_F(CallListDetailTest, ClearingAContactsRecordsRemovesEveryNumberAndReturns) {
    seedContactWithBothLists();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    // A contact's action section has one row, the clear action. Tapping it asks for confirmation
    // with a tagged alert.
    ASSERT_TRUE(ui.tap(cell(*detail, Section::Actions)));
    ui.advance(500ms);
    ASSERT_NE(AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(AlertView::visibleAlert()->tag(), CallListDetailViewController::kTagClearConfirmation);
    EXPECT_EQ(AlertView::visibleAlert()->message(), "确定要清除记录吗？");
    ASSERT_TRUE(ui.tap(ui.button("确定")));
    ui.advance(500ms);
    // The test's own reference to the controller is dropped before the log and the tab are
    // checked.
    detail.reset();
    // All three records of the contact's number are removed. The unrelated number's single
    // call-back stays, so 4 - 3 = 1.
    for (const CallRecord& record : env.callLog()) EXPECT_NE(record.telephone, "13800000001");
    EXPECT_EQ(env.callLog().size(), 1u);
    // Clearing pops the detail, leaving only the tab's root controller.
    EXPECT_EQ(shell.navigation().viewControllers().size(), 1u);
    const auto rows = shell.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, "13900006666");
}

TEST_F(CallListDetailTest, NewContactSavedTurnsTheScreenIntoItsContactView) {
    CallLogShell::seed("13900006666", 3, "2026-12-13 08:00:00");
    setNow();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    // Cancel keeps the number view.
    ASSERT_TRUE(ui.tap(cell(*detail, Section::Actions, 0)));
    ui.advance(500ms);
    ASSERT_TRUE(ui.tap(ui.button("取消")));
    ui.advance(500ms);
    EXPECT_EQ(detail->viewType(), CallListDetailViewController::kViewTypeNumber);

    ASSERT_TRUE(ui.tap(cell(*detail, Section::Actions, 0)));
    ui.advance(500ms);
    // The first text field of the new-contact form takes the name.
    auto fields = ui.allOfType<TextField>();
    ASSERT_FALSE(fields.empty());
    ASSERT_TRUE(ui.tap(fields.front()));
    ASSERT_TRUE(ui.typeText("王五"));
    ASSERT_TRUE(ui.tap(ui.button("完成")));
    ui.advance(500ms);
    // Saving turns the number view into the contact view. The new contact has a record id, its
    // name in the header, one number row and one action row.
    EXPECT_EQ(detail->viewType(), CallListDetailViewController::kViewTypeContact);
    EXPECT_GE(detail->recordID(), 0);
    EXPECT_NE(detail->nameLable()->text(), "13900006666");
    EXPECT_NE(detail->nameLable()->text().find("王五"), std::string::npos);
    EXPECT_EQ(rowCounts(*detail).front(), 1) << "the new contact's one number";
    EXPECT_EQ(rowCounts(*detail).back(), 1) << "a contact's one action";
}

TEST_F(CallListDetailTest, InvitationSentPlaysTheSoundCancelledPlaysNone) {
    CallLogShell::seed("13900006666", 3, "2026-12-13 08:00:00");
    setNow();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    // Sounds are counted from here, so sounds logged earlier do not affect the check.
    const auto soundsBefore = env.sounds().events().size();
    ASSERT_TRUE(ui.tap(detail->functionButton()));
    ui.advance(500ms);
    ASSERT_TRUE(ui.tap(ui.button("取消")));
    ui.advance(500ms);
    // A cancelled compose plays no sound, but it is still recorded in the outbox. That is why the
    // sent message is at index 1.
    EXPECT_EQ(env.sounds().events().size(), soundsBefore);

    ASSERT_TRUE(ui.tap(detail->functionButton()));
    ui.advance(500ms);
    ASSERT_TRUE(ui.tap(ui.button("发送")));
    ui.advance(500ms);
    const auto messages = platform::SmsOutbox::shared().messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].recipients, std::vector<std::string>{"13900006666"});
    EXPECT_EQ(messages[1].result, platform::MessageComposeResult::Sent);
    // Exactly one sound follows the send: the sent-message sound.
    ASSERT_EQ(env.sounds().events().size(), soundsBefore + 1);
    EXPECT_EQ(env.sounds().events().back().file.filename(), "SentMessageOK.caf");
}

TEST_F(CallListDetailTest, DeviceThatCannotSendTextsShowsTheBox) {
    // With sending turned off, the function button shows an alert instead of a compose, and
    // nothing reaches the outbox.
    platform::SmsOutbox::shared().setCanSendText(false);
    CallLogShell::seed("13900006666", 3, "2026-12-13 08:00:00");
    setNow();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(ui.tap(detail->functionButton()));
    ui.advance(500ms);
    ASSERT_NE(AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(AlertView::visibleAlert()->message(), "您的设备不支持发短信");
    EXPECT_TRUE(platform::SmsOutbox::shared().messages().empty());
}

TEST_F(CallListDetailTest, TwoBlankLabelDoesNotBreakTheChosenNumber) {
    FakeAddressBook book;
    // Of the person's two numbers, the work one has a label containing two spaces, and only the
    // mobile one has log records.
    platform::Person person = FakeAddressBook::person("六", "赵");
    person.phones = {{"工作  专线", "13811112222"}, {platform::AddressBookLabels::kMobile, "13833334444"}};
    book.add(person);
    // The collection is initialised after the person is added, so it reads them from the fake
    // book.
    ContactDataCollection::init();
    CallLogShell::seed("13833334444", 3, "2026-12-13 08:00:00");
    setNow();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    // Both of the person's numbers get a row, though only one has records.
    EXPECT_EQ(rowCounts(*detail).front(), 2);
    ASSERT_TRUE(ui.tap(detail->functionButton()));
    ui.advance(500ms);
    ui.savePng("number_sheet");
    // The sheet's button title joins the label and the number with two spaces. The label's own
    // double space must not change which number is sent.
    ASSERT_TRUE(ui.tap(ui.button("工作  专线  13811112222")));
    ui.advance(500ms);
    ASSERT_TRUE(ui.tap(ui.button("发送")));
    ui.advance(500ms);
    const auto messages = platform::SmsOutbox::shared().messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].recipients, std::vector<std::string>{"13811112222"});
}

// --- Calls from a number row -------------------------------------------------------------

class CallListDetailCallBackTest : public CallListDetailTest {
protected:
    // The HTTP operator that the call-back request goes to. server refers into operator_, so
    // operator_ has to be declared first.
    CallBackOperator operator_;
    operator_sim::HttpApiServer& server = operator_.server;
};

// A number saved without a label is the person's number all the same: its row shows it, and a
// tap calls the number the row shows; the labelled row beside it still calls its own.
TEST_F(CallListDetailCallBackTest, ANumberWithoutALabelIsShownAndCalled) {
    FakeAddressBook book;
    platform::Person person = FakeAddressBook::person("八", "周");
    // The second number is stored with an empty label.
    person.phones = {{platform::AddressBookLabels::kMobile, "13833334444"}, {"", "13900005555"}};
    book.add(person);
    ContactDataCollection::init();
    CallLogShell::seed("13833334444", 3, "2026-12-13 08:00:00");
    setNow();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(rowCounts(*detail).front(), 2);
    auto* row = dynamic_cast<ContactDetailCell*>(cell(*detail, Section::Numbers, 1));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->numberLabel()->text(), "13900005555");
    // The type label is empty rather than hiding the row.
    EXPECT_EQ(row->phoneTypeLabel()->text(), "");
    ui.savePng("number_without_label");

    ASSERT_TRUE(ui.tap(row));
    // One tap sends one request to the call route, carrying the number the row shows.
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].route, "/mobile/call");
    EXPECT_EQ(requests[0].request.queryValue("called_number").value_or(""), "13900005555");
    ASSERT_TRUE(waitFor(ui, [&] { return lineText(ui, "calling.state") == "回拨请求成功"; }));
    // The clock is moved on 3.5 s and the loop drained, so the call screen's timed steps run
    // before the next row is tapped.
    ui.advance(3500ms);
    ui.drain();

    // The labelled number is row 0, above the unlabelled one.
    auto* labelled = dynamic_cast<ContactDetailCell*>(cell(*detail, Section::Numbers, 0));
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(labelled->numberLabel()->text(), "13833334444");
    ASSERT_TRUE(ui.tap(labelled));
    ASSERT_TRUE(server.waitForRequests(2, 10s));
    const auto both = server.requests();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].route, "/mobile/call");
    EXPECT_EQ(both[1].request.queryValue("called_number").value_or(""), "13833334444");
    ASSERT_TRUE(waitFor(ui, [&] { return lineText(ui, "calling.state") == "回拨请求成功"; }));
    ui.advance(3500ms);
    ui.drain();
}

// --- Photo ---------------------------------------------------------------------------------

std::vector<std::uint8_t> pngPhoto() {
    // A 400 x 300 solid-colour image encoded as PNG in memory. The screen shows it 120 wide, so it
    // is scaled down.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

TEST_F(CallListDetailTest, PhotoArrivesOnTheScreenAndIsDroppedWhenTheScreenLeft) {
    FakeAddressBook book;
    platform::Person person = FakeAddressBook::person("七", "孙", {"13855556666"});
    person.imageData = pngPhoto();
    book.add(person);
    ContactDataCollection::init();
    CallLogShell::seed("13855556666", 3, "2026-12-13 08:00:00");
    setNow();

    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    // The decode finishes on the queue. Draining then delivers its result to the screen on the
    // main loop.
    CallListPhotoQueue::shared().waitUntilIdle();
    ui.drain();
    EXPECT_FALSE(detail->headImageView()->image().isNull());
    EXPECT_EQ(detail->headImageView()->image().size().width, 120);

    // Leave while the next decode runs: the photo finds no screen.
    shell.navigation().popViewController(false);
    // The first screen is popped and its reference dropped before the second one is opened.
    ui.drain();
    detail.reset();
    // Reopening the screen starts another decode of the same photo.
    detail = openDetail(0);
    // Observes the controller without keeping it alive.
    std::weak_ptr<CallListDetailViewController> weak = detail;
    detail.reset();
    // Once the test's pointer is gone and the screen is popped, only pending work could still own
    // the controller.
    shell.navigation().popViewController(false);
    ui.drain();
    // After the decode and its delivery, the controller must already be gone. The photo work must
    // not keep the screen alive.
    CallListPhotoQueue::shared().waitUntilIdle();
    ui.drain();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace netphone::test
