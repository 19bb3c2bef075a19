#pragma once
// The menu cell of the More tab and the account manager: an icon and a caption in fixed
// places. Its users add further views (values, hints, buttons) to it themselves.
#include "platform/ui/TableViewCell.h"

#include <string>

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

class MoreCellView : public platform::ui::TableViewCell {
public:
    explicit MoreCellView(platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
                          std::string reuseIdentifier = {});

    platform::ui::ImageView* IconView() const { return iconView_; }
    platform::ui::Label* textLable() const { return textLable_; }

private:
    platform::ui::ImageView* iconView_ = nullptr;
    platform::ui::Label* textLable_ = nullptr;
};
