#pragma once
// One pay-type row of the pay-type screen: the pay type's icon on the left and its text
// beside it. The screen fills both views.
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class SelectPayTypeViewCell : public platform::ui::TableViewCell {
public:
    explicit SelectPayTypeViewCell(platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default);

    platform::ui::ImageView* leftIconView() const { return leftIconView_; }
    platform::ui::Label* descriptLable() const { return descriptLable_; }

private:
    platform::ui::ImageView* leftIconView_ = nullptr;
    platform::ui::Label* descriptLable_ = nullptr;
};
