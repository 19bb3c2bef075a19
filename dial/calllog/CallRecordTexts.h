#pragma once
// The texts the call log detail prints for its records: a record's time and date, the talk
// time of a direct call, and the money the direct calls saved (whole minutes, each begun
// minute counted, at 0.19 a minute).
#include "dial/calllog/CallListNode.h"

#include <string>
#include <string_view>

struct TalkTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// "HH:mm:ss" for an 8-character text, else "mm:ss"; all 0 when the text does not read so.
TalkTime parseTalkTime(std::string_view text);
// "%d小时%d分" (a begun minute counts, 60 minutes carry), "%d分%d秒" or "%d秒".
std::string talkTimeText(std::string_view text);
// Minutes charged for one call: a begun minute counts whole.
int chargedMinutes(const TalkTime& time);
// "%0.2f 元" of the direct records' charged minutes at 0.19.
std::string saveMoneyText(const CallListNode& node);

// "HH:mm" and "M月d日" of a "yyyy-MM-dd HH:mm:ss" stamp; empty when it does not read so.
std::string recordTimeText(std::string_view createdAt);
std::string recordDateText(std::string_view createdAt);
