#pragma once
// The bar at the top of a navigation stack, 44 points high: the top controller's title in
// the middle (bold white 20 pt with a shadow, or the item's title view), its left and right
// bar buttons, and a back button titled after the controller below when the stack is deeper
// than one and the item has no left button. Drawn in the tint colour.
//
// Bar buttons: a custom view is shown as it is (the bar takes it over and keeps it while the
// bar lives); an image item shows its image; a titled item is a small dark rounded button
// with a white title (the Done style a blue one; the plain style the title alone).
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <functional>
#include <optional>
#include <string>

namespace platform::ui {

class BarButtonItem;
class Label;
class NavigationItem;

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;

    explicit NavigationBar(const Rect& frame = {});

    // The bar's own tint, or the application-wide look's tint while one is set.
    Color tintColor() const;
    void setTintColor(const Color& tint);

    // One look for every bar of the application: while set, bars draw only a flat background
    // colour (no gradient, no edge lines) and style their buttons with its tint. nullopt
    // restores the toolkit's own drawing.
    struct FlatAppearance {
        Color background;
        Color tint;
    };
    static void setFlatAppearance(std::optional<FlatAppearance> appearance);
    static std::optional<FlatAppearance> flatAppearance();

    // A picture drawn over the whole bar, stretched to its size (none by default).
    void setBackgroundImage(const Image& image);
    const Image& backgroundImage() const { return backgroundImage_; }

    // Shows `item` (nullptr: an empty bar). With a back title the bar shows a back button,
    // unless the item has a left button or hides the back button. The caller keeps the item
    // alive while it is shown and calls showItem again when it changes.
    void showItem(NavigationItem* item, std::optional<std::string> backTitle);
    NavigationItem* item() const { return item_; }
    // What the back button does (a navigation stack pops).
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    // The parts shown now (for tests and screens that adjust them): nullptr when absent.
    Label* titleLabel() const { return title_; }
    Button* backButton() const { return back_->hidden() ? nullptr : back_; }
    View* leftView() const { return left_.data(); }
    View* rightView() const { return right_.data(); }

    void setFrame(const Rect& frame) override;

protected:
    void drawContent(QPainter& painter) override;

private:
    void drawGradient(QPainter& painter, const QRectF& box) const;
    // The bar's own buttons last as long as the bar and are set up again for each item, so a
    // button whose action changes the bar is never released under the finger.
    Button* makeButton(const char* name);
    View* showItemView(BarButtonItem& item, Button* own);
    void styleBordered(Button* button, const std::string& title, const Image& image, bool done, bool back);
    void tapped(bool left);
    void clearItemViews();
    void layoutItems();

    Color tint_;
    Image backgroundImage_;
    NavigationItem* item_ = nullptr;
    Label* title_ = nullptr;
    Button* back_ = nullptr;
    Button* leftButton_ = nullptr;
    Button* rightButton_ = nullptr;
    QPointer<View> titleView_;
    QPointer<View> left_;   // leftButton_ or the item's custom view
    QPointer<View> right_;  // rightButton_ or the item's custom view
    std::optional<std::string> backTitle_;
    std::function<void()> backAction_;
};

}  // namespace platform::ui
