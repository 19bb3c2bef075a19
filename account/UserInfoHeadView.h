#pragma once
// The profile's header: the photo, the name field and the signature on its bubble, over the
// grey background. With `isPush` the whole header is one button that opens another profile
// screen on the More tab's stack.
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::ui {
class ImageView;
class TextField;
class TextView;
}  // namespace platform::ui

class UserInfoHeadView;

// Nothing calls it; screens holding a header may listen.
class UserInfoHeadViewDelegate {
public:
    virtual ~UserInfoHeadViewDelegate() = default;
};

class AccountShell;

class UserInfoHeadView : public platform::ui::View, public platform::ui::TextFieldDelegate {
public:
    UserInfoHeadView(const platform::ui::Rect& frame, const std::string& heardImageName, const std::string& name,
                     const std::string& signature, bool isEditable, bool isPush, AccountShell* shell);

    platform::ui::TextField* nameField() const { return nameField_; }
    platform::ui::ImageView* signatureImage() const { return signatureImage_; }
    platform::ui::TextView* signatureInput() const { return signatureInput_; }
    platform::ui::ImageView* photo() const { return photo_; }

    // Not kept alive by the header.
    void setDelegate(std::weak_ptr<UserInfoHeadViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::weak_ptr<UserInfoHeadViewDelegate> delegate() const { return delegate_; }

    // Pushes a new profile screen onto the More tab's navigation stack.
    void headAction();

    bool textFieldShouldReturn(platform::ui::TextField& field) override;

private:
    AccountShell* const shell_;
    platform::ui::ImageView* photo_ = nullptr;
    platform::ui::TextField* nameField_ = nullptr;
    platform::ui::ImageView* signatureImage_ = nullptr;
    platform::ui::TextView* signatureInput_ = nullptr;
    std::weak_ptr<UserInfoHeadViewDelegate> delegate_;
};
