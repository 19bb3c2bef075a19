#pragma once
// A button: title, title colour, image and background image per state (a state without its
// own falls back to the normal one), insets for the title and the image, a title font. The
// custom kind draws only what it is given; the rounded-rect kind draws the phone's white
// rounded box with a blue title.
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextStyle.h"

#include <map>
#include <string>

namespace platform::ui {

enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };

class Button : public Control {
public:
    explicit Button(const Rect& frame = {}, ButtonType type = ButtonType::Custom);
    static Button* buttonWithType(ButtonType type, View* superview, const Rect& frame = {});

    ButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, ControlState state = StateNormal);
    void setTitleColor(const Color& color, ControlState state = StateNormal);
    void setTitleShadowColor(const Color& color, ControlState state = StateNormal);
    void setImage(const Image& image, ControlState state = StateNormal);
    void setBackgroundImage(const Image& image, ControlState state = StateNormal);
    std::string titleForState(ControlState state) const;
    Image imageForState(ControlState state) const;
    Image backgroundImageForState(ControlState state) const;
    // What the button shows in its current state.
    std::string currentTitle() const { return titleForState(state()); }
    Image currentImage() const { return imageForState(state()); }
    Image currentBackgroundImage() const { return backgroundImageForState(state()); }

    const Font& titleFont() const { return font_; }
    void setTitleFont(const Font& font);
    void setTitleEdgeInsets(const EdgeInsets& insets);
    void setImageEdgeInsets(const EdgeInsets& insets);
    void setContentEdgeInsets(const EdgeInsets& insets);
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    void setTitleLineBreakMode(LineBreakMode mode);
    void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImageWhenHighlighted_ = adjusts; }
    void setShowsTouchWhenHighlighted(bool shows) { showsTouchWhenHighlighted_ = shows; }

    // Where the title and the image are drawn, in the button's coordinates.
    Rect titleRect() const;
    Rect imageRect() const;

    Size sizeThatFits(Size size) const override;
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;

private:
    template <class T>
    static T lookup(const std::map<ControlState, T>& values, ControlState state, T fallback);
    Color titleColorForState(ControlState state) const;
    double contentStart(const Rect& area, double contentWidth) const;
    void drawRoundedRect(QPainter& painter) const;

    ButtonType type_;
    std::map<ControlState, std::string> titles_;
    std::map<ControlState, Color> titleColors_;
    std::map<ControlState, Color> shadowColors_;
    std::map<ControlState, Image> images_;
    std::map<ControlState, Image> backgrounds_;
    Font font_ = Font::boldSystemFontOfSize(15);
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    EdgeInsets contentInsets_;
    ContentHorizontalAlignment horizontal_ = ContentHorizontalAlignment::Center;
    LineBreakMode lineBreak_ = LineBreakMode::MiddleTruncation;
    bool adjustsImageWhenHighlighted_ = true;
    bool showsTouchWhenHighlighted_ = false;
};

}  // namespace platform::ui
