// Rich text: colour, font and outline runs, links (found and custom, one pressed), an inline
// picture on the baseline, a message-centre bubble text, and the custom-font label.
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/CustomFontLabel.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

#include <QPainter>
#include <QPixmap>

namespace gallery {
namespace {

using namespace platform::ui;

constexpr double kRichTextPagesWidth = 300;

// setNumberOfLines(0) lets the text take as many lines as fit, and each caller picks a height for
// its sample.
AttributedLabel* addRich(View& content, double y, double height) {
    auto* label = content.makeSubview<AttributedLabel>(Rect{kMargin, y, kRichTextPagesWidth, height});
    label->setBackgroundColor(Color::whiteColor());
    label->setNumberOfLines(0);
    label->setFont(Font::systemFontOfSize(15));
    return label;
}

// A small picture for the inline room: a coin with a yen sign.
Image coin() {
    // 40 by 40 pixels at device pixel ratio 2 is 20 by 20 in logical units, which QPainter draws
    // in and which matches the room that buildRuns reserves.
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2);
    // Filled transparent first, so the corners outside the circle stay clear.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(242, 177, 52));
    p.setPen(QPen(QColor(190, 120, 20), 1));
    // Inset by one unit, so the one-unit pen stays inside the 20-unit square.
    p.drawEllipse(QRectF(1, 1, 18, 18));
    p.setPen(Qt::white);
    QFont font = Font::boldSystemFontOfSize(12).toQFont();
    p.setFont(font);
    p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("¥"));
    // Painting must end before the pixmap is handed on.
    p.end();
    return Image::fromPixmap(pixmap, "coin");
}

void buildRuns(View& content) {
    addCaption(content, 8, "Colour, font and outline runs by range");
    AttributedString runs("充值 100 元，赠送 50 元话费，限时三天！");
    // Read as start and length in characters counted from zero, {3, 3} covers "100", {12, 2}
    // covers "50" and the stroke's {19, 4} covers "限时三天".
    runs.setForegroundColor(Color::redColor(), {3, 3});
    runs.setFont(Font::boldSystemFontOfSize(18), {3, 3});
    runs.setForegroundColor(Color::rgb(0, 128, 0), {12, 2});
    runs.setFont(Font::boldSystemFontOfSize(18), {12, 2});
    runs.setStroke(Color::blueColor(), -2, {19, 4});
    addRich(content, 26, 50)->setAttributedText(runs);

    addCaption(content, 86, "Links: found in the text and custom, underlined");
    auto* links = addRich(content, 104, 64);
    links->setText("详情请见 www.tuvo.cn 或拨打客服 400-800-1234，点击这里查看资费");
    // Counted the same way, {36, 4} covers "点击这里", so the custom link sits on those four
    // characters and the address and phone number are left to detection.
    links->addCustomLink("http://www.tuvo.cn/rates", {36, 4});

    addCaption(content, 178, "Inline picture at a character, standing on the baseline");
    AttributedString withPicture("本月赠送 ");
    TextAttributes room;
    room.placeholder = Size{20, 20};
    // A single space carrying a 20 by 20 placeholder reserves the room. "本月赠送 " is five
    // characters, so the space sits at index 5, which picture.location names below.
    withPicture.append(" ", room);
    withPicture.append(" 30 分钟通话");
    InlineImage picture;
    picture.location = 5;
    picture.image = coin();
    addRich(content, 196, 40)->setAttributedText(withPicture, {picture});

    addCaption(content, 246, "Empty room (the live screens leave pictures undrawn)");
    AttributedString empty("前 ");
    empty.append(" ", room);
    empty.append(" 后");
    // No picture list is passed, so the reserved room has no image assigned to it.
    addRich(content, 264, 40)->setAttributedText(empty);
}

void buildCustomFont(View& content) {
    addCaption(content, 8, "Custom-font label, a face file missing: the system font");
    auto* missing = content.makeSubview<CustomFontLabel>(Rect{kMargin, 26, kRichTextPagesWidth, 34});
    missing->setBackgroundColor(Color::whiteColor());
    // The face file is set before the text.
    missing->setFontFromFile("Missing.ttf", 18);
    missing->setText("张三 13812345678");

    addCaption(content, 70, "Search hits: the matched range in green");
    for (int i = 0; i < 3; ++i) {
        // Rows at 88, 136 and 184, each 44 tall with 4 points between; the title is empty because
        // the labels supply the text.
        View* row = addRow(content, 88 + i * 48, "", 44);
        auto* name = row->makeSubview<CustomFontLabel>(Rect{10, 8, 90, 28});
        name->setFont(Font::boldSystemFontOfSize(18));
        const char* names[] = {"zhangsan", "zhaoliu", "zhouqi"};
        AttributedString n(names[i]);
        // {0, 2} colours the first two letters, the "zh" that each name starts with; the numbers
        // below colour their first three characters.
        n.setForegroundColor(Color::rgb(0, 160, 0), {0, 2});
        name->setAttributedText(n);
        auto* number = row->makeSubview<CustomFontLabel>(Rect{120, 8, 170, 28});
        number->setFont(Font::boldSystemFontOfSize(18));
        // Link detection is switched off on the number labels only, while the name labels keep
        // their default.
        number->setAutomaticallyDetectedLinkTypes(DataDetectorTypeNone);
        AttributedString digits(i == 0 ? "13812345678" : i == 1 ? "010-62345678" : "15900001111");
        digits.setForegroundColor(Color::rgb(0, 160, 0), {0, 3});
        number->setAttributedText(digits);
    }
}

const GalleryPageRegistration kRuns{"RichText", "attributed", buildRuns};
const GalleryPageRegistration kCustomFont{"RichText", "customFont", buildCustomFont};

}  // namespace
}  // namespace gallery
