// Calls from the contacts screens against the local operator's SIP server: a tap on a number
// of the detail sends an INVITE for that normalised number and opens the in-call screen; in
// the in-call style nothing is called; a number chosen in a sheet is called by the button's
// index, whatever its label holds.
#include "tests/contacts/ContactsScreenFixture.h"

#include "screens/ContactDetailCell.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/vaso_md5.h"
#include "dial/call/CallingView.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "tests/e2e/PhoneCallHarness.h"
#include "tests/support/FakeAddressBook.h"

#include <gtest/gtest.h>

#include <thread>

namespace netphone::test {
namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

e2e::HarnessOptions operatorAccount() {
    e2e::HarnessOptions options;
    options.answerPayload = 18;
    options.user = CallScreenEnvironment::kAccount;
    options.password = vaso_md5::shareUtility().md5(CallScreenEnvironment::kPassword);
    return options;
}

class ContactCallTest : public ContactsScreenTest {
protected:
    void SetUp() override {
        ASSERT_EQ(harness_.start(), "");
        // The harness's sandbox took over from the fixture's: the account goes into it. The
        // fixture's environment ends first: ending after the new one began, it would take the
        // shared stand-ins it installed (the network among them) from under the new one, and
        // the calls would be decided on the host's own network.
        env_.reset();
        env_ = std::make_unique<CallScreenEnvironment>();
        CommonFunc::SetLocalDataString("127.0.0.1", "voip");
        CommonFunc::SetLocalDataString(std::to_string(harness_.server().port()), "voipPort");
        CommonFunc::SetLocalDataString("1", "callType");
    }
    void TearDown() override {
        if (auto* calling = ui_.findType<CallingView>()) {
            (void)ui_.tap(ui_.named("calling.end"));
            ui_.advance(1500ms);
        }
    }

    // Runs the loops, moving the clock in small steps, until the condition holds.
    bool pump(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s) {
        return ui_.pumpUntil(condition, 50ms, timeout);
    }
    std::vector<std::string> inviteUris() {
        std::vector<std::string> uris;
        // The request line: "INVITE <uri> SIP/2.0".
        for (const auto& request : harness_.server().requests("INVITE"))
            uris.push_back(request.text.substr(0, request.text.find("\r\n")));
        return uris;
    }
    // The harness's sandbox put the main run loop on the real clock: slides take real time.
    std::shared_ptr<ContactDetailViewController> openDetailNow(const std::string& family,
                                                               int style = 0) {
        auto detail = openDetail(family, style);
        waitFor([] { return false; }, 600);
        return detail;
    }
    void settleNow() {
        waitFor([] { return false; }, 600);
    }
    ContactDetailCell* phoneRow(ContactDetailViewController& detail, int row) {
        return dynamic_cast<ContactDetailCell*>(
            detail.detailTableView()->cellForRowAtIndexPath({0, row}));
    }

    e2e::PhoneCallHarness harness_{operatorAccount()};
};

TEST_F(ContactCallTest, ATapOnANumberCallsItsNormalisedForm) {
    ASSERT_TRUE(seed());
    buildStore();
    showList();
    auto detail = openDetailNow("李");
    ContactDetailCell* row = phoneRow(*detail, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->numberLabel()->text(), "13900139000");
    ASSERT_TRUE(ui_.tap(row));
    EXPECT_EQ(platform::AnalyticsKit::shared().events(),
              std::vector<std::string>{"ClickCallOnTongXunLuXQ"});
    ASSERT_NE(ui_.findType<CallingView>(), nullptr);
    ASSERT_TRUE(pump([&] { return !inviteUris().empty(); }));
    EXPECT_NE(inviteUris().front().find("13900139000"), std::string::npos) << inviteUris().front();
    ui_.savePng("calling");
}

TEST_F(ContactCallTest, TheInCallStylePlacesNoCall) {
    ASSERT_TRUE(seed());
    buildStore();
    showList(1);
    auto detail = openDetailNow("李", 1);
    ASSERT_TRUE(ui_.tap(phoneRow(*detail, 0)));
    ASSERT_TRUE(ui_.tap(ui_.named("detail.invite")));
    list_->startToConnect("13900139000", "李四", 3, recordIdOf("李"));
    detail->selectPhonesSheetView(ContactDetailViewController::kTagCallSheet);
    settleNow();
    if (ui_.findType<ActionSheet>()) ASSERT_TRUE(ui_.tap(ui_.button("住宅  02188886666")));
    settleNow();
    pump([] { return false; }, 1s);
    EXPECT_EQ(ui_.findType<CallingView>(), nullptr);
    EXPECT_TRUE(harness_.server().requests("INVITE").empty());
    EXPECT_TRUE(harness_.server().requests("REGISTER").empty());
}

TEST_F(ContactCallTest, ALabelWithTwoSpacesStillCallsTheChosenNumber) {
    FakeAddressBook writer;
    platform::Person person = FakeAddressBook::person("九", "吴");
    person.phones = {{platform::AddressBookLabels::kMobile, "13600136000"},
                     {"a  b", "13500135000"}};
    writer.add(person);
    buildStore();
    showList();
    auto detail = openDetailNow("吴");
    detail->selectPhonesSheetView(ContactDetailViewController::kTagCallSheet);
    settleNow();
    auto* sheet = ui_.findType<ActionSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "a  b  13500135000");
    ui_.savePng("sheet");
    ASSERT_TRUE(ui_.tap(ui_.button("a  b  13500135000")));
    ASSERT_TRUE(pump([&] { return !inviteUris().empty(); }));
    EXPECT_NE(inviteUris().front().find("13500135000"), std::string::npos) << inviteUris().front();
}

// A number saved without a label has a row of its own; the labelled row beside it still calls
// its own number.
TEST_F(ContactCallTest, TheLabelledRowBesideAnUnlabelledNumberCallsItsOwnNumber) {
    FakeAddressBook writer;
    platform::Person person = FakeAddressBook::person("十", "郑");
    person.phones = {{"", "13700137000"}, {platform::AddressBookLabels::kMobile, "13600136000"}};
    writer.add(person);
    buildStore();
    showList();
    auto detail = openDetailNow("郑");
    ContactDetailCell* unlabelled = phoneRow(*detail, 0);
    ContactDetailCell* labelled = phoneRow(*detail, 1);
    ASSERT_NE(unlabelled, nullptr);
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(unlabelled->numberLabel()->text(), "13700137000");
    EXPECT_EQ(labelled->numberLabel()->text(), "13600136000");
    ASSERT_TRUE(ui_.tap(labelled));
    ASSERT_TRUE(pump([&] { return !inviteUris().empty(); }));
    EXPECT_NE(inviteUris().front().find("13600136000"), std::string::npos) << inviteUris().front();
}

}  // namespace
}  // namespace netphone::test
