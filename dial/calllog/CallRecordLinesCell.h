#pragma once
// The call log detail's cell of the direct calls or of the call-backs: per number a header
// line "<number>(Tuvo直拨)" / "(Tuvo回拨)", then a line per call with its time, the talk time of
// a direct call, and its date when it differs from the call above it; 20 points a line.
#include "dial/calllog/CallListNode.h"
#include "platform/ui/TableViewCell.h"

#include <vector>

class CallRecordLinesCell : public platform::ui::TableViewCell {
public:
    static constexpr double kLineHeight = 20;

    CallRecordLinesCell(const std::vector<PhoneCallListNode>& list, bool direct);

    // Header and record lines of the list.
    static int lineCount(const std::vector<PhoneCallListNode>& list);
    // The row's height: the lines plus 10 points.
    static double rowHeight(const std::vector<PhoneCallListNode>& list);
};
