// The about page (version, customer-service lines, company lines, the two rows), the help
// text by account country, and the terms page with its own bar or under the navigation bar.
#include "more/AboutTeskViewController.h"
#include "more/HelpViewController.h"
#include "more/MoreTexts.h"
#include "more/ServiceTermsViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "tests/more/MoreScreenFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ui;
using netphone::test::MoreScreenFixture;

class AboutPagesTest : public MoreScreenFixture {
protected:
    // Resets the account country after every test, because the help test sets it and a later test
    // would otherwise start with that country.
    void TearDown() override { PublicFunc::resetAccountCountry(); }

    // The about table's row whose caption is the text.
    TableViewCell* rowCell(const std::string& caption) const {
        // Only visible cells count. When no caption matches, a non-fatal failure is recorded and
        // nullptr comes back, so the caller's own check then fails.
        for (TableViewCell* cell : ui_.allOfType<TableViewCell>()) {
            if (cell->isVisible() && cell->textLabel() && cell->textLabel()->text() == caption) return cell;
        }
        ADD_FAILURE() << "no row " << caption;
        return nullptr;
    }

    // Collects visible labels whose frame's x equals the given value exactly. In these tests the
    // customer-service lines sit at x 70, so their count tells how many lines were drawn.
    std::vector<Label*> labelsAt(double x) const {
        std::vector<Label*> out;
        for (Label* label : ui_.allOfType<Label>()) {
            if (label->isVisible() && label->frame().x() == x) out.push_back(label);
        }
        return out;
    }
};

TEST_F(AboutPagesTest, OnlyTheChatIdLineWhenThePhoneIsEmpty) {
    CommonFunc::SetLocalDataString("2.1.0", "kVersion");
    // An empty phone number leaves only the chat-id line. The stored id holds "%d" to show that it
    // is not read as a format.
    CommonFunc::SetLocalDataString("", "customserver_phone");
    CommonFunc::SetLocalDataString("80%d0012345", "customserver_qq");
    showShell();
    push(std::make_shared<AboutTeskViewController>());

    EXPECT_NE(ui_.findLabel("版本号：2.1.0"), nullptr);
    // With one line only, it takes the position 310 checked below.
    const auto lines = labelsAt(70);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->frame().y(), 310);
    // The chat id is the format's argument: its "%" stays as it is.
    EXPECT_EQ(lines[0]->text(), more_texts::formatWithText(platform::localized("kefu_qq"), "80%d0012345"));
    EXPECT_NE(lines[0]->text().find("80%d0012345"), std::string::npos);
    EXPECT_NE(ui_.findLabel(platform::localized("company_name")), nullptr);
    ui_.savePng();
}

TEST_F(AboutPagesTest, BothCustomerServiceLinesWhenBothAreStored) {
    CommonFunc::SetLocalDataString("4008001234", "customserver_phone");
    CommonFunc::SetLocalDataString("800012345", "customserver_qq");
    showShell();
    push(std::make_shared<AboutTeskViewController>());
    const auto lines = labelsAt(70);
    // Both values stored: the phone line and the chat-id line both sit at x 70.
    ASSERT_EQ(lines.size(), 2u);
    ui_.savePng();
}

TEST_F(AboutPagesTest, HelpRowShowsTheTextOfTheAccountsCountry) {
    struct Row {
        const char* code;
        const char* name;
        const char* file;
    };
    // Each row pairs the account country set below with the bundle resource whose text the help
    // page must show: +86 shows helpText, +1 shows help2Text.
    for (const Row& row : {Row{"+86", "中国", "helpText"}, Row{"+1", "美国", "help2Text"}}) {
        SCOPED_TRACE(row.code);
        PublicFunc::SetAccountCountryCodeAndName(std::string(row.code), std::string(row.name));
        // A fresh about page for each country, so the earlier iteration's navigation stack does
        // not count.
        showShell(std::make_shared<AboutTeskViewController>());
        ASSERT_TRUE(ui_.tap(rowCell("帮助中心")));
        ui_.advance(std::chrono::milliseconds(400));
        auto* help = dynamic_cast<HelpViewController*>(moreNavigation().topViewController());
        ASSERT_NE(help, nullptr);
        const std::string expected = platform::Bundle::main().textForResource(row.file, "").value_or("");
        // Guards against a missing resource: without it, an empty page would equal an empty
        // expectation and pass.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(help->utv()->text(), expected);
        ui_.savePng(row.file);
    }
}

// Opened from the about page, the terms screen takes a title and has no back button of its own.
// Its text view starts at y 0 under the navigation bar.
TEST_F(AboutPagesTest, TermsFromTheAboutPageUseTheNavigationBar) {
    showShell(std::make_shared<AboutTeskViewController>());
    ASSERT_TRUE(ui_.tap(rowCell("隐私及使用条款")));
    ui_.advance(std::chrono::milliseconds(400));
    auto* terms = dynamic_cast<ServiceTermsViewController*>(moreNavigation().topViewController());
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->title(), "服务条款");
    EXPECT_EQ(ui_.findNamed("terms.back"), nullptr);
    EXPECT_EQ(terms->textView()->frame().y(), 0);
    EXPECT_EQ(terms->textView()->text(), more_texts::bundleText("serviceTerms"));
    ui_.savePng();
}

// The registration window shows no navigation bar: the page draws its own, whose "返回" pops.
TEST_F(AboutPagesTest, TermsFromRegistrationDrawTheirOwnBar) {
    showShell();
    moreNavigation().setNavigationBarHidden(true);
    // Built with true, the page has no title, draws its own "服务条款" bar and starts its text view at
    // y 44, below that bar.
    auto terms = ServiceTermsViewController::make(true);
    push(terms);
    EXPECT_TRUE(terms->title().empty());
    EXPECT_NE(ui_.findLabel("服务条款"), nullptr);
    EXPECT_EQ(terms->textView()->frame().y(), 44);
    ui_.savePng();
    ASSERT_TRUE(ui_.tap(ui_.named("terms.back")));
    ui_.advance(std::chrono::milliseconds(400));
    // After "返回", only the root controller is left on the stack.
    EXPECT_EQ(moreNavigation().viewControllers().size(), 1u);
}

TEST(MoreTexts, AFormatTakesTheTextLiterally) {
    // The text goes in as written: its own "%@", "%s" and "%n" are not expanded. A format with no
    // placeholder comes back unchanged, with the text dropped.
    EXPECT_EQ(more_texts::formatWithText("客服QQ：%@", "%@%s%n"), "客服QQ：%@%s%n");
    EXPECT_EQ(more_texts::formatWithText("没有参数", "x"), "没有参数");
}

}  // namespace
