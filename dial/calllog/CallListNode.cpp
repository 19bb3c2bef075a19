/*
 * Fills and reads the call groups: records are appended to one number's parallel arrays, and
 * counts and row ids are gathered across the direct and call-back lists.
 */
#include "dial/calllog/CallListNode.h"

void PhoneCallListNode::appendRecord(const std::string& rowId, const std::string& createdAt,
                                     const std::string& talkTime) {
    // All three arrays grow together, so one index names one record in each.
    rowIdArray.push_back(rowId);
    callTimeArray.push_back(createdAt);
    talkTimeArray.push_back(talkTime);
}

std::size_t CallListNode::recordCount() const {
    std::size_t count = 0;
    for (const auto* list : {&directCallListArray, &callBackCallListArray})
        for (const PhoneCallListNode& entry : *list) count += entry.recordCount();
    return count;
}

std::vector<std::string> CallListNode::allRowIds() const {
    std::vector<std::string> ids;
    for (const auto* list : {&directCallListArray, &callBackCallListArray})
        for (const PhoneCallListNode& entry : *list) ids.insert(ids.end(), entry.rowIdArray.begin(), entry.rowIdArray.end());
    return ids;
}
