#pragma once
// The cell of every row of the message centre: clear, without accessory or selection look;
// the screen puts a date line or a bubble into its content view.
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <string>

class ChatCustomCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CommentCell";

    ChatCustomCell();

    // Kept for the cell's users; the message centre draws its dates itself.
    platform::ui::Label* dateLabel() const { return dateLabel_; }
    void setDateLabel(platform::ui::Label* label) { dateLabel_ = label; }

private:
    platform::ui::Label* dateLabel_ = nullptr;
};
