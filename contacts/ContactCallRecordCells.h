#pragma once
// The rows of a call record's detail: the call line (number with the way it was placed, the
// location and talk time, the date and time, the call-back icon) and the cost line.
#include "platform/ui/TableViewCell.h"

#include <string>
#include <string_view>

namespace platform::ui {
class TableView;
}

struct ContactCallRecordValues {
    std::string telephone;
    std::string attribution;
    std::string createdAt;  // "yyyy-MM-dd HH:mm:ss"
    int type = 0;
    std::string callTime;  // "HH:mm:ss" or "mm:ss"
};

// Call-log record types.
inline constexpr int kCallRecordCallBack = 3;
inline constexpr int kCallRecordDirect = 4;
inline constexpr int kCallRecordTelephone = 6;

// The talk time of the call line: none for call-backs and telephone calls, else the call
// log's talk-time text.
std::string callRecordDurationText(int recordType, std::string_view callTime);

struct CallRecordCostLine {
    std::string left;
    std::string right;  // empty: no right text
};
// The cost row: the saving of a direct (0.17 a begun minute) or type-2 (0.29) call, or the
// note of a call-back or telephone call once a talk time is stored.
CallRecordCostLine callRecordCostLine(int recordType, std::string_view callTime);

platform::ui::TableViewCell* makeCallRecordLineCell(platform::ui::TableView& tableView,
                                                    const ContactCallRecordValues& record);
platform::ui::TableViewCell* makeCallRecordCostCell(platform::ui::TableView& tableView,
                                                    const ContactCallRecordValues& record);
