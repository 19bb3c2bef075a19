// The markup's pictures drawn over a label: bundle pictures by base name, "url" pictures
// downloaded from the local operator over http (a placeholder until then, and after a
// failure), and the demonstration label's recipe.
#include "screens/markup/CSImageView.h"
#include "screens/markup/CoreText.h"
#include "screens/markup/MarkupLabelRecipe.h"
#include "screens/markup/MarkupLinkHandler.h"

#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace platform::ui;
using markup::CSImageView;
using netphone::test::UiDriver;
using operator_sim::HttpServerReply;

// Encodes a solid square of the given side as PNG bytes through an in-memory QBuffer, for the
// local server to serve as a picture.
std::string pngOf(QColor colour, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class CSImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Port 0 lets the system choose a free port, and baseUrl() reports it for url().
        ASSERT_TRUE(server_.start(0, "127.0.0.1", &error)) << error;
        window_ = &ui_.makeWindow();
        window_->setBackgroundColor(Color::whiteColor());
        window_->makeKeyAndVisible();
        label_ = window_->makeSubview<AttributedLabel>(Rect{20, 60, 280, 120});
        // Zero lines means the label wraps without limit.
        label_->setNumberOfLines(0);
    }
    void TearDown() override {
        // The shared HTTP client is reset before the server stops, so every test starts with a new
        // shared client.
        platform::HttpClient::resetShared();
        server_.stop();
    }

    std::string url(const std::string& path) const { return server_.baseUrl() + path; }

    // Returns the label's first CSImageView child, or null until a recipe has added one.
    CSImageView* pictures() const { return label_->findChild<CSImageView*>(); }

    // Drains the UI queue on every poll so main-loop completions can run. It gives up after 10
    // seconds and returns false.
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(
            [&] {
                ui_.drain();
                return condition();
            },
            10000);
    }

    UiDriver ui_;
    operator_sim::HttpApiServer server_;
    Window* window_ = nullptr;
    AttributedLabel* label_ = nullptr;
    std::shared_ptr<markup::MarkupLinkHandler> links_ = std::make_shared<markup::MarkupLinkHandler>();
};

TEST_F(CSImageViewTest, BundlePicturesAtOnceAndDownloadsReplaceTheirPlaceholder) {
    server_.scriptAlways("/pic/red.png", HttpServerReply::text(200, pngOf(Qt::red, 30), "image/png"));
    // Four pictures: a bundle name, a 30-point picture served locally, a name with a relative
    // folder path, and an ftp address marked as url.
    const std::string markup = "图<img src='test.png' width='20' height='20'>文<img src='" + url("/pic/red.png") +
                               "' type='url' width='30' height='30'>混排<img src='../images/test.png' width='20' "
                               "height='20'><img src='ftp://127.0.0.1/x.png' type='url' width='20' height='20'>";
    markup::creatDemoAttributedLabel(markup, *label_, links_);

    CSImageView* view = pictures();
    ASSERT_NE(view, nullptr);
    // The picture view covers the whole label.
    EXPECT_EQ(view->frame(), label_->bounds());
    const auto& entries = view->imageArr();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].image.name(), "test.png");
    EXPECT_EQ(entries[1].image.name(), "test.png") << "the placeholder while the picture downloads";
    EXPECT_TRUE(entries[2].image.isNull()) << "a name that reaches into folders loads nothing";
    EXPECT_EQ(entries[3].image.name(), "test.png") << "only web addresses are fetched";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].rect, label_->imagePlacements()[i].rect) << i;
        // Each placement text reads back to the size from the markup: 30 by 30 for the downloaded
        // picture and 20 by 20 for the others.
        EXPECT_EQ(CSImageView::rectFromPlacementText(entries[i].rect).size, (Size{i == 1 ? 30.0 : 20.0, i == 1 ? 30.0 : 20.0}));
    }

    // Waits until the placeholder is replaced by the downloaded picture.
    ASSERT_TRUE(waitFor([&] { return view->imageArr()[1].image.name() != "test.png"; }));
    EXPECT_EQ(view->imageArr()[1].image.size(), (Size{30, 30}));
    EXPECT_EQ(view->imageArr()[1].image.pixmap().toImage().pixelColor(15, 15), QColor(Qt::red));
    // Only the http picture reaches the server, and only once.
    EXPECT_EQ(server_.requests().size(), 1u);
    ui_.savePng();
}

TEST_F(CSImageViewTest, AFailedDownloadKeepsThePlaceholder) {
    struct Case {
        const char* name;
        HttpServerReply reply;
    } cases[] = {
        {"not_found", HttpServerReply::text(404, "no such picture")},
        {"not_a_picture", HttpServerReply::text(200, "<html>moved</html>", "text/html")},
        {"closed", HttpServerReply::closeWithoutAnswer()},
    };
    // Each case uses its own path and its own stack-allocated label, so no earlier download can
    // affect the result.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/pic/") + c.name + ".png";
        server_.scriptAlways(path, c.reply);
        AttributedLabel label(Rect{0, 0, 200, 60});
        markup::creatDemoAttributedLabel("<img src='" + url(path) + "' type='url' width='30' height='30'>", label,
                                         links_);
        CSImageView* view = label.findChild<CSImageView*>();
        ASSERT_NE(view, nullptr);
        // The download has ended, and its completion has run on the main loop.
        ASSERT_TRUE(waitFor([] { return platform::HttpClient::shared().transferCount() == 0; }));
        ui_.drain();
        ASSERT_EQ(view->imageArr().size(), 1u);
        EXPECT_EQ(view->imageArr()[0].image.name(), "test.png");
    }
}

TEST_F(CSImageViewTest, PlacementTextsAreReadBack) {
    struct Row {
        const char* text;
        Rect rect;
    } rows[] = {
        {"{{0, 0}, {20, 10}}", {0, 0, 20, 10}},
        {"{{12.5, 30}, {7, 8.25}}", {12.5, 30, 7, 8.25}},
        {"{{1,2},{3,4}}", {1, 2, 3, 4}},
        {"{{1, 2}, {3}}", {}},
        {"", {}},
        {"{{1, 2}, {3, 4}", {}},
    };
    // "{{x, y}, {w, h}}" parses with or without spaces. A missing number, an empty text or a
    // missing closing brace all give an empty Rect.
    for (const Row& row : rows) EXPECT_EQ(CSImageView::rectFromPlacementText(row.text), row.rect) << row.text;
}

// On a device that places calls; elsewhere the recipe links no number (MarkupLabelRecipeTest).
TEST_F(CSImageViewTest, DemoRecipeWrapsTheTextAndLinksPhoneNumbersAndWebLinks) {
    Application::shared().setOpenerForScheme("tel", [](const std::string&) { return true; });
    markup::creatDemoAttributedLabel("客服 400-8001234 官网 http://127.0.0.1/a 手机 13812345678", *label_, links_);
    const AttributedString& text = label_->attributedText();
    EXPECT_EQ(text.text(), "客服 400-8001234 官网 http://127.0.0.1/a 手机 13812345678");
    const auto first = text.attributesAtIndex(0);
    EXPECT_EQ(first.foregroundColor, Color::blackColor());
    EXPECT_EQ(first.strokeColor, Color::grayColor());
    ASSERT_TRUE(first.font);
    EXPECT_EQ(first.font->family(), ".Helvetica NeueUI");
    EXPECT_EQ(first.font->pointSize(), 14);
    std::vector<std::string> urls;
    for (const auto& link : label_->links()) urls.push_back(link.url);
    const std::vector<std::string> phones = markup::phoneNumbersInMarkup(text.text());
    // The number search finds both numbers. The web link must also appear among the label's links.
    EXPECT_EQ(phones, (std::vector<std::string>{"400-8001234", "13812345678"}));
    for (const std::string& expected : {"400-8001234", "13812345678", "http://127.0.0.1/a"}) {
        EXPECT_NE(std::find(urls.begin(), urls.end(), expected), urls.end()) << expected;
    }
    ui_.savePng();
}

TEST_F(CSImageViewTest, DemoLabelKeepsItsRenderedTextOffScreen) {
    markup::CoreText demo;
    ASSERT_NE(demo.descriptionLabel(), nullptr);
    EXPECT_EQ(demo.descriptionLabel()->text(), "adfsfsdf");
    EXPECT_EQ(demo.descriptionLabel()->frame(), (Rect{20, 20, 280, 43}));
    EXPECT_EQ(demo.descriptionLabel()->parentWidget(), nullptr);
    // This test has no check after creatLabelArr; it passes as long as the call returns.
    demo.creatLabelArr();
}

}  // namespace
