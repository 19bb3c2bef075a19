#pragma once
// The view a table makes for a section's title when its delegate gives none: in a plain
// table a translucent grey-blue bar with white bold text; in a grouped table the title in
// blue-grey over the group (footers: smaller, centred, wrapped).
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <string>

namespace platform::ui {

class TableSectionTitleView : public View {
public:
    enum class Kind { PlainHeader, PlainFooter, GroupedHeader, GroupedFooter };

    TableSectionTitleView(Kind kind, std::string title);

    Kind kind() const { return kind_; }
    const std::string& title() const { return title_; }
    // The height the title needs in a table of this width.
    static double heightFor(Kind kind, const std::string& title, double tableWidth);
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;

private:
    static Font fontFor(Kind kind);
    Kind kind_;
    std::string title_;
};

}  // namespace platform::ui
