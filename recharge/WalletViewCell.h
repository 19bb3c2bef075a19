#pragma once
// A row of the earn-credit list: icon by kind, title, description. Kinds other earn-credit
// items use (check-in, feedback, reward, microblog share, recharge-bonus notice) have their
// icons too; a reward row's title is bold red; an unknown kind has no icon.
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <string>

class WalletViewCell : public platform::ui::TableViewCell {
public:
    explicit WalletViewCell(platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
                            std::string reuseIdentifier = {});

    // The icon's image name for a kind; empty for a kind not in the table.
    static std::string iconNameForKind(const std::string& kind);

    // Title in black system font 16, the description without carriage returns and line feeds,
    // then the kind's icon (and for "recv_award" the bold red title).
    void setLabelText(const std::string& title, const std::string& describe, const std::string& type);

    platform::ui::ImageView* iconView() const { return iconView_; }
    platform::ui::Label* titleLabel() const { return titleLabel_; }
    platform::ui::Label* describeLabel() const { return describeLabel_; }
    const std::string& iconName() const { return iconName_; }

    // The title and description run 225 points from x 65, past the disclosure arrow's column:
    // the content reaches to the row's right edge so that they are not cut where the arrow's
    // column begins (the arrow stays drawn over the row's edge).
    void layoutSubviews() override;

private:
    platform::ui::ImageView* iconView_ = nullptr;
    platform::ui::Label* titleLabel_ = nullptr;
    platform::ui::Label* describeLabel_ = nullptr;
    std::string iconName_;
};
