#pragma once
// A row of the SMS invitation picker: the check mark, the name and the first number with the
// searched digits in green.
#include "platform/ui/TableViewCell.h"

struct PersonRowNode;

namespace platform::ui {
class CustomFontLabel;
class ImageView;
class Label;
}  // namespace platform::ui

class SendSMSCell : public platform::ui::TableViewCell {
public:
    enum Tag { kTagName = 111, kTagCheck = 211, kTagNumber = 311 };
    static constexpr const char* kReuseIdentifier = "Cell";
    static constexpr const char* kSelectedImage = "profile_botStatusOn.png";
    static constexpr const char* kNotSelectedImage = "CellNotSelected.png";

    SendSMSCell();

    void setTableViewCell(const PersonRowNode& node);

    platform::ui::ImageView* checkImage() const { return checkImage_; }
    platform::ui::Label* nameLabel() const { return nameLabel_; }
    platform::ui::CustomFontLabel* numberLabel() const { return numberLabel_; }

private:
    platform::ui::ImageView* checkImage_ = nullptr;
    platform::ui::Label* nameLabel_ = nullptr;
    platform::ui::CustomFontLabel* numberLabel_ = nullptr;
};
