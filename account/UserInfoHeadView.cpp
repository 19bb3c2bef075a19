/*
 * Builds the profile header from the given image name, name and signature, placing the photo, the
 * name field and the signature text on its bubble near the bottom of a 500-point-high area. The
 * header is its own name field's delegate, so Return closes the keyboard. When built with isPush,
 * a clear button laid over the header calls headAction. headAction reaches the main window's tab
 * bar through the shell and pushes a new profile controller onto the More tab's stack.
 */
#include "account/UserInfoHeadView.h"

#include "account/AccountShell.h"
#include "account/UserInfoViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DataDetectorTypes.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

namespace {
// Index of the More tab among the root tab bar's controllers, the fifth tab.
constexpr int kMoreTab = 4;
}

UserInfoHeadView::UserInfoHeadView(const Rect& frame, const std::string& heardImageName, const std::string& name,
                                   const std::string& signature, bool isEditable, bool isPush, AccountShell* shell)
    : View(frame), shell_(shell) {
    setBackgroundColor(Color::rgb(237, 237, 237));
    if (isPush) {
        // It spans the full 320 by 500 header, so a tap on the header opens the profile.
        auto* cover = makeSubview<Button>(Rect{0, 0, 320, 500}, ButtonType::Custom);
        cover->setObjectName("userInfoHead.push");
        cover->setBackgroundColor(Color::clearColor());
        cover->addTarget(TouchUpInside, [this](Control&) { headAction(); });
    }
    photo_ = makeSubview<ImageView>(Rect{10, 405, 80, 80}, Image::named(heardImageName));
    photo_->setObjectName("userInfoHead.photo");

    nameField_ = makeSubview<TextField>(Rect{100, 410, 200, 40});
    nameField_->setObjectName("userInfoHead.name");
    nameField_->setPlaceholder("请填写真实姓名");
    nameField_->setKeyboardType(KeyboardType::Default);
    nameField_->setFont(Font::systemFontOfSize(17));
    nameField_->setTextColor(Color::whiteColor());
    nameField_->setText(name);
    nameField_->setDelegate(static_cast<TextFieldDelegate*>(this));

    signatureImage_ = makeSubview<ImageView>(Rect{90, 440, 220, 40},
                                             Image::named("signature.png").stretchableImage(48, 40));
    signatureImage_->setObjectName("userInfoHead.signatureImage");
    signatureImage_->setUserInteractionEnabled(true);

    signatureInput_ = makeSubview<TextView>(Rect{115, 440, 200, 40});
    signatureInput_->setObjectName("userInfoHead.signature");
    signatureInput_->setReturnKeyType(ReturnKeyType::Done);
    signatureInput_->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    signatureInput_->setScrollEnabled(false);
    signatureInput_->setDataDetectorTypes(DataDetectorTypeAll);
    signatureInput_->setBackgroundColor(Color::clearColor());
    signatureInput_->setFont(Font::systemFontOfSize(15));
    signatureInput_->setTextColor(Color::whiteColor());
    signatureInput_->setText(signature);

    // A read-only header still shows both values but takes no edits.
    if (!isEditable) {
        nameField_->setEnabled(false);
        signatureInput_->setEditable(false);
    }
}

void UserInfoHeadView::headAction() {
    Window* window = shell_ ? shell_->mainWindow() : nullptr;
    auto* tabs = window ? dynamic_cast<TabBarController*>(window->rootViewController()) : nullptr;
    // Without a shell, a window, a tab bar as root or at least five tabs, the tap does nothing.
    if (!tabs || static_cast<int>(tabs->viewControllers().size()) <= kMoreTab) return;
    // Nothing happens either when the More tab's controller is not a navigation controller.
    if (auto* more = dynamic_cast<NavigationController*>(tabs->viewControllers()[kMoreTab].get()))
        more->pushViewController(std::make_shared<UserInfoViewController>(shell_), true);
}

bool UserInfoHeadView::textFieldShouldReturn(TextField& field) {
    field.resignFirstResponder();
    return true;
}
