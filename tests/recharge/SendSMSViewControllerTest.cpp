// The SMS invitation picker over an address book seeded by ab_seed (a person without numbers,
// a person named 全选, two people sharing a first number, a match only in a second number,
// numbers with blanks, dashes and +86), presented over a root screen as the earn-credit page
// presents it; the composer is the SMS kit's, the device's outbox records what it sent.
#include "recharge/SendSMSCell.h"
#include "recharge/SendSMSViewController.h"

#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/kits/sms/SmsOutbox.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CustomFontLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/dial/call/CallScreenFixture.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace {

using namespace platform::ui;
using netphone::test::CallScreenEnvironment;
using netphone::test::TestSandbox;
using netphone::test::UiDriver;

// Checks the SMS invitation picker against an address book that the external ab_seed tool writes
// into the test sandbox before each test; the contact store is then initialised from that book.
// Each test puts a navigation controller in a window, presents the picker over its top screen and
// lets animations settle with advance. Helpers read the picker's sections, find rows by name and
// read a row's check image. Selection is checked through cell images, isSelectAll, selectArray and
// the send button's title, and sending through the SMS outbox, which is reset when each fixture is
// built and again when it is destroyed.
const std::string kZhang = "13800138000";  // 张三 and 赵六 share it
const std::string kLi = "13900139000";
const std::string kAlice = "15000150000";
const std::string kQuanxuan = "13100131000";

class SendSMSTest : public ::testing::Test {
protected:
    // The environment and the zh_CN sort locale are set before SetUp seeds the book. Under that
    // locale the expected sections put 李四 under L and 张三 under Z.
    SendSMSTest() {
        env_ = std::make_unique<CallScreenEnvironment>();
        ContactDataCollection::setSortLocale("zh_CN");
        platform::SmsOutbox::reset();
    }
    // Releases the picker and root before the contact store and the environment they were built
    // on.
    ~SendSMSTest() override {
        picker_.reset();
        root_.reset();
        platform::SmsOutbox::reset();
        ContactDataCollection::resetShare();
        env_.reset();
    }

    void SetUp() override {
        // Quotes the sandbox root and the fixture path for the shell. The test stops unless the
        // tool exits normally with status 0, and init runs only afterwards, so the store reads the
        // seeded book.
        const std::string command = std::string(NETPHONE_AB_SEED) + " --sandbox '" +
                                    platform::Sandbox::current().root().string() + "' '" + NETPHONE_INVITE_FIXTURE +
                                    "' >/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ContactDataCollection::init();
    }

    // A root screen in a window, and the picker presented over it.
    void open() {
        root_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        Window& window = ui_.makeWindow();
        window.setRootViewController(root_);
        window.makeKeyAndVisible();
        ui_.drain();
        // The picker is presented from the root's top screen, and the 400 ms settle lets the
        // presentation finish before any checks.
        picker_ = SendSMSViewController::presentFrom(*root_->topViewController());
        settle();
    }
    void settle() { ui_.advance(std::chrono::milliseconds(400)); }
    bool pickerShown() const { return root_->presentedViewController() != nullptr; }

    // The shown rows as "name number", section by section ("[L]" starts a section).
    std::vector<std::string> shownRows() const {
        std::vector<std::string> rows;
        for (const auto& section : picker_->searchPersonArray()) {
            rows.push_back("[" + section.indexName + "]");
            for (const auto& node : section.children)
                rows.push_back(node->personName + (node->firstNumber() ? " " + *node->firstNumber() : ""));
        }
        return rows;
    }
    // selectAllRow tells the select-all row apart from the person named 全选. A miss records a
    // failure but returns {0, 0}, so the caller continues.
    IndexPath pathOf(const std::string& name, bool selectAllRow = false) const {
        const auto& sections = picker_->searchPersonArray();
        for (int s = 0; s < static_cast<int>(sections.size()); ++s)
            for (int r = 0; r < static_cast<int>(sections[s].children.size()); ++r)
                if (sections[s].children[r]->personName == name && sections[s].children[r]->isSelectAllRow == selectAllRow)
                    return {s, r};
        ADD_FAILURE() << "no row " << name;
        return {0, 0};
    }
    // Scrolls the row to the middle without animation and drains before asking for its cell.
    // Returns null if that cell is not a SendSMSCell.
    SendSMSCell* cell(const IndexPath& path) {
        TableView& table = *picker_->tableView();
        table.scrollToRowAtIndexPath(path, TableViewScrollPosition::Middle, false);
        ui_.drain();
        return dynamic_cast<SendSMSCell*>(table.cellForRowAtIndexPath(path));
    }
    ::testing::AssertionResult tapRow(const std::string& name, bool selectAllRow = false) {
        SendSMSCell* row = cell(pathOf(name, selectAllRow));
        if (!row) return ::testing::AssertionFailure() << "no cell for " << name;
        return ui_.tap(row);
    }
    // A row counts as checked only when its check image has the name kSelectedImage; a missing
    // cell reads as unchecked.
    bool checked(const std::string& name, bool selectAllRow = false) {
        SendSMSCell* row = cell(pathOf(name, selectAllRow));
        return row && row->checkImage()->image().name() == SendSMSCell::kSelectedImage;
    }

    TestSandbox sandbox_{false};
    UiDriver ui_;
    std::unique_ptr<CallScreenEnvironment> env_;
    std::shared_ptr<NavigationController> root_;
    std::shared_ptr<SendSMSViewController> picker_;
};

// Five people are listed because 王五 has no number. The table fills 460 − 85 = 375 points, and the
// 45-point send button starts at y 375.
TEST_F(SendSMSTest, ListsPeopleWithNumbersNormalisedUnderSelectAll) {
    open();
    EXPECT_EQ(picker_->title(), "选择联系人");
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"[]", "全选", "[L]", "李四 " + kLi, "[Q]", "全选 " + kQuanxuan,
                                                     "[S]", "Smith Alice " + kAlice, "[Z]", "张三 " + kZhang,
                                                     "赵六 " + kZhang}));
    // 王五 has no number; 李四 keeps both of his.
    EXPECT_EQ(picker_->personArray().size(), 5u);
    EXPECT_EQ(picker_->personArray()[0]->phonesArray, (std::vector<std::string>{kLi, "02188886666"}));
    EXPECT_EQ(picker_->sendButton()->currentTitle(), "短信邀请");
    // Laid out for the view's height when it loads (the screen below the status bar), as on the phone.
    EXPECT_EQ(picker_->tableView()->frame(), (Rect{0, 0, 320, 460 - 85}));
    EXPECT_EQ(picker_->sendButton()->frame(), (Rect{0, 460 - 85, 320, 45}));
    EXPECT_EQ(picker_->tableView()->sectionIndexTitles(),
              (std::vector<std::string>{kTableViewIndexSearch, "L", "Q", "S", "Z"}));
    ui_.savePng("list");
}

struct TapCase {
    const char* name;
    std::vector<std::pair<std::string, bool>> taps;  // row name, is the select-all row
    std::vector<std::string> checkedPeople;
    bool selectAll;
    std::vector<std::string> recipients;
    std::string title;
};

// Each case reopens the picker and cancels it at the end. Recipients are distinct numbers in the
// order they were chosen, so five people give four numbers. A number shared by 张三 and 赵六 stays
// while either of them is selected, and choosing every person one by one turns select-all on.
TEST_F(SendSMSTest, TapSequences) {
    const TapCase cases[] = {
        {"one person", {{"李四", false}}, {"李四"}, false, {kLi}, "短信邀请(1)"},
        {"the person named 全选 is only a person", {{"全选", false}}, {"全选"}, false, {kQuanxuan}, "短信邀请(1)"},
        {"select all", {{"全选", true}}, {"李四", "全选", "Smith Alice", "张三", "赵六"}, true,
         {kLi, kQuanxuan, kAlice, kZhang}, "短信邀请(4)"},
        {"select all twice", {{"全选", true}, {"全选", true}}, {}, false, {}, "短信邀请"},
        {"order of selection", {{"Smith Alice", false}, {"李四", false}}, {"Smith Alice", "李四"}, false, {kAlice, kLi},
         "短信邀请(2)"},
        {"shared number once", {{"张三", false}, {"赵六", false}}, {"张三", "赵六"}, false, {kZhang}, "短信邀请(1)"},
        {"shared number kept for the other", {{"张三", false}, {"赵六", false}, {"张三", false}}, {"赵六"}, false,
         {kZhang}, "短信邀请(1)"},
        {"all one by one turn select-all on",
         {{"李四", false}, {"全选", false}, {"Smith Alice", false}, {"张三", false}, {"赵六", false}},
         {"李四", "全选", "Smith Alice", "张三", "赵六"}, true, {kLi, kQuanxuan, kAlice, kZhang}, "短信邀请(4)"},
        {"select all then drop one", {{"全选", true}, {"Smith Alice", false}}, {"李四", "全选", "张三", "赵六"}, false,
         {kLi, kQuanxuan, kZhang}, "短信邀请(3)"},
    };
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        for (const auto& [name, selectAllRow] : c.taps) ASSERT_TRUE(tapRow(name, selectAllRow));
        for (const auto& node : picker_->personArray()) {
            const bool expected = std::find(c.checkedPeople.begin(), c.checkedPeople.end(), node->personName) !=
                                  c.checkedPeople.end();
            EXPECT_EQ(checked(node->personName), expected) << node->personName;
        }
        EXPECT_EQ(checked("全选", true), c.selectAll);
        EXPECT_EQ(picker_->isSelectAll(), c.selectAll);
        EXPECT_EQ(picker_->selectArray(), c.recipients);
        EXPECT_EQ(picker_->sendButton()->currentTitle(), c.title);
        picker_->actCancel();
        settle();
        EXPECT_FALSE(pickerShown());
    }
}

// greenFrom and greenLength give the match's range within the first hit's number: "0015" in
// 15000150000 starts at index 3 and runs for 4 characters.
struct SearchCase {
    const char* text;
    std::vector<std::string> rows;
    int greenFrom;  // in the first hit's number
    int greenLength;
};

// Matches are searched in first numbers only, so "8888", found only in 李四's second number, gives
// no rows. The section index is empty while searching. Once the text is cleared, the select-all
// row returns and Alice's number is no longer green at index 3.
TEST_F(SendSMSTest, SearchesTheFirstNumberOnly) {
    const SearchCase cases[] = {
        {"0015", {"[S]", "Smith Alice " + kAlice}, 3, 4},
        {"8888", {}, 0, 0},  // only in 李四's second number
        {"138", {"[Z]", "张三 " + kZhang, "赵六 " + kZhang}, 0, 3},
        {"x", {}, 0, 0},
    };
    open();
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.text);
        picker_->tableView()->setContentOffset({0, 0});
        picker_->searchBar()->setText("");
        ASSERT_TRUE(ui_.tap(picker_->searchBar()));
        ASSERT_TRUE(ui_.typeText(c.text));
        EXPECT_TRUE(picker_->isSearch());
        EXPECT_EQ(shownRows(), c.rows);
        EXPECT_TRUE(picker_->tableView()->sectionIndexTitles().empty());
        if (c.rows.empty()) continue;
        SendSMSCell* first = cell({0, 0});
        ASSERT_NE(first, nullptr);
        const AttributedString& text = first->numberLabel()->attributedText();
        TextRange green;
        EXPECT_EQ(text.attributesAtIndex(c.greenFrom, &green).foregroundColor, Color::greenColor());
        EXPECT_EQ(green, (TextRange{c.greenFrom, c.greenLength}));
        if (std::string(c.text) == "0015") ui_.savePng("searching");
    }
    picker_->searchBar()->setText("");
    picker_->textDidChange(*picker_->searchBar(), "");
    EXPECT_FALSE(picker_->isSearch());
    EXPECT_EQ(shownRows().at(1), "全选");
    SendSMSCell* alice = cell(pathOf("Smith Alice"));
    TextRange range;
    EXPECT_NE(alice->numberLabel()->attributedText().attributesAtIndex(3, &range).foregroundColor, Color::greenColor());
}

// A selection made before a search and one made during it are both kept, and recipients stay in
// the order they were chosen.
TEST_F(SendSMSTest, SelectionSurvivesASearch) {
    open();
    ASSERT_TRUE(tapRow("张三"));
    picker_->tableView()->setContentOffset({0, 0});
    ASSERT_TRUE(ui_.tap(picker_->searchBar()));
    ASSERT_TRUE(ui_.typeText("150"));
    ASSERT_TRUE(tapRow("Smith Alice"));
    picker_->searchBar()->setText("");
    picker_->textDidChange(*picker_->searchBar(), "");
    EXPECT_TRUE(checked("张三"));
    EXPECT_TRUE(checked("Smith Alice"));
    EXPECT_EQ(picker_->selectArray(), (std::vector<std::string>{kZhang, kAlice}));
}

// The sent message lists the recipients in the order they were chosen and uses the invitation
// text. The success alert is shown and the picker is dismissed.
TEST_F(SendSMSTest, SentMessageShowsTheBoxAndClosesBoth) {
    open();
    ASSERT_TRUE(tapRow("李四"));
    ASSERT_TRUE(tapRow("张三"));
    ASSERT_TRUE(ui_.tap(picker_->sendButton()));
    settle();
    ui_.savePng("composer");
    ASSERT_TRUE(ui_.tap(ui_.button(platform::MessageComposeViewController::kSendTitle)));
    settle();
    const auto messages = platform::SmsOutbox::shared().messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].recipients, (std::vector<std::string>{kLi, kZhang}));
    EXPECT_EQ(messages[0].body, PublicFunc::getInvitedMessage());
    EXPECT_EQ(messages[0].result, platform::MessageComposeResult::Sent);
    AlertView* box = netphone::test::visibleAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message(), platform::Bundle::main().localizedStringForKey("send_msg_success"));
    EXPECT_FALSE(pickerShown());
}

// With nothing selected, the bar's 发送 button still opens the composer. Cancelling it records a
// Cancelled message with no recipients, shows no alert and closes the picker.
TEST_F(SendSMSTest, CancelledComposerClosesThePickerToo) {
    open();
    ASSERT_TRUE(ui_.tap(ui_.button("发送")));  // the bar's button, nothing selected
    settle();
    ASSERT_TRUE(ui_.tap(ui_.button(platform::MessageComposeViewController::kCancelTitle)));
    settle();
    const auto messages = platform::SmsOutbox::shared().messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].recipients.empty());
    EXPECT_EQ(messages[0].result, platform::MessageComposeResult::Cancelled);
    EXPECT_EQ(netphone::test::visibleAlert(), nullptr);
    EXPECT_FALSE(pickerShown());
}

// When the device cannot send texts, the alert is shown, the picker stays presented and nothing is
// presented over it.
TEST_F(SendSMSTest, DeviceWithoutSmsShowsTheBoxAndStays) {
    platform::SmsOutbox::shared().setCanSendText(false);
    open();
    ASSERT_TRUE(tapRow("李四"));
    ASSERT_TRUE(ui_.tap(picker_->sendButton()));
    settle();
    AlertView* box = netphone::test::visibleAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message(), platform::Bundle::main().localizedStringForKey("device_cannot_sendmsg"));
    EXPECT_TRUE(pickerShown());
    EXPECT_EQ(root_->presentedViewController()->presentedViewController(), nullptr);
}

// The picker is built after the store is reset and before it is initialised. It still lists the
// five people, so it reads the store when it loads rather than when it is built.
TEST_F(SendSMSTest, PickerMadeBeforeTheStoreHadABookTakesItAtLoad) {
    ContactDataCollection::resetShare();
    root_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    Window& window = ui_.makeWindow();
    window.setRootViewController(root_);
    window.makeKeyAndVisible();
    auto picker = std::make_shared<SendSMSViewController>();
    ContactDataCollection::init();
    root_->topViewController()->presentViewController(std::make_shared<NavigationController>(picker), false);
    ui_.drain();
    EXPECT_EQ(picker->personArray().size(), 5u);
}

}  // namespace
