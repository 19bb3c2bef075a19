#pragma once
// A search bar: a rounded search field with a magnifier in a tinted bar, and a cancel button
// beside the field while the field has the keyboard (or always, when asked). The field's
// return key is the keyboard's search key. A search display controller listens to the bar
// besides its delegate, to start and end searching.
#include "platform/ui/Color.h"
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/SearchBarDelegate.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::ui {

class Button;
class TextField;

class SearchBar : public View {
public:
    static constexpr double kHeight = 44;

    explicit SearchBar(const Rect& frame = {});
    ~SearchBar() override;

    std::string text() const;
    // As code sets it: textDidChange is not called.
    void setText(const std::string& text);
    std::string placeholder() const;
    void setPlaceholder(const std::string& placeholder);
    Color tintColor() const { return tint_; }
    void setTintColor(const Color& tint);
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows);
    // Room kept free at the bar's right end, under a table's index strip when the bar heads
    // that table; the field ends before it.
    void setTrailingRoom(double room);
    bool cancelButtonShown() const;
    void setKeyboardType(KeyboardType type);
    void setAutocapitalizationType(TextAutocapitalizationType type);
    void setAutocorrectionType(TextAutocorrectionType type);

    void setDelegate(DelegatePointer<SearchBarDelegate> delegate) { delegate_ = std::move(delegate); }
    SearchBarDelegate* delegate() const { return delegate_.get(); }
    // The search display controller's ear: told everything the delegate is told, after it.
    void setListener(SearchBarDelegate* listener) { listener_ = listener; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;

    TextField* searchField() const { return field_; }
    Button* cancelButton() const { return cancel_; }

    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class FieldDelegate;
    friend class FieldDelegate;

    void layoutContent();
    void updateCancelButton();
    void cancelTapped();
    template <class Call>
    void tellAll(Call&& call);

    TextField* field_ = nullptr;
    Button* cancel_ = nullptr;
    std::unique_ptr<FieldDelegate> fieldDelegate_;
    Rect pill_;  // the white rounded box the field sits in
    Color tint_ = Color::rgb(176, 188, 205);
    bool showsCancel_ = false;
    double trailingRoom_ = 0;
    DelegatePointer<SearchBarDelegate> delegate_;
    SearchBarDelegate* listener_ = nullptr;
};

}  // namespace platform::ui
