/*
 * Builds T9 contact lists for the tests: a head node from withHead, then one node per entry,
 * indexed by the entry's position in the vector.
 */
#include "tests/dial/t9/T9Fixtures.h"


namespace t9test {

T9ContactNode nodeOf(int index, const Entry& entry) {
    return T9ContactNode::entry(index, entry.recordId, entry.name, entry.phone);
}

T9ContactList listOf(const std::vector<Entry>& entries) {
    T9ContactList list = T9ContactList::withHead();
    for (std::size_t i = 0; i < entries.size(); ++i) list.add(nodeOf(static_cast<int>(i), entries[i]));
    return list;
}

} // namespace t9test
