#pragma once
// A cell of the recommended-apps grid: the application's icon (loaded from its address, the
// kit's placeholder until then) over its name.
#include "platform/kits/promotion/PromoGridView.h"
#include "platform/kits/promotion/PromoImageView.h"
#include "platform/ui/Label.h"

#include <string>

class GridViewCellDemo : public platform::PromoGridCell {
public:
    explicit GridViewCellDemo(std::string identifier = {});

    platform::PromoImageView* imageView() const { return imageView_; }
    platform::ui::Label* titleLabel() const { return titleLabel_; }

    void layoutSubviews() override;

private:
    platform::PromoImageView* imageView_ = nullptr;
    platform::ui::Label* titleLabel_ = nullptr;
};
