#pragma once
// One row of the call log tab: the calls of one contact, or of one number that no contact
// holds, split into direct calls and the rest (call-backs and calls never placed), with one
// PhoneCallListNode per number in each list. Plain values; the tab builds them afresh from
// the store and hands a row's node to the detail screen.
#include <string>
#include <vector>

// The calls of one number within one list, newest first; the three lists run in parallel.
struct PhoneCallListNode {
    std::string phoneNum;
    std::vector<std::string> rowIdArray;     // the records' `rowid`
    std::vector<std::string> callTimeArray;  // `create_at`
    std::vector<std::string> talkTimeArray;  // `calltime`

    void appendRecord(const std::string& rowId, const std::string& createdAt, const std::string& talkTime);
    std::size_t recordCount() const { return rowIdArray.size(); }
};

struct CallListNode {
    static constexpr int kNoPerson = -9999;

    int personId = kNoPerson;
    std::string personPhoneNum;          // of the newest record
    std::string personPhoneAttribution;  // of the newest record
    std::string latestCallDate;          // `create_at` of the newest record
    std::vector<PhoneCallListNode> directCallListArray;
    std::vector<PhoneCallListNode> callBackCallListArray;

    // Records of both lists.
    std::size_t recordCount() const;
    // Every `rowid` of the group, direct list first, each list in its entries' order.
    std::vector<std::string> allRowIds() const;
};
