// The shared rendering of a markup text in a label, and what a tap on its links does: web
// links open, other schemes do nothing, a telephone number is called only after "呼叫".
#include "more/markup/MarkupLabelRecipe.h"
#include "more/markup/MarkupLinkHandler.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;

// Shows one multi-line attributed label in a white key window, and gives every scheme the markup
// uses an opener that accepts. A link that is not opened is then turned away by the link handler,
// not by the platform.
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

    // Each render goes through the one handler_ the fixture keeps, so later taps reach the same
    // handler object.
    void render(const std::string& markup) { markup::creatAttributedLabel(markup, *label_, handler_); }

    // Taps the middle of the first line of a range of the label's text.
    void tapText(TextRange range) {
        // Only the first rectangle is used, so a range that wraps across lines is tapped on its
        // first line.
        const auto rects = label_->rectsForRange(range);
        ASSERT_FALSE(rects.empty());
        // Passing nullptr converts into window coordinates, which mapTo then carries onto the
        // screen widget that QTest clicks.
        const Point p = label_->convertPoint(rects.front().center(), nullptr);
        const QPoint onScreen = window_->mapTo(&ui_.screenWidget(), QPoint(int(p.x), int(p.y)));
        QTest::mouseClick(ui_.screenWidget().windowHandle(), Qt::LeftButton, Qt::NoModifier, onScreen);
        // Draining lets the click's events, and whatever the handler starts, run before the test
        // checks anything.
        ui_.drain();
    }

    // The first match in the plain text is taken, so a text written twice always yields its first
    // place.
    TextRange rangeOf(const std::string& text) const {
        const QString needle = QString::fromStdString(text);
        return {static_cast<int>(label_->attributedText().string().indexOf(needle)), static_cast<int>(needle.size())};
    }

    const std::vector<std::string>& opened() const { return Application::shared().openedURLs(); }

    UiDriver ui_;
    Window* window_ = nullptr;
    AttributedLabel* label_ = nullptr;
    std::shared_ptr<markup::MarkupLinkHandler> handler_ = std::make_shared<markup::MarkupLinkHandler>();
};

// Face='Courier' is overridden by the system font at size 15, while the colour survives. The
// picture takes one character of its own: "充值送" holds indices 0 to 2, so the picture sits at 3 and
// reads as a space.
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
    // The recorded rectangle is a string ending in its size, so a 20 by 10 picture ends in "{20,
    // 10}}".
    EXPECT_NE(placements[0].rect.find("{20, 10}}"), std::string::npos) << placements[0].rect;
    ui_.savePng();
}

TEST_F(MarkupLabelRecipeTest, AWebLinkWrittenTwiceIsACustomLinkOnItsFirstOccurrence) {
    render("看 http://127.0.0.1/a 和 http://127.0.0.1/a 还有 ftp://h/f");
    std::vector<AttributedLabel::Link> custom;
    for (const auto& link : label_->links()) {
        if (link.url.rfind("http://127.0.0.1/a", 0) == 0 || link.url.rfind("ftp", 0) == 0) custom.push_back(link);
    }
    // The scan returns links in order and keeps duplicates, and an ftp link counts as well.
    EXPECT_EQ(markup::webLinksInMarkup("看 http://127.0.0.1/a 和 http://127.0.0.1/a 还有 ftp://h/f"),
              (std::vector<std::string>{"http://127.0.0.1/a", "http://127.0.0.1/a", "ftp://h/f"}));
    ASSERT_FALSE(custom.empty());
    EXPECT_EQ(custom.front().range, (TextRange{2, 18}));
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

    // The file opener was registered as accepting, so no opening here means the handler refused
    // the file scheme, and without asking first.
    tapText(rangeOf("file:///etc/passwd"));
    EXPECT_EQ(opened().size(), before + 2) << "a file link opens nothing";
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);

    tapText(rangeOf("4008001234"));
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(opened().size(), before + 1);  // not before the person agrees
    ASSERT_NE(ui_.findLabel("4008001234"), nullptr);
    ui_.savePng("call_alert");
    ASSERT_TRUE(ui_.tap(ui_.button("取消")));
    ui_.advance(std::chrono::milliseconds(500));
    // Cancel closes the alert and dials nothing.
    EXPECT_EQ(opened().size(), before + 2);

    tapText(rangeOf("4008001234"));
    ui_.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(ui_.tap(ui_.button("呼叫")));
    ui_.advance(std::chrono::milliseconds(500));
    // After "呼叫", the number opens with the tel: scheme in front of it.
    ASSERT_EQ(opened().size(), before + 3);
    EXPECT_EQ(opened().back(), "tel:4008001234");
}

}  // namespace
