#pragma once
// A row of the call log tab: the call mark, the name line (with the number of calls when
// there are several), the number, the date of the newest call and the number's location,
// over a white separator line at the row's foot.
#include "platform/ui/TableViewCell.h"

#include <string>

struct CallListNode;

class MyCallListTableViewCell : public platform::ui::TableViewCell {
public:
    enum Tag : int { kTagMark = 1, kTagNumber = 2, kTagDate = 3, kTagLocation = 4, kTagName = 5 };

    MyCallListTableViewCell(platform::ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    void setLabelText(const std::string& name, const CallListNode& node);

protected:
    void drawContent(QPainter& painter) override;
};
