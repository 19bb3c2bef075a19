#pragma once
// Entry lists for the T9 engine tests: entries as the search wrapper makes them (blanks
// removed, pinyin and acronym from the name, sort keys), behind the head node loaders skip.
#include "dial/t9/T9Types.h"

#include <string>
#include <vector>

namespace t9test {

struct Entry {
    int recordId;
    std::string name;
    std::string phone;
};

T9ContactNode nodeOf(int index, const Entry& entry);
T9ContactList listOf(const std::vector<Entry>& entries);

} // namespace t9test
