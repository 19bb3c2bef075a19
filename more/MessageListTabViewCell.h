#pragma once
// A row of the announcement list: the unread mark (tag 1), the title (tag 2) and the short
// time (tag 3). Filling a row sets every part, so a reused cell shows nothing of its last row.
#include "platform/ui/TableViewCell.h"

#include <string>

class MessageListTabViewCell : public platform::ui::TableViewCell {
public:
    static constexpr int kUnreadMarkTag = 1;
    static constexpr int kTitleTag = 2;
    static constexpr int kTimeTag = 3;

    explicit MessageListTabViewCell(platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
                                    std::string reuseIdentifier = {});

    // isRead: the store's flag text, "YES" or "NO".
    void customTableViewCell(const std::string& title, const std::string& time, const std::string& isRead);
    // The look of a read row: no mark, the title moved to the left edge.
    void showAsRead();

    // The time keeps its distance to the content's right edge when the accessory or the
    // editing controls narrow the content.
    void layoutSubviews() override;
};
