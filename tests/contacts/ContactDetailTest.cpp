// The contact detail through the window: numbers with labels and locations, the invitation
// by SMS for no, one and several numbers, editing a number and deleting the contact (the
// address book file, the store's rebuild, what list and detail show), the in-call style, and
// the call-record rows.
#include "tests/contacts/ContactsScreenFixture.h"

#include "contacts/ContactCallRecordCells.h"
#include "screens/ContactDetailCell.h"

#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "platform/ui/ImageView.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/kits/sms/MessageComposeViewController.h"
#include "platform/kits/sms/SmsOutbox.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace netphone::test {
namespace {

using namespace platform::ui;

// Reads the text from the main bundle, so the test follows whatever localisation is installed
// instead of a fixed string.
std::string localizedText(const char* key) { return platform::Bundle::main().localizedStringForKey(key); }

// Every test starts from the seeded address book, with the store built and the contact list on
// screen.
class ContactDetailTest : public ContactsScreenTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(seed());
        buildStore();
        showList();
    }

    // Collects one entry per row of section 0. An entry is null when the cell is not a
    // ContactDetailCell, which is why callers assert before using it.
    std::vector<ContactDetailCell*> phoneRows(ContactDetailViewController& detail) {
        std::vector<ContactDetailCell*> rows;
        TableView& table = *detail.detailTableView();
        for (int r = 0; r < table.numberOfRowsInSection(0); ++r)
            rows.push_back(dynamic_cast<ContactDetailCell*>(table.cellForRowAtIndexPath({0, r})));
        return rows;
    }

    // Taps the invitation button and, with a sheet, the button at the index.
    void invite(std::optional<int> sheetButton = std::nullopt) {
        ASSERT_TRUE(ui_.tap(ui_.named("detail.invite")));
        settle();
        if (!sheetButton) return;
        auto* sheet = ui_.findType<ActionSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), "请选择号码");
        ASSERT_TRUE(ui_.tap(ui_.button(sheet->buttonTitleAtIndex(*sheetButton))));
        settle();
    }

    // Counts short plays of the sent-message sound across the whole test. A cancelled composer
    // leaves the count unchanged.
    int sentSounds() {
        int count = 0;
        for (const auto& e : env_->sounds().events())
            if (e.action == platform::RecordingSoundPlayer::Action::PlayShort && e.file.filename() == "SentMessageOK.caf")
                ++count;
        return count;
    }
};

TEST_F(ContactDetailTest, ThreeNumbersWithTheirLabelsNormalisedNumbersAndLocations) {
    auto detail = openDetail("李");
    EXPECT_EQ(detail->title(), "联系人详情");
    EXPECT_EQ(detail->nameLable()->text(), "李四");
    const auto rows = phoneRows(*detail);
    ASSERT_EQ(rows.size(), 3u);
    const char* labels[] = {"移动电话", "住宅", "工作"};
    const char* numbers[] = {"13900139000", "02188886666", "075512345678"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(rows[i], nullptr);
        EXPECT_EQ(rows[i]->phoneTypeLabel()->text(), labels[i]);
        EXPECT_EQ(rows[i]->numberLabel()->text(), numbers[i]);
        EXPECT_FALSE(rows[i]->locationLabel()->text().empty()) << numbers[i];
        // Each of the three numbers carries netType 1.
        EXPECT_EQ(rows[i]->netType(), 1);
    }
    // With no photo the head shows the default image.
    EXPECT_EQ(detail->headImageView()->image().name(), "contact_default_head.png");
    EXPECT_NE(ui_.findButton(ContactDetailViewController::kDeleteTitle), nullptr);
    ui_.savePng();
}

// A number without its country prefix belongs to the account's country: for a China account
// the city, for an account of another country that country (the number is dialled so too);
// a number with a prefix is placed by the prefix whatever the account, a Chinese place then in
// the form for accounts outside China.
// The detail stays in the contacts tab, whose bar of tab buttons covers the bottom 49 points
// of the screen: the invitation button stands whole above it, white with rounded corners.
TEST_F(ContactDetailTest, TheInvitationButtonStandsAboveTheTabBar) {
    auto detail = openDetail("李");
    auto* invite = dynamic_cast<Button*>(ui_.named("detail.invite"));
    ASSERT_NE(invite, nullptr);
    // Converting to nullptr gives window coordinates. The bottom edge must stay at or above 480 −
    // 49 = 431, the top of the tab bar.
    const Rect onScreen = invite->convertRect(invite->bounds(), nullptr);
    EXPECT_LE(onScreen.maxY(), 480 - 49) << "the tab bar would cover the button";
    // The top must be at 154 (64 + 90) or lower, which the test takes as the bottom of the head
    // area.
    EXPECT_GE(onScreen.y(), 64 + 90) << "below the head area";
    EXPECT_EQ(invite->frame().size, (Size{300, 44}));
    EXPECT_EQ(invite->cornerRadius(), 10);
    EXPECT_EQ(invite->currentTitle(), "快邀请Ta使用Tuvo吧");
    const Rect table = detail->detailTableView()->frame();
    // The table's frame must end where the button begins or earlier, so no row sits under the
    // button.
    EXPECT_LE(table.maxY(), invite->frame().y());
}

TEST_F(ContactDetailTest, LocationsFollowTheAccountsCountryUnlessTheNumberCarriesItsOwn) {
    struct Case {
        const char* code;
        const char* country;
        const char* family;
        std::vector<std::string> numbers;
        std::vector<std::string> locations;
    };
    // Rows pair each account country with the displayed number and location. Under +86, Smith's
    // number shows as 15000150000 with 上海. Under +1 it shows with its prefix, +8615000150000, and
    // the location in the outside-China form 中国(上海). Unprefixed numbers under +1 or +44 show only
    // the account's country.
    const Case cases[] = {
        {"+86", "中国", "张", {"13800138000"}, {"北京"}},
        {"+86", "中国", "李", {"13900139000", "02188886666", "075512345678"}, {"上海", "上海", "广东 深圳"}},
        {"+86", "中国", "Smith", {"15000150000"}, {"上海"}},
        {"+1", "美国", "张", {"13800138000"}, {"美国"}},
        {"+1", "美国", "李", {"13900139000", "02188886666", "075512345678"}, {"美国", "美国", "美国"}},
        {"+1", "美国", "Smith", {"+8615000150000"}, {"中国(上海)"}},
        {"+44", "英国", "张", {"13800138000"}, {"英国"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.family);
        PublicFunc::SetAccountCountryCodeAndName(std::string(c.code), std::string(c.country));
        auto detail = openDetail(c.family);
        const auto rows = phoneRows(*detail);
        ASSERT_EQ(rows.size(), c.numbers.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_NE(rows[i], nullptr);
            EXPECT_EQ(rows[i]->numberLabel()->text(), c.numbers[i]);
            EXPECT_EQ(rows[i]->locationLabel()->text(), c.locations[i]) << c.numbers[i];
        }
        // The detail is popped without animation and the screen settled, so the next case opens
        // its detail from the list again.
        navigation_->popToRootViewController(false);
        settle();
    }
}

TEST_F(ContactDetailTest, APhotoBecomesTheHeadImage) {
    auto detail = openDetail("赵");
    // An empty name with a non-null 120×120 image shows that the picture comes from the contact's
    // photo, not a named asset.
    EXPECT_EQ(detail->headImageView()->image().name(), "");
    EXPECT_FALSE(detail->headImageView()->image().isNull());
    EXPECT_EQ(detail->headImageView()->image().size(), (Size{120, 120}));
    ui_.savePng();
}

TEST_F(ContactDetailTest, InvitationToNoneOneOrAChosenNumber) {
    struct Case {
        const char* family;
        std::optional<int> sheetButton;
        std::vector<std::string> recipients;
    };
    // 王 has no number, so the composer opens with no recipients. 张 has one, so no sheet appears. 李
    // has three, and sheet index 1 picks the second, 02188886666.
    const Case cases[] = {
        {"王", std::nullopt, {}},
        {"张", std::nullopt, {"13800138000"}},
        {"李", 1, {"02188886666"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        // The outbox and analytics are reset for each case, so every case expects exactly one
        // message and one event.
        platform::SmsOutbox::reset();
        platform::AnalyticsKit::reset();
        openDetail(c.family);
        invite(c.sheetButton);
        auto* composer = ui_.findNamed("sms.recipients");
        ASSERT_NE(composer, nullptr);
        if (c.sheetButton) ui_.savePng("composer");
        ASSERT_TRUE(ui_.tap(ui_.button(platform::MessageComposeViewController::kCancelTitle)));
        settle();
        const auto messages = platform::SmsOutbox::shared().messages();
        // Cancelling still records the composed message in the outbox; only its result differs.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].recipients, c.recipients);
        EXPECT_EQ(messages[0].body, PublicFunc::getInvitedMessage());
        EXPECT_EQ(platform::AnalyticsKit::shared().events(), std::vector<std::string>{"ClickYQHYOnTongXunLuXQ"});
        EXPECT_EQ(ui_.findNamed("sms.recipients"), nullptr);
        navigation_->popToRootViewController(false);
        ui_.drain();
    }
}

TEST_F(ContactDetailTest, CancellingTheNumberSheetSendsNothing) {
    openDetail("李");
    // With three numbers, index 3 is the button after them.
    invite(3);  // "取消"
    EXPECT_EQ(ui_.findNamed("sms.recipients"), nullptr);
    EXPECT_TRUE(platform::SmsOutbox::shared().messages().empty());
}

TEST_F(ContactDetailTest, ASentInvitationPlaysTheSoundOnceACancelledOneNone) {
    openDetail("张");
    invite();
    ASSERT_TRUE(ui_.tap(ui_.button(platform::MessageComposeViewController::kSendTitle)));
    settle();
    // The first message is sent and plays the sound once. The later cancelled one adds no sound,
    // but the outbox keeps both messages in order.
    EXPECT_EQ(sentSounds(), 1);
    EXPECT_EQ(ui_.findNamed("sms.recipients"), nullptr);
    invite();
    ASSERT_TRUE(ui_.tap(ui_.button(platform::MessageComposeViewController::kCancelTitle)));
    settle();
    EXPECT_EQ(sentSounds(), 1);
    ASSERT_EQ(platform::SmsOutbox::shared().messages().size(), 2u);
    EXPECT_EQ(platform::SmsOutbox::shared().messages()[0].result, platform::MessageComposeResult::Sent);
}

TEST_F(ContactDetailTest, ADeviceWithoutSmsShowsTheBox) {
    platform::SmsOutbox::shared().setCanSendText(false);
    openDetail("张");
    invite();
    AlertView* box = AlertView::visibleAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message(), localizedText("device_cannot_sendmsg"));
    // Tag 1 marks the box shown when the device cannot send text. No composer opens in that case.
    EXPECT_EQ(box->tag(), 1);
    EXPECT_EQ(ui_.findNamed("sms.recipients"), nullptr);
    ui_.savePng();
}

TEST_F(ContactDetailTest, EditingANumberRebuildsTheStoreOnceAndTheDetailShowsIt) {
    int rebuilds = 0;
    // Counts store rebuilds through the reload notification for the lifetime of this scope.
    platform::ScopedObserver counter(platform::NotificationCenter::defaultCenter(),
                                     ContactDataCollection::kReloadNotification,
                                     [&](const std::string&, const platform::Value&) { ++rebuilds; });
    auto detail = openDetail("张");
    ASSERT_TRUE(ui_.tap(ui_.button("编辑")));
    settle();
    ASSERT_NE(detail->picker(), nullptr);
    ASSERT_TRUE(detail->picker()->isEditing());
    ui_.savePng("person_view");
    auto* field = static_cast<TextField*>(ui_.named("person.phone.0"));
    ASSERT_TRUE(ui_.tap(field));
    // The field is emptied first, so the typed digits replace the old number instead of being
    // appended to it.
    field->setText({});
    ASSERT_TRUE(ui_.typeText("13811112222"));
    ASSERT_TRUE(ui_.tap(ui_.button("完成")));
    ASSERT_TRUE(waitFor([&] { return rebuilds >= 1; }));
    // The wait of about 300 ms with a condition that never holds gives any second rebuild time to
    // arrive, so the count of exactly 1 means no duplicate rebuild.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(rebuilds, 1);
    // A fresh address book re-reads the saved data, showing that the edit reached the stored
    // record and not only the screen.
    auto book = platform::AddressBook::create();
    EXPECT_EQ(book->personWithId(recordIdOf("张"))->phones.at(0).value, "13811112222");
    navigation_->popViewController(true);
    settle();
    const auto rows = phoneRows(*detail);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->numberLabel()->text(), "13811112222");
    // The rebuilt store maps the new number to the contact's name.
    EXPECT_EQ(ContactDataCollection::share()->GetContactName("13811112222"), "张三");
}

// A Latin name, given Alice and family Smith, reads family first on every screen: the detail,
// the edit view and the view after "完成".
TEST_F(ContactDetailTest, TheEditViewNamesALatinNameAsTheOtherScreensDo) {
    auto detail = openDetail("Smith");
    EXPECT_EQ(detail->nameLable()->text(), "Smith Alice");
    ASSERT_TRUE(ui_.tap(ui_.button("编辑")));
    settle();
    ASSERT_NE(detail->picker(), nullptr);
    // The edit view's name label must read family name first, as the detail does.
    EXPECT_EQ(dynamic_cast<Label*>(ui_.named("person.name"))->text(), "Smith Alice");
    ui_.savePng("editing");
    ASSERT_TRUE(ui_.tap(ui_.button("完成")));
    settle();
    ASSERT_FALSE(detail->picker()->isEditing());
    EXPECT_EQ(dynamic_cast<Label*>(ui_.named("person.name"))->text(), "Smith Alice");
    ui_.savePng("done");
}

TEST_F(ContactDetailTest, TheEditViewListsOnlyThePhoneNumbers) {
    auto detail = openDetail("王");
    ASSERT_TRUE(ui_.tap(ui_.button("编辑")));
    settle();
    ASSERT_NE(detail->picker(), nullptr);
    ASSERT_TRUE(detail->picker()->isEditing());
    EXPECT_EQ(ui_.findLabel("wangwu@example.com"), nullptr) << "the e-mail is not offered for editing";
    // Every line edit on screen is checked as well, so the e-mail is not hidden in an unlabelled
    // field either.
    for (const QLineEdit* edit : ui_.screenWidget().findChildren<QLineEdit*>())
        EXPECT_NE(edit->text(), QStringLiteral("wangwu@example.com"));
}

TEST_F(ContactDetailTest, ANumberWithoutALabelIsShownWithItsLocation) {
    PublicFunc::SetAccountCountryCodeAndName(std::string("+86"), std::string("中国"));
    int rebuilds = 0;
    platform::ScopedObserver counter(platform::NotificationCenter::defaultCenter(),
                                     ContactDataCollection::kReloadNotification,
                                     [&](const std::string&, const platform::Value&) { ++rebuilds; });
    auto book = platform::AddressBook::create();
    // The label of 张's only number is cleared and saved through the address book. The test waits
    // for the rebuild so the detail below reads the rebuilt store.
    book->personWithId(recordIdOf("张"))->phones.at(0).label.clear();
    ASSERT_TRUE(book->save());
    ASSERT_TRUE(waitFor([&] { return rebuilds >= 1; }));
    auto detail = openDetail("张");
    const auto rows = phoneRows(*detail);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_NE(rows[0], nullptr);
    EXPECT_EQ(rows[0]->phoneTypeLabel()->text(), "");
    EXPECT_EQ(rows[0]->numberLabel()->text(), "13800138000");
    // The location still comes from the +86 account set above.
    EXPECT_EQ(rows[0]->locationLabel()->text(), "北京");
}

TEST_F(ContactDetailTest, DeletingTheContactRemovesItFromFileStoreAndList) {
    int rebuilds = 0;
    platform::ScopedObserver counter(platform::NotificationCenter::defaultCenter(),
                                     ContactDataCollection::kReloadNotification,
                                     [&](const std::string&, const platform::Value&) { ++rebuilds; });
    const int id = recordIdOf("赵");
    openDetail("赵");
    // The first tap on the delete title opens the sheet tagged as the delete sheet. The second tap
    // on the same title reaches the sheet's button.
    ASSERT_TRUE(ui_.tap(ui_.button(ContactDetailViewController::kDeleteTitle)));
    settle();
    auto* sheet = ui_.findType<ActionSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), ContactDetailViewController::kTagDeleteSheet);
    ui_.savePng("sheet");
    ASSERT_TRUE(ui_.tap(ui_.button(ContactDetailViewController::kDeleteTitle)));  // the sheet is in front
    settle();
    // After deletion the navigation returns to the list.
    EXPECT_EQ(navigation_->topViewController(), list_.get());
    EXPECT_EQ(platform::AddressBook::create()->personWithId(id), nullptr);
    ASSERT_TRUE(waitFor([&] { return rebuilds >= 1; }));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(rebuilds, 1);
    const auto it = list_->nma().find("Z");
    ASSERT_NE(it, list_->nma().end());
    // The "Z" section keeps only 张三 once 赵 is gone, and the total drops to 5.
    EXPECT_EQ(it->second, std::vector<std::string>{"张三"});
    EXPECT_EQ(list_->numberOfPeopleLabel()->text(), "5个联系人");
}

TEST_F(ContactDetailTest, TheInCallStyleOffersNoInvitationAndNoDeletion) {
    // Style 1 is the in-call style. It has no delete button, and the invitation button opens no
    // sheet and no composer and records no event.
    auto detail = openDetail("李", 1);
    EXPECT_EQ(ui_.findButton(ContactDetailViewController::kDeleteTitle), nullptr);
    ASSERT_TRUE(ui_.tap(ui_.named("detail.invite")));
    settle();
    EXPECT_EQ(ui_.findType<ActionSheet>(), nullptr);
    EXPECT_EQ(ui_.findNamed("sms.recipients"), nullptr);
    EXPECT_TRUE(platform::AnalyticsKit::shared().events().empty());
}

TEST_F(ContactDetailTest, CallRecordRowsOfANumberWithoutContact) {
    struct Case {
        const char* name;
        int type;
        const char* callTime;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"direct_hour", 4, "01:05:30", "本次通话为您节省", "11.22 元"},
        {"direct_seconds", 4, "00:45", "本次通话为您节省", "0.17 元"},
        {"call_back", 3, "02:00", "本次通话是回拨方式", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a call-record row for a number with no contact: calltype, telephone, attribution,
        // create_at, rowid and calltime as the detail reads them.
        platform::Value::Dictionary row{{"calltype", platform::Value(static_cast<std::int64_t>(c.type))},
                                        {"telephone", platform::Value("075512345678")},
                                        {"attribution", platform::Value("广东深圳")},
                                        {"create_at", platform::Value("2026-12-12 09:05:00")},
                                        {"rowid", platform::Value("7")},
                                        {"calltime", platform::Value(c.callTime)}};
        // Record id -9999 together with view type 2 opens the call-record form of the detail. The
        // title and name come from the record's telephone, and the day label below comes from the
        // month and day of create_at.
        auto detail = std::make_shared<ContactDetailViewController>(-9999, platform::Value(row), 0, contactScreens_);
        detail->setViewType(2);
        navigation_->pushViewController(detail, true);
        settle();
        EXPECT_EQ(detail->title(), "通话记录详情");
        EXPECT_EQ(detail->nameLable()->text(), "075512345678");
        // The call-record form has four sections.
        EXPECT_EQ(detail->detailTableView()->numberOfSections(), 4);
        EXPECT_NE(ui_.findLabel(c.left), nullptr);
        // The call-back case has no right-hand text, so only the left one is checked.
        if (c.right) {
            EXPECT_NE(ui_.findLabel(c.right), nullptr);
        }
        EXPECT_NE(ui_.findLabel("12月12日"), nullptr);
        ui_.savePng(c.name);
        navigation_->popToRootViewController(false);
        ui_.drain();
    }
}

// These helpers work without any screen. For type 2, "03:00" gives "3分0秒", and 3 × 0.29 = 0.87 元.
// "01:05:30" shows as 1小时6分 with no seconds. Types 3 and 6 have an empty duration and their own
// wording. An empty talk time gives the savings line at 0 元, even for type 3. Type 1 always saves
// 0 元.
TEST(CallRecordTextsTest, TalkTimeAndCostByTypeAndTime) {
    struct Row {
        const char* name;
        int type;
        const char* callTime;
        const char* duration;
        const char* left;
        const char* right;
    };
    const Row rows[] = {
        {"direct over an hour", 4, "01:05:30", "1小时6分", "本次通话为您节省", "11.22 元"},
        {"direct under a minute", 4, "00:45", "45秒", "本次通话为您节省", "0.17 元"},
        {"type 2 at 0.29", 2, "03:00", "3分0秒", "本次通话为您节省", "0.87 元"},
        {"call-back", 3, "05:00", "", "本次通话是回拨方式", ""},
        {"telephone call", 6, "05:00", "", "手机拨打方式费用由运营商收取", ""},
        {"never connected", 4, "00:00", "0秒", "本次通话为您节省", "0 元"},
        {"no talk time stored", 3, "", "", "本次通话为您节省", "0 元"},
        {"another type saves nothing", 1, "02:00", "2分0秒", "本次通话为您节省", "0 元"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(callRecordDurationText(row.type, row.callTime), row.duration);
        // The cost line has a left and a right part, each compared separately; an empty right part
        // means no amount is shown.
        const CallRecordCostLine line = callRecordCostLine(row.type, row.callTime);
        EXPECT_EQ(line.left, row.left);
        EXPECT_EQ(line.right, row.right);
    }
}

}  // namespace
}  // namespace netphone::test
