// The texts of the call log detail: talk times, the money direct calls saved, record times
// and dates.
#include "dial/calllog/CallRecordTexts.h"

#include <gtest/gtest.h>

namespace {

// Talk times come as "MM:SS" or "HH:MM:SS". With hours present, a begun minute rounds up; 01:59:10
// carries to 2小时0分. Without hours, minutes and seconds show as they are. Unreadable text, empty
// text, zero, and minutes past 59 such as "61:00" all give 0秒.
TEST(CallRecordTextsTest, TalkTimes) {
    const std::pair<const char*, const char*> cases[] = {
        {"01:05:30", "1小时6分"},  // a begun minute counts
        {"00:45", "45秒"},
        {"59:59", "59分59秒"},
        {"01:59:10", "2小时0分"},  // the minute carries into the hour
        {"02:10:00", "2小时10分"},
        {"x", "0秒"},
        {"", "0秒"},
        {"00:00", "0秒"},
        {"12:3a", "0秒"},
        {"1:05", "1分5秒"},
        {"61:00", "0秒"},
        {"00:00:07", "7秒"},
        {"00:02:07", "2分7秒"},
    };
    for (const auto& [stored, text] : cases) EXPECT_EQ(talkTimeText(stored), text) << stored;
}

// Builds one direct entry and one call-back entry for the same number. Each record has the same
// stamp, type "1" for direct and "2" for call-back, and its own talk time.
CallListNode directCalls(std::vector<std::string> talkTimes, std::vector<std::string> callBackTimes = {}) {
    CallListNode node;
    PhoneCallListNode direct;
    direct.phoneNum = "13800000001";
    for (const auto& t : talkTimes) direct.appendRecord("1", "2026-12-13 10:00:00", t);
    node.directCallListArray.push_back(direct);
    PhoneCallListNode callBack;
    callBack.phoneNum = "13800000001";
    for (const auto& t : callBackTimes) callBack.appendRecord("2", "2026-12-13 10:00:00", t);
    node.callBackCallListArray.push_back(callBack);
    return node;
}

TEST(CallRecordTextsTest, SavingsCountBegunMinutesOfDirectCallsOnly) {
    // 66 + 1 whole minutes at 0.19.
    EXPECT_EQ(saveMoneyText(directCalls({"01:05:30", "00:45"})), "12.73 元");
    // The call-back's ten minutes add nothing, since only direct calls count.
    EXPECT_EQ(saveMoneyText(directCalls({"01:05:30", "00:45"}, {"10:00"})), "12.73 元");
    // Zero and unreadable talk times count no minutes.
    EXPECT_EQ(saveMoneyText(directCalls({"00:00", "x"})), "0.00 元");
    // An even hour: 60 × 0.19 = 11.40.
    EXPECT_EQ(saveMoneyText(directCalls({"01:00:00"})), "11.40 元");
    // A node with no entries still formats to two decimals.
    EXPECT_EQ(saveMoneyText(CallListNode{}), "0.00 元");
}

TEST(CallRecordTextsTest, RecordTimeAndDate) {
    EXPECT_EQ(recordTimeText("2026-03-05 08:07:00"), "08:07");
    EXPECT_EQ(recordDateText("2026-03-05 08:07:00"), "3月5日");
    EXPECT_EQ(recordDateText("2026-12-25 23:59:59"), "12月25日");
    // February 30 is not a real date, so the time text is empty rather than "08:07".
    EXPECT_EQ(recordTimeText("2026-02-30 08:07:00"), "");
    EXPECT_EQ(recordDateText("bad"), "");
}

}  // namespace
