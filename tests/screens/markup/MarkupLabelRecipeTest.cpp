// The shared rendering of a markup text in a label, and what a tap on its links does: web
// links open, other schemes do nothing, a telephone number is called only after "呼叫" and is
// a link only where calls are placed; digits inside an address are no number.
#include "screens/markup/MarkupLabelRecipe.h"
#include "screens/markup/MarkupLinkHandler.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/ScreenImage.h"
#include "tests/support/ui/UiDriver.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <QImage>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;

class MarkupLabelRecipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = &ui_.makeWindow();
        window_->setBackgroundColor(Color::whiteColor());
        window_->makeKeyAndVisible();
        label_ = window_->makeSubview<AttributedLabel>(Rect{10, 40, 300, 200});
        label_->setNumberOfLines(0);
        for (const char* scheme : {"http", "https", "tel", "ftp", "file"}) {
            Application::shared().setOpenerForScheme(scheme, [](const std::string&) { return true; });
        }
    }

    void render(const std::string& markup) { markup::creatAttributedLabel(markup, *label_, handler_); }

    // A label of its own for another text: the recipe adds its links to those a label has.
    void freshLabel() {
        label_->setHidden(true);
        label_ = window_->makeSubview<AttributedLabel>(Rect{10, 40, 300, 200});
        label_->setNumberOfLines(0);
    }

    // Taps the middle of the first line of a range of the label's text.
    void tapText(TextRange range) {
        const auto rects = label_->rectsForRange(range);
        ASSERT_FALSE(rects.empty());
        const Point p = label_->convertPoint(rects.front().center(), nullptr);
        const QPoint onScreen = window_->mapTo(&ui_.screenWidget(), QPoint(int(p.x), int(p.y)));
        QTest::mouseClick(ui_.screenWidget().windowHandle(), Qt::LeftButton, Qt::NoModifier, onScreen);
        ui_.drain();
    }

    TextRange rangeOf(const std::string& text) const {
        const QString needle = QString::fromStdString(text);
        return {static_cast<int>(label_->attributedText().string().indexOf(needle)), static_cast<int>(needle.size())};
    }

    const std::vector<std::string>& opened() const { return Application::shared().openedURLs(); }

    // The telephone links of the label, in order.
    std::vector<std::string> telephoneLinks() const {
        std::vector<std::string> found;
        for (const auto& link : label_->links())
            if (link.url.rfind("tel:", 0) == 0) found.push_back(link.url);
        return found;
    }

    // Pixels of the link colour where a range of the label's text is drawn.
    int linkColouredPixels(TextRange range) {
        ui_.drain();
        const netphone::test::ScreenImage shot(Application::shared().grabScreen(1).toImage(), 1);
        const auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
        int count = 0;
        for (const Rect& r : label_->rectsForRange(range)) {
            const Point o = label_->convertPoint(r.origin, nullptr);
            count += shot.countPixels(Rect{o.x, o.y, r.width(), r.height()}, blue);
        }
        return count;
    }

    UiDriver ui_;
    Window* window_ = nullptr;
    AttributedLabel* label_ = nullptr;
    std::shared_ptr<markup::MarkupLinkHandler> handler_ = std::make_shared<markup::MarkupLinkHandler>();
};

TEST_F(MarkupLabelRecipeTest, SetsTheSystemFontEverywhereAndKeepsThePictureRooms) {
    render("<font color='red' face='Courier'>充值</font>送<img src='p.png' width='20' height='10'>话费");
    const AttributedString& text = label_->attributedText();
    EXPECT_EQ(text.text(), "充值送 话费");
    for (int i = 0; i < text.length(); ++i) EXPECT_EQ(text.attributesAtIndex(i).font, Font::systemFontOfSize(15));
    EXPECT_EQ(text.attributesAtIndex(0).foregroundColor, Color::redColor());
    ASSERT_EQ(label_->images().size(), 1u);
    EXPECT_EQ(label_->images()[0].location, 3);
    EXPECT_EQ(label_->images()[0].fileName, "p.png");
    EXPECT_TRUE(label_->images()[0].image.isNull());  // the room stays empty

    // The placement the kit records: the room, origin bottom left, 20 by 10.
    ui_.drain();
    const auto placements = label_->imagePlacements();
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].fileName, "p.png");
    EXPECT_NE(placements[0].rect.find("{20, 10}}"), std::string::npos) << placements[0].rect;
    ui_.savePng();
}

TEST_F(MarkupLabelRecipeTest, AWebLinkWrittenTwiceIsACustomLinkOnItsFirstOccurrence) {
    render("看 http://127.0.0.1/a 和 http://127.0.0.1/a 还有 ftp://h/f");
    std::vector<AttributedLabel::Link> custom;
    for (const auto& link : label_->links()) {
        if (link.url.rfind("http://127.0.0.1/a", 0) == 0 || link.url.rfind("ftp", 0) == 0) custom.push_back(link);
    }
    EXPECT_EQ(markup::webLinksInMarkup("看 http://127.0.0.1/a 和 http://127.0.0.1/a 还有 ftp://h/f"),
              (std::vector<std::string>{"http://127.0.0.1/a", "http://127.0.0.1/a", "ftp://h/f"}));
    ASSERT_FALSE(custom.empty());
    EXPECT_EQ(custom.front().range, (TextRange{2, 18}));
}

// CPU seconds this thread has spent: the bound below holds on a machine busy with others.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

TEST_F(MarkupLabelRecipeTest, OversizedPicturesGetABoundedRoomAndLayOutAtOnce) {
    const double tallest = Screen::kPictureScreens * Screen::main().bounds().height();
    struct Case {
        const char* name;
        std::string markup;
    };
    const std::vector<Case> cases = {
        // A height in the millions, two tabs, a NUL and two letters: once minutes of layout.
        {"tall_then_tabs_and_nul", std::string("<img height='99999999'>\t\t\0ab", 28)},
        {"tall_then_tabs", "<img height='9999999'>\t\ta\tb"},
        {"wide", "<img width='99999999' height='20'>话费\t充值"},
        {"both_at_the_32_bit_limit", "<img width='2147483647' height='2147483647'>\t\t"},
        {"past_the_32_bit_limit", "<img width='99999999999' height='99999999999'>\tx"},
        {"several", "a<img height='9999999'>\t<img width='9999999'>\t<img width='70000' height='70000'>b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double started = threadCpuSeconds();
        render(c.markup);
        label_->setFrame(Rect{10, 40, 300, 200});
        ASSERT_FALSE(label_->images().empty());
        for (int i = 0; i < static_cast<int>(label_->images().size()); ++i) {
            const Rect room = label_->rectForImage(i);
            EXPECT_LE(room.width(), label_->bounds().width());
            EXPECT_LE(room.height(), tallest);
        }
        (void)label_->imagePlacements();
        (void)label_->sizeThatFits(Size{300, 0});
        ui_.drain();
        EXPECT_LT(threadCpuSeconds() - started, 1.0);
    }
}

TEST_F(MarkupLabelRecipeTest, APictureWithinTheBoundsKeepsItsSize) {
    const double tallest = Screen::kPictureScreens * Screen::main().bounds().height();
    render("<img src='p.png' width='300' height='" + std::to_string(int(tallest)) + "'>");
    const Rect room = label_->rectForImage(0);
    EXPECT_EQ(room.width(), 300);
    EXPECT_EQ(room.height(), tallest);
}

TEST_F(MarkupLabelRecipeTest, ALinkAfterACarriageReturnAndLineFeedKeepsItsStyleAndTapArea) {
    // The link ends the text, where a shorter document once put its end out of reach.
    render("欢迎使用\r\n详情请看 http://127.0.0.1/x");
    const TextRange link = rangeOf("http://127.0.0.1/x");
    ASSERT_EQ(label_->links().size(), 1u);
    EXPECT_EQ(label_->links()[0].range, link);
    ui_.drain();
    ui_.savePng();

    const netphone::test::ScreenImage shot(Application::shared().grabScreen(1).toImage(), 1);
    const auto countIn = [&](const Rect& r, const std::function<bool(QColor)>& pred) {
        const Point o = label_->convertPoint(r.origin, nullptr);
        return shot.countPixels(Rect{o.x, o.y, r.width(), r.height()}, pred);
    };
    const auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
    const auto rects = label_->rectsForRange(link);
    ASSERT_FALSE(rects.empty());
    EXPECT_GT(countIn(rects.front(), blue), 20) << "the link is drawn in the link colour";
    const auto before = label_->rectsForRange(rangeOf("详情请看"));
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(countIn(before.front(), blue), 0) << "the text before it is not";

    // The link's last character is where the link is drawn, and a tap there follows it.
    const std::size_t opened_before = opened().size();
    tapText({link.end() - 1, 1});
    ASSERT_EQ(opened().size(), opened_before + 1);
    EXPECT_EQ(opened().back(), "http://127.0.0.1/x");
}

TEST_F(MarkupLabelRecipeTest, TapsOpenLinksButNoFilesAndCallAfterTheAlert) {
    render("网址 http://127.0.0.1/x 文件 ftp://127.0.0.1/f 本地 file:///etc/passwd 客服 4008001234");
    ui_.savePng();
    const std::size_t before = opened().size();

    tapText(rangeOf("http://127.0.0.1/x"));
    ASSERT_EQ(opened().size(), before + 1);
    EXPECT_EQ(opened().back(), "http://127.0.0.1/x");

    tapText(rangeOf("ftp://127.0.0.1/f"));
    ASSERT_EQ(opened().size(), before + 2);
    EXPECT_EQ(opened().back(), "ftp://127.0.0.1/f");

    tapText(rangeOf("file:///etc/passwd"));
    EXPECT_EQ(opened().size(), before + 2) << "a file link opens nothing";
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);

    tapText(rangeOf("4008001234"));
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(opened().size(), before + 2);  // not before the person agrees
    ASSERT_NE(ui_.findLabel("4008001234"), nullptr);
    ui_.savePng("call_alert");
    ASSERT_TRUE(ui_.tap(ui_.button("取消")));
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(opened().size(), before + 2);

    tapText(rangeOf("4008001234"));
    ui_.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(ui_.tap(ui_.button("呼叫")));
    ui_.advance(std::chrono::milliseconds(500));
    ASSERT_EQ(opened().size(), before + 3);
    EXPECT_EQ(opened().back(), "tel:4008001234");
}

// A desktop places no calls: there a number is plain text, drawn as the text around it, and a
// tap on it asks nothing and opens nothing.
TEST_F(MarkupLabelRecipeTest, ANumberIsALinkOnlyWhereCallsArePlaced) {
    const std::string text = "客服 4008001234 官网 http://127.0.0.1/a";
    render(text);
    EXPECT_EQ(telephoneLinks(), std::vector<std::string>{"tel:4008001234"});
    EXPECT_GT(linkColouredPixels(rangeOf("4008001234")), 20);

    Application::shared().removeOpenerForScheme("tel");
    freshLabel();
    render(text);
    EXPECT_TRUE(telephoneLinks().empty());
    ASSERT_EQ(label_->links().size(), 1u);
    EXPECT_EQ(label_->links()[0].url, "http://127.0.0.1/a");
    EXPECT_EQ(linkColouredPixels(rangeOf("4008001234")), 0) << "drawn as plain text";
    EXPECT_GT(linkColouredPixels(rangeOf("http://127.0.0.1/a")), 20);
    ui_.savePng("no_calls");

    const std::size_t before = opened().size();
    tapText(rangeOf("4008001234"));
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(opened().size(), before);
    // Nor does a telephone address that reaches the handler in another way ask.
    handler_->openLink("tel:4008001234");
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(opened().size(), before);
}

TEST_F(MarkupLabelRecipeTest, DigitsInsideAnAddressAreNoNumber) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"query", "详情 http://127.0.0.1:18060/m/offer?id=12345678 查看", {}},
        {"path", "下载 https://127.0.0.1/app/13812345678/setup", {}},
        {"www", "见 www.tuvo.cn/p/4008001234 了解", {}},
        {"store", "评分 itms-apps://127.0.0.1/WebObjects/MZStore.woa/wa/viewSoftware?id=460915216", {}},
        {"written_twice", "看 http://127.0.0.1/a/4008001234 和 http://127.0.0.1/a/4008001234", {}},
        {"file_twice", "本地 file:///tmp/12345678.txt 又是 file:///tmp/12345678.txt", {}},
        {"number_beside_address", "电话 4008001234 或 http://127.0.0.1/?q=4008001234", {"tel:4008001234"}},
        {"number_after_address", "http://127.0.0.1/x 客服 010-12345678", {"tel:01012345678"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshLabel();
        render(c.text);
        EXPECT_EQ(telephoneLinks(), c.numbers);
    }

    // The web address keeps its digits and stays one link.
    freshLabel();
    render("详情 http://127.0.0.1:18060/m/offer?id=12345678 查看");
    ASSERT_EQ(label_->links().size(), 1u);
    EXPECT_EQ(label_->links()[0].url, "http://127.0.0.1:18060/m/offer?id=12345678");
    EXPECT_EQ(label_->links()[0].range, rangeOf("http://127.0.0.1:18060/m/offer?id=12345678"));
}

// The demonstration recipe links numbers of its own, after the web links: a number inside an
// address is none, and the address stays one link.
TEST_F(MarkupLabelRecipeTest, TheDemonstrationFindsNoNumberInsideAWebLink) {
    const std::string text = "看 http://127.0.0.1/a?id=12345678 或拨打 13812345678";
    EXPECT_EQ(markup::phoneNumbersInMarkup(text), std::vector<std::string>{"13812345678"});
    markup::creatDemoAttributedLabel(text, *label_, handler_);
    const TextRange address = rangeOf("http://127.0.0.1/a?id=12345678");
    bool whole = false;
    for (const auto& link : label_->links()) {
        EXPECT_FALSE(link.range.location > address.location && link.range.location < address.end()) << link.url;
        whole = whole || (link.range == address && link.url == "http://127.0.0.1/a?id=12345678");
    }
    EXPECT_TRUE(whole);

    Application::shared().removeOpenerForScheme("tel");
    freshLabel();
    markup::creatDemoAttributedLabel(text, *label_, handler_);
    // No calls, no number link: the address is the only one.
    ASSERT_EQ(label_->links().size(), 1u);
    EXPECT_EQ(label_->links()[0].url, "http://127.0.0.1/a?id=12345678");
    EXPECT_EQ(label_->links()[0].range, address);
}

}  // namespace
