#pragma once
// The pieces the account forms of the More tab's stack build alike: the grouped table over
// the grey screen, a row's bold caption and its text field, and the blue-grey note.
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class Button;
class ImageView;
class Label;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
class TextField;
class TextFieldDelegate;
class View;
}  // namespace platform::ui

namespace account_form {

// The screens' grey (237) background.
void paintBackground(platform::ui::View* view);
// A grouped table with clear background, grey single-line separators, no scrolling.
template <class Screen>
platform::ui::TableView* addGroupedTable(platform::ui::View* parent, const platform::ui::Rect& frame,
                                         const std::shared_ptr<Screen>& screen);
platform::ui::TableView* addGroupedTable(platform::ui::View* parent, const platform::ui::Rect& frame,
                                         platform::ui::DelegatePointer<platform::ui::TableViewDataSource> dataSource,
                                         platform::ui::DelegatePointer<platform::ui::TableViewDelegate> delegate);
// The account country as "name (code)", 中国 (+86) when none is set.
std::string accountCountryText();
// A stored phone without a leading copy of the account's country code written with "00".
std::string withoutCountryPrefix(const std::string& phone);

// Characters as a person counts them (code points of the UTF-8 text).
std::size_t characterCount(const std::string& text);
// 6 to 16 characters.
bool passwordLengthFits(const std::string& password);
// Gives the field the keyboard once the cell that holds it is on screen.
void focusSoon(platform::ui::TextField* field);

// A clear label in the given font.
platform::ui::Label* addCaption(platform::ui::View* parent, const platform::ui::Rect& frame, const std::string& text,
                                double boldSize = 17);
// A black 17-point field with the Done key and a clear button while editing.
platform::ui::TextField* addField(platform::ui::View* parent, const platform::ui::Rect& frame,
                                  const std::string& objectName,
                                  platform::ui::DelegatePointer<platform::ui::TextFieldDelegate> delegate);
// The screens' own 320 x 44 bar ("navigation_bg.png") with a white bold title and a 50 x 30
// "返回" button at (5, 5); the bar takes touches, so buttons added to it work.
platform::ui::ImageView* addCustomBar(platform::ui::View* parent, const std::string& title,
                                      const std::string& backObjectName, std::function<void()> back);
// A 50 x 30 button of such a bar with the given title and images, white title in 14 points.
platform::ui::Button* addBarButton(platform::ui::View* bar, const platform::ui::Rect& frame, const std::string& title,
                                   const std::string& normalImage, const std::string& pressedImage,
                                   const std::string& objectName, std::function<void()> action);
// Several lines of 14-point blue-grey text with a white shadow one point down.
platform::ui::Label* addNote(platform::ui::View* parent, const platform::ui::Rect& frame, const std::string& text);

template <class Screen>
platform::ui::TableView* addGroupedTable(platform::ui::View* parent, const platform::ui::Rect& frame,
                                         const std::shared_ptr<Screen>& screen) {
    return addGroupedTable(parent, frame, platform::ui::DelegatePointer<platform::ui::TableViewDataSource>(screen),
                           platform::ui::DelegatePointer<platform::ui::TableViewDelegate>(screen));
}

}  // namespace account_form
