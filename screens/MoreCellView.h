#pragma once
// The menu cell of the account manager and the More tab: an icon and a caption in fixed
// places. Its users add further views (values, buttons, hints) to it themselves.
#include "platform/ui/TableViewCell.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

class MoreCellView : public platform::ui::TableViewCell {
public:
    explicit MoreCellView(platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
                          std::string reuseIdentifier = {});

    platform::ui::ImageView* IconView() const { return IconView_; }
    platform::ui::Label* textLable() const { return textLable_; }

private:
    platform::ui::ImageView* IconView_ = nullptr;
    platform::ui::Label* textLable_ = nullptr;
};
