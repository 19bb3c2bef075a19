// Buttons in each of their states: the rounded-rect kind, a stretchable background image, an
// image beside a title, images and title colours per state, and a title too long to fit.
#include "platform/ui/Button.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

namespace gallery {
namespace {

using namespace platform::ui;

// Each flag present in state is applied on its own, so a state holding several flags applies them
// all.
void putInState(Button& button, ControlState state) {
    if (state & StateHighlighted) button.setHighlighted(true);
    if (state & StateSelected) button.setSelected(true);
    if (state & StateDisabled) button.setEnabled(false);
}

// Every button is configured for all its states first and only switched into `state` at the end,
// so the four pages share one layout and differ only in state.
void buildButtons(View& content, ControlState state) {
    std::vector<Button*> buttons;
    // Records the button and hands it back, so calls chain straight off add(...).
    const auto add = [&](Button* button) {
        buttons.push_back(button);
        return button;
    };

    addCaption(content, 8, "Rounded rect: a title, a title too long to fit");
    // Two 145-wide buttons with a 10 gap: 10..155 and 165..310.
    add(content.makeSubview<Button>(Rect{10, 26, 145, 44}, ButtonType::RoundedRect))->setTitle("呼叫 Call");
    add(content.makeSubview<Button>(Rect{165, 26, 145, 44}, ButtonType::RoundedRect))
        ->setTitle("A long title 一个很长的按钮标题");

    addCaption(content, 80, "Stretchable background image per state");
    auto* login = add(content.makeSubview<Button>(Rect{18, 98, 284, 42}));
    login->setBackgroundImage(Image::named("button_normal.png"));
    // Only normal and highlighted get a background image here.
    login->setBackgroundImage(Image::named("button_press_down.png"), StateHighlighted);
    login->setTitle("登录");
    login->setTitleFont(Font::boldSystemFontOfSize(18));

    addCaption(content, 150, "Image and title; check box with a selected image");
    auto* call = add(content.makeSubview<Button>(Rect{10, 168, 145, 44}));
    call->setBackgroundColor(Color::whiteColor());
    call->setCornerRadius(8);
    call->setImage(Image::named("pb_phone_call_nor.png"));
    call->setImage(Image::named("pb_phone_call_dis.png"), StateDisabled);
    call->setTitle("拨打电话");
    call->setTitleColor(Color::rgb(50, 79, 133));
    call->setTitleColor(Color::rgb(4, 127, 240), StateHighlighted);
    call->setTitleEdgeInsets({0, 6, 0, -6});
    auto* remember = add(content.makeSubview<Button>(Rect{165, 168, 145, 44}));
    remember->setImage(Image::named("noselect.png"));
    remember->setImage(Image::named("select.png"), StateSelected);
    remember->setTitle("记住密码");
    remember->setTitleColor(Color::darkGrayColor());
    remember->setTitleFont(Font::systemFontOfSize(15));
    remember->setTitleEdgeInsets({0, 6, 0, -6});

    addCaption(content, 222, "Images per state: a keypad key, a tab");
    View* panel = addDarkPanel(content, Rect{10, 240, 300, 60});
    // Frames inside the panel are relative to it: the key's x 20 lands at 30 on the page.
    auto* key = add(panel->makeSubview<Button>(Rect{20, 6, 76, 48}));
    key->setImage(Image::named("Calling_Number_5_Normal"));
    key->setImage(Image::named("Calling_Number_5_Down"), StateHighlighted);
    auto* tab = add(panel->makeSubview<Button>(Rect{150, 5, 64, 49}));
    tab->setImage(Image::named("tab_1_nor"));
    tab->setImage(Image::named("tab_1_pre"), StateHighlighted);
    tab->setImage(Image::named("tab_1_pre"), StateSelected);

    addCaption(content, 310, "Title colour and background image per state");
    // x 35 plus width 250 leaves 35 on either side of a 320-wide page.
    auto* choice = add(content.makeSubview<Button>(Rect{35, 328, 250, 40}));
    choice->setBackgroundImage(Image::named("btn_unsel.png"));
    choice->setBackgroundImage(Image::named("btn_sel.png"), StateSelected);
    choice->setTitle("充值 100 元");
    choice->setTitleColor(Color::blackColor());
    choice->setTitleColor(Color::whiteColor(), StateHighlighted);
    choice->setTitleColor(Color::whiteColor(), StateSelected);

    // Reaches the buttons in the panel too, since add() collected them.
    for (Button* button : buttons) putInState(*button, state);
}

// Four pages, one per state, all built by buildButtons.
const GalleryPageRegistration kNormal{"Buttons", "normal", [](View& c) { buildButtons(c, StateNormal); }};
const GalleryPageRegistration kHighlighted{"Buttons", "highlighted",
                                           [](View& c) { buildButtons(c, StateHighlighted); }};
const GalleryPageRegistration kSelected{"Buttons", "selected", [](View& c) { buildButtons(c, StateSelected); }};
const GalleryPageRegistration kDisabled{"Buttons", "disabled", [](View& c) { buildButtons(c, StateDisabled); }};

}  // namespace
}  // namespace gallery
