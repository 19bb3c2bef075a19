#pragma once
// One hit of the contact search: which person, in which group it matched, the texts to show
// and the matched byte range.
#include <cstdint>
#include <string>

struct T9Range {
    std::uint32_t location = 0;
    std::uint32_t length = 0;
    bool operator==(const T9Range&) const = default;
};

class T9ContactRecord {
public:
    T9ContactRecord(std::int32_t index, std::int32_t abRecordID, std::uint32_t searchGroup, std::string strName,
                    std::string strValue, std::string strPinyinOfAcronym, T9Range rangeMatch);

    std::int32_t abRecordID() const { return abRecordID_; }
    std::uint32_t searchGroup() const { return searchGroup_; }
    const std::string& strName() const { return strName_; }
    // The phone for the name and phone groups, the pinyin or the acronym otherwise.
    const std::string& strValue() const { return strValue_; }
    // The whole pinyin for an acronym hit; strValue otherwise.
    const std::string& strPinyinOfAcronym() const { return strPinyinOfAcronym_; }
    // In strName for the name group, in strValue for the others.
    T9Range rangeMatch() const { return rangeMatch_; }

private:
    std::int32_t index_;
    std::int32_t abRecordID_;
    std::uint32_t searchGroup_;
    std::string strName_;
    std::string strValue_;
    std::string strPinyinOfAcronym_;
    T9Range rangeMatch_;
};
