// Named images are decoded when first drawn, shared while anyone holds them and freed when
// no one does; a missing or broken file still shows as magenta. The pictures come from a
// bundle of the test's own, drawn here, so their pixels and sizes are known.
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageDrawing.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/ScreenImage.h"
#include "tests/support/ui/UiDriver.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::ScreenImage;

const QColor kMagenta(255, 0, 255);
const QColor kGreen(0, 160, 0);

class ImageTest : public ::testing::Test {
protected:
    ImageTest() : saved_(platform::Bundle::main()) {
        const auto images = sandbox_.root() / "bundle" / "images";
        std::filesystem::create_directories(images);
        // 40 x 20 pixels: 20 x 10 points at the driver's scale 2.
        QImage key(40, 20, QImage::Format_ARGB32);
        key.fill(kGreen);
        key.save(QString::fromStdString((images / "key@2x.png").string()), "PNG");
        key.save(QString::fromStdString((images / "other@2x.png").string()), "PNG");
        // A whole header (size 40 x 20) over pixels that are garbage.
        std::ifstream whole(images / "key@2x.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        const auto pixels = bytes.find("IDAT") + 4;
        bytes.replace(pixels, 8, std::string(8, '\xff'));
        std::ofstream(images / "broken@2x.png", std::ios::binary) << bytes;
        std::ofstream(images / "text.png", std::ios::binary) << "not a picture";
        platform::Bundle::useFolders(sandbox_.root() / "bundle", sandbox_.root() / "generated");
        Image::clearCache();
        platform::Logger::shared().setSink([this](platform::LogLevel level, const std::string& line) {
            if (level == platform::LogLevel::Warning) warnings_.push_back(line);
        });
    }
    ~ImageTest() override {
        platform::Logger::shared().setSink(nullptr);
        platform::Bundle::main() = saved_;
        Image::clearCache();
    }

    netphone::test::UiDriver ui;
    netphone::test::TestSandbox sandbox_;
    platform::Bundle saved_;
    std::vector<std::string> warnings_;
};

TEST_F(ImageTest, ANamedImageIsDecodedWhenDrawnNotWhenMadeOrLaidOut) {
    Window& window = ui.makeWindow();
    window.makeKeyAndVisible();
    auto* shown = window.makeSubview<ImageView>(Image::named("key"));
    shown->setFrame({{100, 100}, shown->sizeThatFits({})});
    auto* hidden = window.makeSubview<ImageView>(Rect{0, 0, 20, 10}, Image::named("other"));
    hidden->setHidden(true);
    EXPECT_EQ(shown->frame().size, (Size{20, 10})) << "laid out from the file's header";
    EXPECT_DOUBLE_EQ(shown->image().scale(), 2);
    EXPECT_FALSE(shown->image().isNull());
    EXPECT_FALSE(shown->image().isDecoded());

    ui.drain();
    const ScreenImage png = ScreenImage::load(ui.savePng());
    EXPECT_TRUE(shown->image().isDecoded());
    EXPECT_TRUE(ScreenImage::near(png.colorAt({110, 105}), kGreen));
    EXPECT_FALSE(hidden->image().isDecoded()) << "a picture never drawn is never decoded";
}

TEST_F(ImageTest, ImagesOfOneNameShareTheirPixelsWhileAnyIsHeld) {
    const Image first = Image::named("key");
    const Image second = Image::named("key");
    const Image stretchable = second.stretchableImage(4, 3);
    EXPECT_EQ(stretchable.leftCapWidth(), 4);
    EXPECT_EQ(stretchable.topCapHeight(), 3);
    const qint64 decoded = stretchable.pixmap().cacheKey();
    EXPECT_TRUE(first.isDecoded()) << "one decode serves every image of the name";
    EXPECT_EQ(first.pixmap().cacheKey(), decoded);
    EXPECT_EQ(second.pixmap().cacheKey(), decoded);
    EXPECT_EQ(first.pixmap().toImage().pixelColor(0, 0), kGreen);
}

TEST_F(ImageTest, AnImageLetGoByEveryoneIsFreedAndDecodedAfreshWhenAskedAgain) {
    qint64 before = 0;
    {
        const Image drawn = Image::named("key");
        before = drawn.pixmap().cacheKey();
        const Image copy = drawn;  // a copy alone keeps it, too
    }
    const Image again = Image::named("key");
    EXPECT_FALSE(again.isDecoded());
    EXPECT_NE(again.pixmap().cacheKey(), before);
    EXPECT_EQ(again.size(), (Size{20, 10}));
}

// A name the bundle lacks, or a file that is no picture, is a 30-point magenta box at the
// screen's scale, reported once however often it is asked for.
TEST_F(ImageTest, AMissingImageIsAMagentaBoxReportedOnce) {
    for (const char* name : {"no_such_picture", "text.png"}) {
        for (int time = 0; time < 2; ++time) {
            const Image missing = Image::named(name);  // let go between the two
            EXPECT_TRUE(missing.isMissing()) << name;
            EXPECT_FALSE(missing.isNull()) << name;
            EXPECT_EQ(missing.size(), (Size{30, 30})) << name;
            EXPECT_DOUBLE_EQ(missing.scale(), 2) << name;
            EXPECT_EQ(missing.pixmap().toImage().pixelColor(30, 30), kMagenta) << name;
            EXPECT_EQ(Image::sizeNamed(name), (Size{30, 30})) << name;
        }
        EXPECT_EQ(std::count_if(warnings_.begin(), warnings_.end(),
                                [&](const std::string& line) { return line.find(name) != std::string::npos; }),
                  1)
            << name;
    }
}

// The header was read when the image was made and screens laid out for it: a file whose
// pixels fail to decode fills that size in magenta, and says so.
TEST_F(ImageTest, AFileThatFailsToDecodeFillsItsSizeInMagenta) {
    const Image broken = Image::named("broken");
    EXPECT_FALSE(broken.isMissing());
    EXPECT_EQ(broken.size(), (Size{20, 10}));
    EXPECT_TRUE(warnings_.empty());
    const QPixmap& pixels = broken.pixmap();
    EXPECT_EQ(pixels.size(), QSize(40, 20));
    EXPECT_DOUBLE_EQ(pixels.devicePixelRatio(), 2);
    EXPECT_EQ(pixels.toImage().pixelColor(39, 19), kMagenta);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("broken"), std::string::npos) << warnings_[0];
}

TEST_F(ImageTest, ADrawnImageAndNoImage) {
    QPixmap drawn(10, 6);
    drawn.fill(kGreen);
    drawn.setDevicePixelRatio(2);
    const Image image = Image::fromPixmap(drawn, "drawn");
    EXPECT_TRUE(image.isDecoded());
    EXPECT_EQ(image.size(), (Size{5, 3}));
    EXPECT_DOUBLE_EQ(image.scale(), 2);
    EXPECT_EQ(image.pixmap().cacheKey(), drawn.cacheKey());

    const Image none;
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.size(), Size{});
    EXPECT_DOUBLE_EQ(none.scale(), 1);
    EXPECT_TRUE(none.pixmap().isNull());
    EXPECT_TRUE(Image::fromPixmap(QPixmap()).isNull());
}

// At a scale that puts a piece's edge on half a device pixel (the real window's 1.5), the
// pieces of a stretched image still meet: no seam of the background shows between them.
TEST_F(ImageTest, AStretchedImageShowsNoSeamBetweenItsPiecesAtAFractionalScale) {
    const QColor blue(49, 159, 218);
    QPixmap plain(400, 88);
    plain.fill(blue);
    plain.setDevicePixelRatio(2);
    const Image button = Image::fromPixmap(plain, "plain").stretchableImage(22, 22);
    for (double scale : {1.5, 2.0, 1.25})
    for (double left : {10.0, 10.25, 10.5, 10.75}) {
        SCOPED_TRACE(::testing::Message() << "scale " << scale << ", left " << left);
        // Drawn as a window's backing store of that pixel ratio is.
        QImage canvas(static_cast<int>(320 * scale), static_cast<int>(70 * scale), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(scale);
        canvas.fill(QColor(237, 237, 237));
        {
            QPainter painter(&canvas);
            drawImage(painter, button, QRectF(left, 10, 300, 44));
        }
        const int y = static_cast<int>(32 * scale);
        int seams = 0;
        for (int x = static_cast<int>(std::ceil(left * scale)) + 1; x < static_cast<int>((left + 300) * scale) - 1; ++x) {
            if (!ScreenImage::near(canvas.pixelColor(x, y), blue, 3)) ++seams;
        }
        EXPECT_EQ(seams, 0) << "device pixels across the button that are not its colour";
    }
}

}  // namespace
