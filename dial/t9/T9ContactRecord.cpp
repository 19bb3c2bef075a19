/*
 * Builds one search hit from its parts: the three texts are taken by value and moved into the
 * record, so temporaries passed in cost no string copy.
 */
#include "dial/t9/T9ContactRecord.h"

#include <utility>

T9ContactRecord::T9ContactRecord(std::int32_t index, std::int32_t abRecordID, std::uint32_t searchGroup,
                                 std::string strName, std::string strValue, std::string strPinyinOfAcronym,
                                 T9Range rangeMatch)
    : index_(index),
      abRecordID_(abRecordID),
      searchGroup_(searchGroup),
      strName_(std::move(strName)),
      strValue_(std::move(strValue)),
      strPinyinOfAcronym_(std::move(strPinyinOfAcronym)),
      rangeMatch_(rangeMatch) {}
