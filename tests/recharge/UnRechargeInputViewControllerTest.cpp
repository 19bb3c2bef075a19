// The recharge-card entry driven through the window against the local operator: the fields
// regroup in fours as the user types, the captions count by card kind, an empty field stops the
// order before it is sent, an accepted card sends the typed card in a well-formed order and
// counts its value, two 50-yuan cards pay a 100-yuan package, and a refused card or a stopped
// server keeps what was typed. No card value reaches the log.
#include "recharge/UnRechargeInputViewController.h"
#include "recharge/RechargeCardKinds.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/more/MoreScreenFixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using netphone::test::MoreScreenFixture;
using operator_sim::HttpServerReply;

// Exact route of the charge order; charges() keeps only recorded requests whose route equals this,
// so requests the screen sends to other routes are not counted.
constexpr char kUnRechargeInputViewControllerTestChargeRoute[] = "/common_interface/order/charge";

// Builds the selection the pay-type screen hands over. payCode picks the card kind (8, 10, 12 and
// 5 here), goodsType and price feed the caption and the amount owed, and quantity defaults to "1".
// The goods ID and description are fixed, so every test shows the same package text in tipsInfo.
MoneyInfoNode selection(const std::string& payCode, const std::string& goodsType, const std::string& price,
                        const std::string& quantity = "1") {
    MoneyInfoNode node;
    node.setPayCodeStr(payCode);
    node.setGoodTypesStr(goodsType);
    node.setMoneyStr(price);
    node.setMoneyBuyNumber(quantity);
    node.setGoodIDStr("2");
    node.setMoneyDescriptStr("充100元送50元");
    return node;
}

class CardEntryTest : public MoreScreenFixture {
protected:
    // The account and password are stored locally before the screen exists; the account later
    // comes back as the order's "account". The level is Debug and every line goes to log_, so the
    // no-card-value check also covers debug lines. AlertViewPresenter makes the empty-field
    // messages AlertView instances that visibleAlert() can read.
    void SetUp() override {
        CommonFunc::SetLocalDataString("10001", "zqid");
        CommonFunc::SetLocalDataString("123456", "zqpsw");
        platform::Logger::shared().setLevel(platform::LogLevel::Debug);
        platform::Logger::shared().setSink([this](platform::LogLevel, const std::string& line) { log_ += line + "\n"; });
        platform::AlertPresenter::setShared(std::make_shared<AlertViewPresenter>());
        showShell();
        screen_ = std::make_shared<UnRechargeInputViewController>();
    }
    // The log sink captures this, so it is removed here before the fixture dies. The shared
    // presenter and the log level are reset so later tests start from the defaults.
    void TearDown() override {
        platform::AlertPresenter::setShared(nullptr);
        platform::Logger::shared().setSink(nullptr);
        platform::Logger::shared().setLevel(platform::LogLevel::Info);
    }

    // The selection is set before the push, so the screen is shown with the chosen kind's title,
    // captions and lengths.
    void open(const MoneyInfoNode& chosen) {
        screen_->setContentInfo(chosen);
        push(screen_);
    }

    // An ASSERT inside a helper returns only from the helper. A failed tap or typing stops this
    // call, but the test goes on and fails at its next check.
    void typeInto(TextField* field, const std::string& text) {
        ASSERT_TRUE(ui_.tap(field));
        ASSERT_TRUE(ui_.typeText(text));
    }
    // Backspace goes to whichever widget has focus, so a field must have been tapped first.
    // drain() runs the edit and the regrouping it triggers.
    void deleteBack() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        ui_.drain();
    }
    // The whole text arrives in one edit, as a paste does.
    void paste(const std::string& text) {
        // A commit string inserts all characters in one edit, so the field regroups once for the
        // whole text, not once for each key.
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromStdString(text));
        QApplication::sendEvent(QApplication::focusWidget(), &commit);
        ui_.drain();
    }

    std::vector<operator_sim::RecordedRequest> charges() const {
        std::vector<operator_sim::RecordedRequest> out;
        for (const auto& request : server_.requests()) {
            if (request.route == kUnRechargeInputViewControllerTestChargeRoute) out.push_back(request);
        }
        return out;
    }

    // Confirms and waits for the answer to be shown.
    void confirmAndWait() {
        // Records the count of charges first, so a new order is seen even after earlier ones. The
        // screen is confirmed through RequestNetStart, not a tap. The helper returns once the
        // spinner has gone or has turned into the answer, so overlayText() then reads the answer.
        // The caller's advance(2500ms) lets that answer go away.
        const std::size_t before = charges().size();
        ASSERT_TRUE(screen_->confirmItem()->enabled());
        screen_->RequestNetStart();
        ASSERT_TRUE(waitFor([&] { return charges().size() > before; }));
        ASSERT_TRUE(waitFor([&] {
            ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation().view());
            return !overlay || overlay->mode() != ProgressOverlayMode::Indeterminate;
        }));
    }
    void typeCard(const std::string& number, const std::string& password) {
        // An empty number skips the number field, which is hidden for kind 5.
        if (!number.empty()) typeInto(screen_->iTextRechargeCardNo(), number);
        typeInto(screen_->iTextRechargeCardPwd(), password);
    }
    std::string overlayText() {
        ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation().view());
        // Empty when no overlay is shown, so a comparison with an expected text simply fails.
        return overlay ? overlay->text() : std::string();
    }

    std::shared_ptr<UnRechargeInputViewController> screen_;
    std::string log_;
};

// Kind 10 gives the number field a length of 15. The caption counts digits without blanks against
// that length. For example, "12345" shows as "1234 5" with the caption 5/15.
TEST_F(CardEntryTest, TypingRegroupsInFoursAndCountsTheCaption) {
    open(selection("10", "2", "100"));
    TextField* number = screen_->iTextRechargeCardNo();
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* text;
        const char* caption;
    };
    // The steps run in order, each on the text the one before left. Deleting the fifth digit
    // leaves the trailing blank "1234 " at 4/15; the next Backspace removes only the blank. Blanks
    // the user types are dropped and the digits regrouped, so " 5 6" gives "1234 56". The paste
    // starts from an empty field and is expected to give "1234 56789".
    const Step steps[] = {
        {"1 digit", [&] { typeInto(number, "1"); }, "1", "充值卡序列号:1/15"},
        {"3 digits", [&] { ASSERT_TRUE(ui_.typeText("23")); }, "123", "充值卡序列号:3/15"},
        {"4 digits", [&] { ASSERT_TRUE(ui_.typeText("4")); }, "1234", "充值卡序列号:4/15"},
        {"5 digits", [&] { ASSERT_TRUE(ui_.typeText("5")); }, "1234 5", "充值卡序列号:5/15"},
        {"delete the fifth", [&] { deleteBack(); }, "1234 ", "充值卡序列号:4/15"},
        {"delete the blank", [&] { deleteBack(); }, "1234", "充值卡序列号:4/15"},
        {"blanks typed by the user", [&] { ASSERT_TRUE(ui_.typeText(" 5 6")); }, "1234 56", "充值卡序列号:6/15"},
        {"paste of nine digits", [&] { number->setText(""); paste("123456789"); }, "1234 56789",
         "充值卡序列号:9/15"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(number->text(), step.text);
        EXPECT_EQ(screen_->iTipsCardNo()->text(), step.caption);
    }
    // Confirm is enabled only once both fields hold text. The password field groups in fours too
    // and counts against 19.
    EXPECT_FALSE(screen_->confirmItem()->enabled()) << "no password yet";
    typeInto(screen_->iTextRechargeCardPwd(), "12345");
    EXPECT_EQ(screen_->iTextRechargeCardPwd()->text(), "1234 5");
    EXPECT_EQ(screen_->iTipsCardPwd()->text(), "充值卡密码:5/19");
    EXPECT_TRUE(screen_->confirmItem()->enabled());
    EXPECT_FALSE(screen_->iTextRechargeCardPwd()->secureTextEntry())
        << "the password is checked against the printed card, group by group";
    ui_.savePng("typed");
}

TEST_F(CardEntryTest, EachKindHasItsTitleCaptionsAndDescription) {
    struct Row {
        const char* code;
        const char* title;
        const char* numberCaption;
        const char* passwordCaption;
        bool numberShown;
    };
    // Kinds 8 and 5 show bare captions with no count, while 10 and 12 show 0 against their
    // lengths. Kind 5 hides the number field and fills it with "1".
    const Row rows[] = {
        {"8", "移动卡充值", "充值卡序列号:", "充值卡密码:", true},
        {"10", "联通卡充值", "充值卡序列号:0/15", "充值卡密码:0/19", true},
        {"12", "电信卡充值", "充值卡序列号:0/19", "充值卡密码:0/18", true},
        {"5", "Tuvo卡充值", "充值卡序列号:", "充值卡密码:", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // A fresh screen for each row, so no text or kind carries over. The pop without animation,
        // then drain(), clears the stack before the next push.
        screen_ = std::make_shared<UnRechargeInputViewController>();
        open(selection(row.code, "2", "100"));
        EXPECT_EQ(screen_->title(), row.title);
        EXPECT_EQ(screen_->iTipsCardNo()->text(), row.numberCaption);
        EXPECT_EQ(screen_->iTipsCardPwd()->text(), row.passwordCaption);
        EXPECT_EQ(!screen_->iTextRechargeCardNo()->hidden(), row.numberShown);
        if (!row.numberShown) EXPECT_EQ(screen_->iTextRechargeCardNo()->text(), "1");
        ui_.savePng(std::string("kind_") + row.code);
        moreNavigation().popViewController(false);
        ui_.drain();
    }
}

TEST_F(CardEntryTest, EmptyFieldsShowAMessageAndSendNothing) {
    open(selection("8", "2", "100"));
    // With both fields empty, the number is checked first. The alert has an empty title, and the
    // 400 ms advances let it appear and close.
    screen_->RequestNetStart();
    ui_.advance(400ms);
    ASSERT_NE(AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(AlertView::visibleAlert()->message(), "请输入充值卡号");
    EXPECT_EQ(AlertView::visibleAlert()->title(), "");
    ASSERT_TRUE(ui_.tap(ui_.button("我知道了")));
    ui_.advance(400ms);
    // With only a number typed, the check moves on to the password. No order is sent at either
    // step.
    typeInto(screen_->iTextRechargeCardNo(), "1234");
    screen_->RequestNetStart();
    ui_.advance(400ms);
    ASSERT_NE(AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(AlertView::visibleAlert()->message(), "请输入充值卡密码");
    ASSERT_TRUE(ui_.tap(ui_.button("我知道了")));
    ui_.advance(400ms);
    EXPECT_TRUE(charges().empty());
}

TEST_F(CardEntryTest, AnAcceptedCardSendsAWellFormedOrderAndCountsItsValue) {
    open(selection("8", "2", "100"));
    // The number is typed with blanks and the password without; the order is checked for both with
    // no blanks.
    typeCard("1234 5678 9012 3456 7", "123456789012345678");
    ui_.savePng("before_confirm");
    confirmAndWait();
    const auto sent = charges();
    ASSERT_EQ(sent.size(), 1u);
    // ordered_json keeps the keys in the order they arrived, so the key list checks the field
    // order of the order, not only which fields are present.
    const auto biz = nlohmann::ordered_json::parse(sent[0].request.formValue("biz").value_or(""));
    std::vector<std::string> keys;
    for (const auto& item : biz.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"brandid", "account", "paytype", "goodsid", "ordersn", "sign", "src", "pv",
                                              "v", "subbank", "cardno", "cardpwd", "wmlflag", "syncflag"}));
    // Blanks are stripped: "1234 5678 9012 3456 7" is sent as "12345678901234567". paytype is the
    // selection's payCode, and account is the "zqid" stored in SetUp.
    EXPECT_EQ(biz["cardno"], "12345678901234567");
    EXPECT_EQ(biz["cardpwd"], "123456789012345678");
    EXPECT_EQ(biz["syncflag"], "y");
    EXPECT_EQ(biz["paytype"], "8");
    EXPECT_EQ(biz["account"], "10001");
    EXPECT_EQ(overlayText(), "充值成功");
    // The first card value is 100: a 100-yuan direct recharge is paid and the screen leaves.
    EXPECT_EQ(server_.dataSet().account().basicBalance, "62.50") << "the operator counted its 50";
    // The success text stays for under 2.5 s, and then the paid screen leaves the stack.
    ui_.advance(2500ms);
    EXPECT_NE(moreNavigation().topViewController(), screen_.get());
    // Neither card value is in the log.
    EXPECT_EQ(log_.find("12345678901234567"), std::string::npos) << log_;
    EXPECT_EQ(log_.find("123456789012345678"), std::string::npos) << log_;
}

TEST_F(CardEntryTest, TwoFiftyYuanCardsPayAHundredYuanPackage) {
    int paidNotices = 0;
    // Counts the paid notifications. Only the second, completing card may post one.
    platform::NotificationCenter::defaultCenter().addObserver(
        UnRechargeInputViewController::kPaidNotification,
        [&](const std::string&, const platform::Value&) { ++paidNotices; });
    // An empty quantity still shows 100 owed. The card value starts at the price, 100.
    open(selection("8", "1", "100", ""));
    EXPECT_EQ(screen_->tipsInfo()->text(), "您已选择充100元送50元,需支付100元,已支付0元 还需充值100元")
        << "a missing quantity counts one";
    EXPECT_EQ(screen_->iStringMoney(), "100");
    // A tap lands in the control's centre, so it selects the middle segment, and the card value
    // becomes 50.
    ASSERT_TRUE(ui_.tap(screen_->cardValueControl()));  // its middle segment
    EXPECT_EQ(screen_->iStringMoney(), "50");

    typeCard("12345678901234567", "123456789012345678");
    confirmAndWait();
    // After the first 50: the tips show 50 paid and 50 still owed, both fields are cleared for the
    // next card, and the screen stays, with no notice even after the 2.5 s.
    EXPECT_EQ(screen_->tipsInfo()->text(), "您已选择充100元送50元,已充值50元 还需充值50元");
    EXPECT_EQ(screen_->iTextRechargeCardNo()->text(), "");
    EXPECT_EQ(screen_->iTextRechargeCardPwd()->text(), "");
    EXPECT_EQ(moreNavigation().topViewController(), screen_.get());
    ui_.advance(2500ms);
    EXPECT_EQ(paidNotices, 0);

    // The second 50 completes the 100, so the screen leaves and exactly one notice is posted.
    typeCard("22345678901234567", "223456789012345678");
    confirmAndWait();
    ui_.advance(2500ms);
    EXPECT_NE(moreNavigation().topViewController(), screen_.get());
    EXPECT_EQ(paidNotices, 1);
}

TEST_F(CardEntryTest, ARefusedCardShowsTheServersReasonAndKeepsTheFields) {
    open(selection("10", "2", "100"));
    // Kind 10 lengths: a 15-digit number and a 19-digit password.
    typeCard("123456789012345", "1234567890123456789");
    confirmAndWait();  // accepted once; the screen leaves
    ui_.advance(2500ms);
    // The same controller is pushed again. The expectations show the operator accepting a card
    // once and refusing it the second time.
    push(screen_);
    typeCard("123456789012345", "1234567890123456789");  // the same card again
    confirmAndWait();
    // The server's reason is shown as it came. The grouped text stays in both fields, no value is
    // counted, and the screen stays after the message goes.
    EXPECT_EQ(overlayText(), "充值卡无效");
    EXPECT_EQ(screen_->iTextRechargeCardNo()->text(), "1234 5678 9012 345");
    EXPECT_EQ(screen_->iTextRechargeCardPwd()->text(), "1234 5678 9012 3456 789");
    EXPECT_EQ(screen_->iIntRechargeMoneyCount(), 0);
    ui_.savePng("refused");
    ui_.advance(2500ms);
    EXPECT_EQ(moreNavigation().topViewController(), screen_.get());
}

// Back from a refused card and the card chosen again (the pay-type screen hands the selection
// over before each push): the form starts empty, and what is typed is the new card alone.
TEST_F(CardEntryTest, ChoosingTheCardAgainAfterARefusalStartsAnEmptyForm) {
    open(selection("8", "2", "100"));
    typeCard("12345678901234567", "123456789012345678");
    // Only the next charge gets this refusal with result 3; later requests get the operator's
    // usual answers.
    server_.scriptOnce(kUnRechargeInputViewControllerTestChargeRoute,
                       HttpServerReply::json(R"({"result":3,"reason":"充值卡无效"})"));
    confirmAndWait();
    EXPECT_EQ(overlayText(), "充值卡无效");
    ui_.advance(2500ms);
    // Leaves by the back button, then reopens the same screen_ object. The checks below therefore
    // show that setContentInfo plus push empty the fields and disable confirm on an instance that
    // already held a card.
    ASSERT_TRUE(ui_.tap(ui_.named("navbar.back")));
    ui_.advance(600ms);
    ASSERT_NE(moreNavigation().topViewController(), screen_.get());

    open(selection("8", "2", "100"));
    EXPECT_EQ(screen_->iTextRechargeCardNo()->text(), "");
    EXPECT_EQ(screen_->iTextRechargeCardPwd()->text(), "");
    EXPECT_FALSE(screen_->confirmItem()->enabled());
    typeCard("22345678901234567", "223456789012345678");
    EXPECT_EQ(screen_->iTextRechargeCardNo()->text(), "2234 5678 9012 3456 7");
    EXPECT_EQ(screen_->iTextRechargeCardPwd()->text(), "2234 5678 9012 3456 78");
    ui_.savePng("chosen_again");
}

// Each field takes no more characters than the operator's cards have, typed or pasted; a card
// of unknown length takes any.
struct HeldLengthCase {
    // Printed in the test's name through the generator at the end of the file.
    const char* name;
    const char* payCode;
    int numberLength;    // -1: no number field; 0: any length
    int passwordLength;  // 0: any length
    const char* passwordCaption;
};

// Reuses the card-entry fixture and runs one instance for each HeldLengthCase.
class CardLengthTest : public CardEntryTest, public ::testing::WithParamInterface<HeldLengthCase> {
protected:
    // Types 25 digits, then pastes three more at the end: what the field keeps, without blanks.
    std::string typeTooMuch(TextField* field) {
        // 25 digits are more than any kind's length, so the field shows its limit. The pasted
        // "999" goes after what was kept, and the prefix check proves the paste changed none of
        // the earlier digits.
        typeInto(field, "1234567890123456789012345");
        const std::string typed = recharge_card::withoutBlanks(field->text());
        paste("999");
        EXPECT_EQ(recharge_card::withoutBlanks(field->text()).substr(0, typed.size()), typed);
        return recharge_card::withoutBlanks(field->text());
    }
    static std::string expected(int length) {
        // 25 typed digits plus "999". With a length of 15 this gives "123456789012345". With 0,
        // all 28 digits are expected. -1 never reaches here, because the number check is skipped
        // for it.
        const std::string all = "1234567890123456789012345999";
        return length > 0 ? all.substr(0, static_cast<std::size_t>(length)) : all;
    }
};

TEST_P(CardLengthTest, EachFieldHoldsTheCardsLength) {
    const HeldLengthCase& c = GetParam();
    open(selection(c.payCode, "2", "100"));
    if (c.numberLength >= 0) EXPECT_EQ(typeTooMuch(screen_->iTextRechargeCardNo()), expected(c.numberLength));
    EXPECT_EQ(typeTooMuch(screen_->iTextRechargeCardPwd()), expected(c.passwordLength));
    // After filling, the caption shows the full count for kinds 10 and 12 and stays bare for 8 and
    // 5.
    EXPECT_EQ(screen_->iTipsCardPwd()->text(), c.passwordCaption);
    ui_.savePng();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CardLengthTest,
    ::testing::Values(HeldLengthCase{"mobile_17_and_18", "8", 17, 18, "充值卡密码:"},
                      HeldLengthCase{"unicom_15_and_19", "10", 15, 19, "充值卡密码:19/19"},
                      HeldLengthCase{"telecom_19_and_18", "12", 19, 18, "充值卡密码:18/18"},
                      HeldLengthCase{"own_card_of_any_length", "5", -1, 0, "充值卡密码:"}),
    [](const ::testing::TestParamInfo<HeldLengthCase>& info) { return std::string(info.param.name); });

// The operator answered, with no text of its own: the busy text, not the network one, and
// an error page saying success counts no card.
TEST_F(CardEntryTest, AnErrorPageOrABodyThatIsNotJsonShowsTheBusyTextAndKeepsTheFields) {
    // Each reply is scripted for one charge only. The 500 whose body says success must still count
    // no card.
    const std::pair<const char*, HttpServerReply> table[] = {
        {"server_error", HttpServerReply::text(500, "<html><body>500 Internal Server Error</body></html>", "text/html")},
        {"server_error_saying_success", HttpServerReply::json(R"({"result":0,"reason":"充值成功"})", 500)},
        {"not_json", HttpServerReply::text(200, "Service Unavailable")},
    };
    open(selection("10", "2", "100"));
    typeCard("123456789012345", "1234567890123456789");
    // The fields keep the card after each failure, so each pass sends the same card again without
    // retyping.
    for (const auto& [name, reply] : table) {
        SCOPED_TRACE(name);
        server_.scriptOnce(kUnRechargeInputViewControllerTestChargeRoute, reply);
        confirmAndWait();
        EXPECT_EQ(overlayText(), "系统繁忙，请稍后再试");
        EXPECT_EQ(screen_->iTextRechargeCardNo()->text(), "1234 5678 9012 345");
        EXPECT_EQ(screen_->iTextRechargeCardPwd()->text(), "1234 5678 9012 3456 789");
        EXPECT_EQ(screen_->iIntRechargeMoneyCount(), 0);
        if (std::string(name) == "server_error") ui_.savePng("server_error");
        // Lets the overlay go before the next pass, since confirmAndWait waits for the spinner to
        // end.
        ui_.advance(2500ms);
        EXPECT_EQ(moreNavigation().topViewController(), screen_.get());
    }
}

TEST_F(CardEntryTest, NoAnswerShowsTheNetworkText) {
    open(selection("12", "2", "100"));
    typeCard("1234567890123456789", "123456789012345678");
    // With the server stopped, no request is ever recorded, so confirmAndWait cannot be used; the
    // test waits for the network text instead.
    server_.stop();
    screen_->RequestNetStart();
    ASSERT_TRUE(waitFor([&] { return overlayText() == "请检查您的网络后重试"; }));
    EXPECT_EQ(screen_->iTextRechargeCardPwd()->text(), "1234 5678 9012 3456 78");
    // The network message is gone within 1.5 s.
    ui_.advance(1500ms);
    EXPECT_EQ(ProgressOverlay::overlayForView(moreNavigation().view()), nullptr);
}

TEST_F(CardEntryTest, TheOwnCardSendsOneAsItsNumber) {
    open(selection("5", "2", "100"));
    // Only the password is typed; the hidden number keeps its "1".
    typeCard("", "8888666677");
    confirmAndWait();
    const auto biz = nlohmann::json::parse(charges().at(0).request.formValue("biz").value_or(""));
    EXPECT_EQ(biz["cardno"], "1");
    EXPECT_EQ(biz["cardpwd"], "8888666677");
    EXPECT_EQ(overlayText(), "充值成功");
    // Success leaves the number at "1", ready for the next card.
    EXPECT_EQ(screen_->iTextRechargeCardNo()->text(), "1");
}

}  // namespace
