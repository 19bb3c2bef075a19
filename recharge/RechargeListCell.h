#pragma once
// One goods row of the recharge tab: the left icon with the price drawn on it and the goods
// text beside it. The tab fills the three views.
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class RechargeListCell : public platform::ui::TableViewCell {
public:
    explicit RechargeListCell(platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default);

    platform::ui::ImageView* leftImageView() const { return leftImageView_; }
    platform::ui::Label* leftMoneyLView() const { return leftMoneyLView_; }
    platform::ui::Label* descriptLView() const { return descriptLView_; }

private:
    platform::ui::ImageView* leftImageView_ = nullptr;
    platform::ui::Label* leftMoneyLView_ = nullptr;
    platform::ui::Label* descriptLView_ = nullptr;
};
