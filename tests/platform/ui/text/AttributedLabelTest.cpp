// Rich text: attribute runs by UTF-16 range, colour runs drawn where they belong, links a
// tap follows (the delegate decides, the application opens), inline pictures standing on
// the baseline in their rooms, links found in plain text, and the custom-font label's face
// from a font file of the bundle.
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/CustomFontLabel.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;

// "a😀红色b" has six UTF-16 units: a at 0, the emoji at 1 and 2, 红 at 3, 色 at 4 and b at 5.
TEST(AttributedStringTest, RunsFollowUtf16RangesAndMergeWhenEqual) {
    // "😀" is two UTF-16 units, so "红" starts at 3.
    AttributedString s("a😀红色b");
    ASSERT_EQ(s.length(), 6);
    // Red covers 红 and 色, units 3 and 4.
    s.setForegroundColor(Color::redColor(), {3, 2});
    // The range runs from 4 to 14, but only 4 to 6 is kept, so the bold font covers 色 and b.
    s.setFont(Font::boldSystemFontOfSize(15), {4, 10});  // cut at the end
    // Four runs result: 0–3 plain, 3 red, 4 red and bold, and 5 bold with no colour.
    ASSERT_EQ(s.runs().size(), 4u);
    EXPECT_EQ(s.runs()[0].range, (TextRange{0, 3}));
    EXPECT_EQ(s.runs()[1].range, (TextRange{3, 1}));
    EXPECT_EQ(s.runs()[2].range, (TextRange{4, 1}));
    EXPECT_EQ(s.runs()[2].attributes.foregroundColor, Color::redColor());
    EXPECT_EQ(s.runs()[2].attributes.font, Font::boldSystemFontOfSize(15));
    EXPECT_EQ(s.runs()[3].range, (TextRange{5, 1}));
    EXPECT_FALSE(s.runs()[3].attributes.foregroundColor);

    // Setting the same colour over the rest joins the runs that became equal.
    s.setForegroundColor(Color::redColor(), {0, 3});
    // After the red over 0–3, the runs are 0–4 red, 4 red and bold, and 5 bold. Bold over 0–4
    // leaves 0–5 red and bold next to 5 bold alone, and red over 5 then makes all six units equal.
    s.setFont(Font::boldSystemFontOfSize(15), {0, 4});
    s.setForegroundColor(Color::redColor(), {5, 1});
    ASSERT_EQ(s.runs().size(), 1u);
    EXPECT_EQ(s.runs()[0].range, (TextRange{0, 6}));
}

// Records every link URL the label asks about and every tapped image index, in order; follow is
// the answer the label gets for each link.
class RecordingLabelDelegate : public AttributedLabelDelegate {
public:
    std::vector<std::string> links;
    std::vector<int> images;
    bool follow = false;
    bool attributedLabelShouldFollowLink(AttributedLabel&, const std::string& url) override {
        links.push_back(url);
        return follow;
    }
    void attributedLabelDidTapImage(AttributedLabel&, int index) override { images.push_back(index); }
};

class AttributedLabelTest : public ::testing::Test {
protected:
    // The white window background is what the colour checks count red and dark pixels against.
    void SetUp() override {
        window_ = &ui_.makeWindow();
        window_->setBackgroundColor(Color::whiteColor());
        window_->makeKeyAndVisible();
        label_ = window_->makeSubview<AttributedLabel>(Rect{10, 40, 300, 120});
        label_->setNumberOfLines(0);
        label_->setFont(Font::systemFontOfSize(15));
        label_->setDelegate(delegate_);
        // Both openers accept every URL. The tel opener also decides whether numbers in the text
        // become links at all.
        Application::shared().setOpenerForScheme("tel", [](const std::string&) { return true; });
        Application::shared().setOpenerForScheme("http", [](const std::string&) { return true; });
    }

    // A click at a point of the label, through the screen's window.
    void clickAt(Point inLabel) {
        // The label's point is taken into window coordinates, then into the screen widget. The
        // click goes through that widget's window, so it passes the same way as a real click.
        // Coordinates are truncated to whole pixels.
        const Point p = label_->convertPoint(inLabel, nullptr);
        const QPoint onScreen = window_->mapTo(&ui_.screenWidget(), QPoint(int(p.x), int(p.y)));
        QTest::mouseClick(ui_.screenWidget().windowHandle(), Qt::LeftButton, Qt::NoModifier, onScreen);
        ui_.drain();
    }

    // A picture of the whole screen, read pixel by pixel in screen coordinates.
    QImage screen() { return Application::shared().grabScreen(1).toImage(); }

    UiDriver ui_;
    Window* window_ = nullptr;
    AttributedLabel* label_ = nullptr;
    std::shared_ptr<RecordingLabelDelegate> delegate_ = std::make_shared<RecordingLabelDelegate>();
};

// 红色的字 is units 0–3, the comma is 4 and 黑色的字 is 5–8.
TEST_F(AttributedLabelTest, ColourRunsAreDrawnOverTheirCharacters) {
    AttributedString s("红色的字，黑色的字");
    s.setForegroundColor(Color::redColor(), {0, 4});
    label_->setAttributedText(s);
    ui_.savePng("colours");
    const QImage shot = screen();
    // Moves the rectangle's origin to screen coordinates and counts the pixels inside it that
    // match pred.
    const auto countIn = [&](const Rect& r, auto pred) {
        int n = 0;
        const Point o = label_->convertPoint(r.origin, nullptr);
        for (int y = int(o.y); y < int(o.y + r.height()); ++y)
            for (int x = int(o.x); x < int(o.x + r.width()); ++x) n += pred(shot.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    const auto red = [](const QColor& c) { return c.red() > 180 && c.green() < 100 && c.blue() < 100; };
    const auto dark = [](const QColor& c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; };
    const Rect redPart = label_->rectsForRange({0, 4}).at(0);
    const Rect blackPart = label_->rectsForRange({5, 4}).at(0);
    // More than 20 matching pixels shows the glyphs were drawn in their colour. None of the other
    // colour shows no run spilled over its neighbour.
    EXPECT_GT(countIn(redPart, red), 20);
    EXPECT_EQ(countIn(redPart, dark), 0);
    EXPECT_GT(countIn(blackPart, dark), 20);
    EXPECT_EQ(countIn(blackPart, red), 0);
}

TEST_F(AttributedLabelTest, TappedLinkGoesToTheDelegateWhichDecidesWhetherItOpens) {
    // 请访问 is units 0–2, then a space, then 网站 at 4 and 5.
    AttributedString s("请访问 网站 或拨打 13812345678 了解详情");
    label_->setAttributedText(s);
    label_->addCustomLink("http://example.cn/help", {4, 2});
    // The custom link comes first. The phone number is found in the text by itself and becomes the
    // second link.
    ASSERT_EQ(label_->links().size(), 2u) << "the custom link and the number found in the text";
    EXPECT_EQ(label_->links()[1].url, "tel:13812345678");

    const Rect site = label_->rectsForRange({4, 2}).at(0);
    clickAt(site.center());
    EXPECT_EQ(delegate_->links, std::vector<std::string>{"http://example.cn/help"});
    // follow is still false here, so the delegate is asked but no URL is opened.
    EXPECT_TRUE(Application::shared().openedURLs().empty()) << "the delegate said no";

    delegate_->follow = true;
    const Rect number = label_->rectsForRange(label_->links()[1].range).at(0);
    clickAt(number.center());
    EXPECT_EQ(delegate_->links.back(), "tel:13812345678");
    EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"tel:13812345678"});

    // Text that is no link takes no tap.
    clickAt(label_->rectsForRange({0, 3}).at(0).center());
    // The tap on 请访问 reaches no delegate call, so the count stays at the two links tapped above.
    EXPECT_EQ(delegate_->links.size(), 2u);
}

TEST_F(AttributedLabelTest, InlinePictureStandsOnTheBaselineInItsRoom) {
    // As the markup parser gives it: a placeholder space 20 wide and 10 high at location 1.
    AttributedString s("a");
    // The placeholder attribute makes the single space a 20 by 10 room, at location 1 right after
    // "a".
    TextAttributes room;
    room.placeholder = Size{20, 10};
    s.append(" ", room);
    s.append("b");
    // The descriptor repeats the room's size and location and names the picture's file.
    platform::Value descriptor;
    descriptor.set("width", 20);
    descriptor.set("height", 10);
    descriptor.set("fileName", "p.png");
    descriptor.set("type", "");
    descriptor.set("location", 1);
    InlineImage image = InlineImage::fromDescriptor(descriptor);
    QPixmap green(20, 10);
    green.fill(Qt::green);
    // A solid green picture lets the test find the drawn room by its colour.
    image.image = Image::fromPixmap(green);
    // One line in a 40-point-high label, so the placement's flipped y below is taken from 40.
    label_->setNumberOfLines(1);
    label_->setFrame({10, 40, 300, 40});
    label_->setAttributedText(s, {image});
    ui_.savePng("picture");

    const Rect r = label_->rectForImage(0);
    EXPECT_EQ(r.size, (Size{20, 10}));
    const Rect a = label_->rectsForRange({0, 1}).at(0);
    EXPECT_NEAR(r.x(), a.maxX(), 0.5) << "the room follows the letter before it";
    // The baseline is the top of the letter a's rectangle plus the ascent of the 15-point system
    // font. The room's bottom must lie within one point of it.
    const double baseline = a.y() + QFontMetricsF(Font::systemFontOfSize(15).toQFont()).ascent();
    EXPECT_NEAR(r.maxY(), baseline, 1.0) << "nothing of the room is below the baseline";
    const Point centre = label_->convertPoint(r.center(), nullptr);
    EXPECT_EQ(screen().pixelColor(int(centre.x), int(centre.y)), QColor(Qt::green));

    const auto placements = label_->imagePlacements();
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].fileName, "p.png");
    std::ostringstream expected;
    // The placement counts y up from the label's bottom edge. For example, a room whose bottom
    // sits at 30 in the label is written with y 10.
    expected << "{{" << r.x() << ", " << 40 - r.maxY() << "}, {20, 10}}";
    EXPECT_EQ(placements[0].rect, expected.str()) << "origin at the bottom left";

    // A tap inside the room reports image index 0 to the delegate, not a link.
    clickAt(r.center());
    EXPECT_EQ(delegate_->images, std::vector<int>{0});
}

TEST_F(AttributedLabelTest, FindsWebAddressesAndNumbersButNotDates) {
    label_->setText("见 www.tuvo.cn 或 http://a.cn/x?y=1，电话 010-12345678，日期 2013-05-01");
    std::vector<std::string> urls;
    for (const auto& link : label_->links()) urls.push_back(link.url);
    EXPECT_EQ(urls, (std::vector<std::string>{"http://www.tuvo.cn", "http://a.cn/x?y=1", "tel:01012345678"}));
    // Turning detection off removes every detected link from the text already set.
    label_->setAutomaticallyDetectedLinkTypes(DataDetectorTypeNone);
    EXPECT_TRUE(label_->links().empty());
}

// A number is a link only while something places calls, and never inside an address.
TEST_F(AttributedLabelTest, NumbersAreLinksOnlyWhereCallsArePlaced) {
    // The digits inside the store address are part of that address, so only the phone number
    // becomes a link.
    label_->setText("电话 010-12345678 商店 itms-apps://store.example/app?id=12345678");
    std::vector<std::string> urls;
    for (const auto& link : label_->links()) urls.push_back(link.url);
    EXPECT_EQ(urls, std::vector<std::string>{"tel:01012345678"});
    // With no opener left for tel, the same number is no longer taken as a link.
    Application::shared().removeOpenerForScheme("tel");
    label_->setText("电话 010-12345678");
    EXPECT_TRUE(label_->links().empty());
}

TEST(CustomFontLabelTest, FaceComesFromTheBundlesFontFileOrFallsBackToTheSystemFont) {
    netphone::test::TestSandbox sandbox;
    const std::filesystem::path bundle = sandbox.root() / "bundle";
    std::filesystem::create_directories(bundle);
    // A system font collection is copied into the sandbox bundle, so the file is found only
    // through the bundle folder.
    const std::filesystem::path system = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    ASSERT_TRUE(std::filesystem::exists(system)) << "fonts-noto-cjk is installed by scripts/setup";
    std::filesystem::copy_file(system, bundle / "Serif.ttc");
    // The bundle's folder is saved here and put back at the end, so later tests see the usual
    // bundle.
    const auto oldBundle = platform::Bundle::main().folder();
    platform::Bundle::useFolders(bundle, sandbox.root() / "generated");

    bool loaded = false;
    // loaded is set to true when the face came from the file.
    const Font serif = CustomFontLabel::fontFromFile("Serif.ttc", 18, &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_NE(serif.family().find("Serif"), std::string::npos) << serif.family();
    EXPECT_EQ(serif.pointSize(), 18);
    // A missing file gives the 18-point system font, and loaded becomes false.
    const Font missing = CustomFontLabel::fontFromFile("Missing.ttf", 18, &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(missing, Font::systemFontOfSize(18));

    CustomFontLabel label({0, 0, 200, 30});
    label.setFontFromFile("Serif.ttc", 18);
    EXPECT_EQ(label.font(), serif);
    platform::Bundle::useFolders(oldBundle, "");
}

}  // namespace
