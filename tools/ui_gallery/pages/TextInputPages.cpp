// Text input: fields in each border style with placeholders, a field being edited (secure
// dots, the clear button, the caret), a field in a settings row, a multi-line text view as
// the feedback form has it, and the search bar idle and while searching.
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

namespace gallery {
namespace {

using namespace platform::ui;

constexpr double kFieldWidth = 300;
constexpr double kFieldHeight = 31;

// Every field gets the 16-point system font and the shared width and height.
TextField* addField(View& content, double y, TextBorderStyle style, const std::string& placeholder) {
    auto* field = content.makeSubview<TextField>(Rect{kMargin, y, kFieldWidth, kFieldHeight});
    field->setBorderStyle(style);
    field->setPlaceholder(placeholder);
    field->setFont(Font::systemFontOfSize(16));
    // Only RoundedRect keeps its default background; the other styles get white.
    if (style != TextBorderStyle::RoundedRect) field->setBackgroundColor(Color::whiteColor());
    return field;
}

void buildBorders(View& content) {
    const struct {
        TextBorderStyle style;
        const char* caption;
        const char* placeholder;
    } rows[] = {
        {TextBorderStyle::RoundedRect, "Rounded rect, placeholder", "输入手机号/Tuvo号"},
        {TextBorderStyle::Line, "Line", "请输入真实邮箱地址"},
        {TextBorderStyle::Bezel, "Bezel", "请设置密码"},
        {TextBorderStyle::None, "None, on white", "请填写真实姓名"},
    };
    // Rows step by 58 (an 18-point caption, a 31-point field and a 9-point gap): 8, 66, 124 and
    // 182, so y is 240 after the loop.
    double y = 8;
    for (const auto& row : rows) {
        addCaption(content, y, row.caption);
        addField(content, y + 18, row.style, row.placeholder);
        y += 58;
    }
    addCaption(content, y, "With text, left and right aligned");
    // An empty placeholder, with the text set straight after.
    addField(content, y + 18, TextBorderStyle::RoundedRect, "")->setText("13812345678");
    // At y + 56 the second field starts 7 points below the first, which ends at y + 49.
    auto* right = addField(content, y + 56, TextBorderStyle::RoundedRect, "");
    right->setText("¥ 50.00");
    right->setTextAlignment(TextAlignment::Right);
    // With y at 240, the caption falls at 336 and the disabled field at 354.
    addCaption(content, y + 96, "Disabled");
    auto* disabled = addField(content, y + 114, TextBorderStyle::RoundedRect, "");
    disabled->setText("不可编辑");
    disabled->setEnabled(false);
}

void textInputPagesBuildEditing(View& content) {
    addCaption(content, 8, "Secure entry: dots, never the text");
    auto* password = addField(content, 26, TextBorderStyle::RoundedRect, "输入6-16位密码");
    // Secure entry is switched on before the text is set.
    password->setSecureTextEntry(true);
    password->setText("secret88");

    // Each sample takes 60 points (the caption, a field 18 below it and an 11-point gap), giving
    // 8, 68, 128 and 188.
    addCaption(content, 68, "Clear button always, and a number pad");
    auto* number = addField(content, 86, TextBorderStyle::RoundedRect, "请输入真实手机号");
    number->setKeyboardType(KeyboardType::NumberPad);
    number->setClearButtonMode(TextFieldViewMode::Always);
    number->setText("13812345678");

    addCaption(content, 128, "Being edited: clear button while editing");
    auto* editing = addField(content, 146, TextBorderStyle::RoundedRect, "");
    editing->setClearButtonMode(TextFieldViewMode::WhileEditing);
    editing->setText("张三");
    // The only field on the page asked to become first responder, so it alone is in the editing
    // state.
    editing->becomeFirstResponder();

    addCaption(content, 188, "In a settings row");
    View* row = addRow(content, 206, "账号", 44);
    // x 80 leaves room for the row's title, a width of the row minus 90 keeps 10 points clear on
    // the right, and 7 + 30 + 7 fills the 44-point row.
    auto* account = row->makeSubview<TextField>(Rect{80, 7, row->frame().width() - 90, 30});
    account->setPlaceholder("输入手机号/Tuvo号");
    account->setFont(Font::systemFontOfSize(16));
    account->setReturnKeyType(ReturnKeyType::Done);
}

void buildTextView(View& content) {
    addCaption(content, 8, "Feedback form: text view over a rounded white box");
    // The white box shares the text view's frame and is made before it, underneath; the text view
    // sets no background of its own.
    auto* back = content.makeSubview<View>(Rect{kMargin, 26, kFieldWidth, 140});
    back->setBackgroundColor(Color::whiteColor());
    back->setCornerRadius(10);
    back->setBorder(1, Color::rgb(194, 194, 194));
    auto* view = content.makeSubview<TextView>(Rect{kMargin, 26, kFieldWidth, 140});
    view->setFont(Font::systemFontOfSize(14));
    view->setText("通话质量很好，希望增加更多城市的本地号码。\n第二行：Calls over the data network cost less.");
    addCaption(content, 178, "Read only, centred");
    auto* readOnly = content.makeSubview<TextView>(Rect{kMargin, 196, kFieldWidth, 60});
    readOnly->setBackgroundColor(Color::whiteColor());
    // Editing is switched off before the text is set.
    readOnly->setEditable(false);
    readOnly->setTextAlignment(TextAlignment::Center);
    readOnly->setFont(Font::systemFontOfSize(15));
    readOnly->setText("只读文字\n居中对齐");
}

void buildSearchBar(View& content) {
    addCaption(content, 8, "Idle, with the contact list's placeholder and tint");
    // Search bars span content's full width from x 0 at SearchBar::kHeight; their captions sit at
    // 8, 80 and 152.
    auto* idle = content.makeSubview<SearchBar>(Rect{0, 26, content.frame().width(), SearchBar::kHeight});
    idle->setPlaceholder("可按数字，拼音，拼音首字母搜索");
    idle->setTintColor(Color::rgb(206, 213, 216));
    addCaption(content, 80, "Searching: text, clear button, cancel");
    auto* searching = content.makeSubview<SearchBar>(Rect{0, 98, content.frame().width(), SearchBar::kHeight});
    searching->setText("zhang");
    // The text is set before the bar takes focus.
    searching->becomeFirstResponder();
    addCaption(content, 152, "Default tint, cancel always shown");
    auto* always = content.makeSubview<SearchBar>(Rect{0, 170, content.frame().width(), SearchBar::kHeight});
    always->setPlaceholder("搜索");
    // Shown without focus or text, only with the cancel button turned on.
    always->setShowsCancelButton(true);
}

// Two of these pages share the category "TextFields" and are told apart by their page names.
const GalleryPageRegistration kBorders{"TextFields", "borders", buildBorders};
const GalleryPageRegistration kTextInputPagesEditing{"TextFields", "editing", textInputPagesBuildEditing};
const GalleryPageRegistration kTextView{"TextView", "form", buildTextView};
const GalleryPageRegistration kSearchBar{"SearchBar", "states", buildSearchBar};

}  // namespace
}  // namespace gallery
