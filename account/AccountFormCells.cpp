/*
 * Shared builders for the account forms. Small text helpers give the country label, strip a
 * phone's country prefix, count UTF-8 characters, check password length and defer focus. Factories
 * add a styled table, caption, field, bar, bar button or note to a parent and return the new view
 * so callers can fill or read it later. Most factories place their view through hostOf, so a
 * scroll view parent gets it in its content view. addCustomBar builds its back button with
 * addBarButton.
 */
#include "account/AccountFormCells.h"

#include "Common/PublicFunc.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include "platform/foundation/RunLoop.h"

#include <QPointer>
#include <QString>

using namespace platform::ui;

namespace account_form {

std::string accountCountryText() {
    std::string name = PublicFunc::GetAccountCountryName();
    std::string code = PublicFunc::GetAccountCountryCode();
    // Each part falls back on its own, so a set name with an empty code still shows the default
    // code.
    if (name.empty()) name = PublicFunc::kDefaultCountryName;
    if (code.empty()) code = PublicFunc::kDefaultCountryCode;
    return name + " (" + code + ")";
}

std::string withoutCountryPrefix(const std::string& phone) {
    std::string code = PublicFunc::GetAccountCountryCode();
    // A "+" form is rewritten with "00", e.g. "+86" becomes "0086", so a phone "00861234" comes
    // back as "1234"; a code without "+" is compared as it is.
    if (!code.empty() && code.front() == '+') code = "00" + code.substr(1);
    // rfind at position 0 is a starts-with test; with an empty code, or a phone that does not
    // start with it, the phone comes back unchanged.
    if (!code.empty() && phone.rfind(code, 0) == 0) return phone.substr(code.size());
    return phone;
}

std::size_t characterCount(const std::string& text) {
    std::size_t characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return characters;
}

bool passwordLengthFits(const std::string& password) {
    const std::size_t characters = characterCount(password);
    // Both bounds are inclusive and counted in characters, not bytes: six Chinese characters (18
    // bytes) pass, five ASCII letters fail.
    return characters >= 6 && characters <= 16;
}

void focusSoon(TextField* field) {
    // The QPointer turns null if the field is destroyed before the posted task runs, and the task
    // then does nothing.
    QPointer<TextField> target = field;
    // Posting moves the focus to a later pass of the main loop, after the work under way now.
    platform::RunLoop::main().post([target] {
        if (target) target->becomeFirstResponder();
    });
}

namespace {
// What a view added to `parent` goes into: a scroll view's content, so that it scrolls with it
// and stands in front of what was added before.
View* hostOf(View* parent) {
    auto* scroll = dynamic_cast<ScrollView*>(parent);
    // Any parent that is not a ScrollView, for which dynamic_cast gives null, receives the view
    // directly.
    return scroll ? scroll->contentView() : parent;
}
}  // namespace

void paintBackground(View* view) { view->setBackgroundColor(Color::rgb(237, 237, 237)); }

TableView* addGroupedTable(View* parent, const Rect& frame, DelegatePointer<TableViewDataSource> dataSource,
                           DelegatePointer<TableViewDelegate> delegate) {
    // Scrolling is turned off below, so the frame must be tall enough for every row at the fixed
    // 40-point height.
    auto* table = hostOf(parent)->makeSubview<TableView>(frame, TableViewStyle::Grouped);
    table->setBackgroundColor(Color::clearColor());
    table->setBackgroundView(nullptr);
    table->setSeparatorColor(Color::rgb(194, 194, 194));
    table->setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
    table->setScrollEnabled(false);
    table->setRowHeight(40);
    table->setDelegate(std::move(delegate));
    table->setDataSource(std::move(dataSource));
    return table;
}

Label* addCaption(View* parent, const Rect& frame, const std::string& text, double boldSize) {
    auto* label = hostOf(parent)->makeSubview<Label>(frame, text);
    label->setFont(Font::boldSystemFontOfSize(boldSize));
    label->setBackgroundColor(Color::clearColor());
    return label;
}

TextField* addField(View* parent, const Rect& frame, const std::string& objectName,
                    DelegatePointer<TextFieldDelegate> delegate) {
    auto* field = hostOf(parent)->makeSubview<TextField>(frame);
    field->setObjectName(QString::fromStdString(objectName));
    field->setFont(Font::systemFontOfSize(17));
    field->setTextColor(Color::blackColor());
    field->setReturnKeyType(ReturnKeyType::Done);
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    field->setAutocapitalizationType(TextAutocapitalizationType::None);
    field->setAutocorrectionType(TextAutocorrectionType::No);
    field->setDelegate(std::move(delegate));
    return field;
}

ImageView* addCustomBar(View* parent, const std::string& title, const std::string& backObjectName,
                        std::function<void()> back) {
    constexpr double kBarHeight = 44;
    // Unlike the other builders, the bar goes onto parent itself rather than through hostOf, so on
    // a scroll view it is not put into the content view.
    auto* bar = parent->makeSubview<ImageView>(Rect{0, 0, 320, kBarHeight}, Image::named("navigation_bg.png"));
    bar->setUserInteractionEnabled(true);
    auto* label = bar->makeSubview<Label>(Rect{0, 0, 320, kBarHeight}, title);
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::whiteColor());
    label->setFont(Font::boldSystemFontOfSize(19));
    label->setBackgroundColor(Color::clearColor());
    addBarButton(bar, Rect{5, 5, 50, 30}, "返回", "backNormalImage.png", "bigHighledImage.png", backObjectName,
                 std::move(back));
    return bar;
}

Button* addBarButton(View* bar, const Rect& frame, const std::string& title, const std::string& normalImage,
                     const std::string& pressedImage, const std::string& objectName, std::function<void()> action) {
    auto* button = bar->makeSubview<Button>(frame);
    button->setObjectName(QString::fromStdString(objectName));
    button->setTitle(title);
    button->setTitleFont(Font::systemFontOfSize(14));
    button->setTitleColor(Color::whiteColor());
    button->setBackgroundImage(Image::named(normalImage));
    button->setBackgroundImage(Image::named(pressedImage), StateHighlighted);
    // The action is moved into the handler, and the sender argument is ignored.
    button->addTarget(TouchUpInside, [action = std::move(action)](Control&) { action(); });
    return button;
}

Label* addNote(View* parent, const Rect& frame, const std::string& text) {
    auto* note = hostOf(parent)->makeSubview<Label>(frame, text);
    note->setFont(Font::systemFontOfSize(14));
    note->setTextColor(Color::rgb(76, 86, 108));
    note->setShadow(Color::whiteColor(), Point{0, 1});
    note->setBackgroundColor(Color::clearColor());
    // Zero lines means unlimited wrapping within the frame width; the frame height is not changed
    // to fit the text.
    note->setNumberOfLines(0);
    return note;
}

}  // namespace account_form
