/*
 * Extends and orders match lists. extend turns each record of a source list into new records for
 * one typed key or character. A record with no match yet may start at any passing byte, while a
 * matched one only continues at the byte right after its last match. Lists are then sorted by
 * where the match starts and by each group's fields, with a quicksort over the record vector.
 */
#include "dial/t9/T9Match.h"

#include "dial/t9/T9Diagnostics.h"
#include "dial/t9/T9Text.h"

#include <functional>
#include <utility>

namespace {

// Equal or unordered keys give 0, so the next field decides.
int compareKeys(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compareTexts(const std::string& a, const std::string& b) { return t9_compare_text(a, b); }

// The order table: the group's sort key, then texts, each step deciding only on a difference.
int compareNodes(std::uint32_t group, const T9ContactNode& a, const T9ContactNode& b) {
    int order = 0;
    switch (group) {
    case T9SearchGroupName:
        // Each assignment keeps the first nonzero result: names with equal nameKey are ordered by
        // name, then by pinyin.
        if ((order = compareKeys(a.nameKey, b.nameKey)) || (order = compareTexts(a.name, b.name))) return order;
        return compareTexts(a.pinyin, b.pinyin);
    case T9SearchGroupPhone:
        if ((order = compareKeys(a.phoneKey, b.phoneKey)) || (order = compareTexts(a.phone, b.phone)) ||
            (order = compareTexts(a.pinyin, b.pinyin)))
            return order;
        return compareTexts(a.name, b.name);
    case T9SearchGroupPinyin:
        if ((order = compareKeys(a.pinyinKey, b.pinyinKey)) || (order = compareTexts(a.pinyin, b.pinyin)) ||
            (order = compareTexts(a.phone, b.phone)))
            return order;
        return compareTexts(a.name, b.name);
    case T9SearchGroupAcronym:
        if ((order = compareKeys(a.acronymKey, b.acronymKey)) || (order = compareTexts(a.acronym, b.acronym)) ||
            (order = compareTexts(a.pinyin, b.pinyin)))
            return order;
        return compareTexts(a.name, b.name);
    default:
        return 0;
    }
}

bool validGroup(std::uint32_t group) { return group >= T9SearchGroupName && group <= T9SearchGroupAcronym; }

using ByteTest = std::function<bool(unsigned char byte, bool runStart)>;

// The records a typed key or character makes of the source, in creation order.
void extend(std::uint32_t group, const T9MatchList* source, T9MatchList* target, const ByteTest& matches) {
    if (!source || !target || source->records.empty()) return;
    if (!validGroup(group)) {
        t9::diagnostic("WHY NO VALID VALUE? nGroup:" + std::to_string(group));
        return;
    }
    target->group = group;
    auto add = [&](const SortedContactDetailInfo& from, std::int32_t position) {
        SortedContactDetailInfo record = from;
        record.sequence = target->count();
        if (from.matchedCount == 0) record.firstPosition = position;
        record.matchedCount = from.matchedCount + 1;
        target->records.push_back(record);
    };
    for (const auto& record : source->records) {
        if (!record.node || record.matchedCount > kT9MaxPositions - 1) continue;
        const std::string& text = record.node->groupText(group);
        if (text.empty()) continue;
        if (record.matchedCount == 0) {
            // A first match may start at any passing byte, so one record can yield several:
            // outside the pinyin group, typing a over "Anna" yields records at positions 1 and 4.
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (matches(static_cast<unsigned char>(text[i]), true)) add(record, static_cast<std::int32_t>(i + 1));
            }
            continue;
        }
        // Positions are stored 1-based (i + 1), so the last one read as a 0-based index is the
        // byte after it: a match starting at byte 2 holds 3, and next tests text[3].
        const auto next = static_cast<std::size_t>(record.position(record.matchedCount - 1));
        // Equal to the size means the text is used up and the record just ends; beyond it breaks
        // an invariant and is logged.
        if (next > text.size()) {
            t9::diagnostic("WHY ( nFirstPos > strlen(pszValue) )? count:" + std::to_string(record.matchedCount) +
                           " pos:" + std::to_string(next));
            continue;
        }
        if (next < text.size() && matches(static_cast<unsigned char>(text[next]), false))
            add(record, static_cast<std::int32_t>(next + 1));
    }
}

void sortRange(std::uint32_t group, std::vector<SortedContactDetailInfo>& r, long first, long last) {
    auto greater = [&](long i, long j) { return t9_compare_match(group, &r[i], &r[j]) > 0; };
    auto order = [&](long i, long j) {
        if (greater(i, j)) std::swap(r[i], r[j]);
    };
    while (first < last) {
        const long size = last - first + 1;
        // Two or three records are settled by compare-and-swap: [3, 1, 2] becomes [1, 3, 2], then
        // [1, 2, 3], and the last step changes nothing.
        if (size == 2) {
            order(first, last);
            return;
        }
        if (size == 3) {
            order(first, first + 1);
            order(first + 1, last);
            order(first, first + 1);
            return;
        }
        // The pivot is copied, so swaps cannot change it; both scans stop at records equal to it.
        const SortedContactDetailInfo pivot = r[first + (last - first) / 2];
        long i = first;
        long j = last;
        while (i <= j) {
            while (t9_compare_match(group, &r[i], &pivot) < 0) ++i;
            while (t9_compare_match(group, &r[j], &pivot) > 0) --j;
            if (i <= j) std::swap(r[i++], r[j--]);
        }
        // Only the left part recurses; the loop carries on with the right part instead of a second
        // call.
        if (first < j) sortRange(group, r, first, j);
        first = i;
    }
}

} // namespace

int t9_compare_match(std::uint32_t group, const SortedContactDetailInfo* a, const SortedContactDetailInfo* b) {
    if (!a || !b || !a->node || !b->node || !validGroup(group)) return 0;
    // An earlier match start sorts first, so a hit at position 1 comes before one at 3; equal
    // starts fall back to the group's field order.
    if (a->matchedCount > 0 && a->firstPosition != b->firstPosition) return a->firstPosition < b->firstPosition ? -1 : 1;
    return compareNodes(group, *a->node, *b->node);
}

void t9_quicksort(std::uint32_t group, std::vector<SortedContactDetailInfo>& records, long first, long last) {
    if (first < 0 || last >= static_cast<long>(records.size())) return;
    sortRange(group, records, first, last);
}

void t9_sort_match_list(std::uint32_t group, T9MatchList* list) {
    if (!list || list->records.size() < 2) return;
    t9_quicksort(group, list->records, 0, static_cast<long>(list->records.size()) - 1);
}

void t9_extend_by_key(std::uint32_t group, int key, const T9MatchList* source, T9MatchList* target) {
    const bool syllableStarts = group == T9SearchGroupPinyin;
    extend(group, source, target, [key, syllableStarts](unsigned char byte, bool runStart) {
        // For the pinyin group a run must begin on a byte t9_key_matches_upper accepts, and every
        // other byte goes through t9_key_matches_char; both answer 0 on a match.
        if (runStart && syllableStarts) return t9_key_matches_upper(key, byte) == 0;
        return t9_key_matches_char(key, byte) == 0;
    });
}

void t9_extend_by_char(std::uint32_t group, unsigned char character, const T9MatchList* source, T9MatchList* target) {
    const bool syllableStarts = group == T9SearchGroupPinyin;
    auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; };
    extend(group, source, target, [=](unsigned char byte, bool runStart) {
        // In the pinyin group a run starts only on an uppercase letter, then ASCII case is folded:
        // typing s over "ZhangSan" can start only at Z or S, matching S at byte 5, position 6.
        if (runStart && syllableStarts && !(byte >= 'A' && byte <= 'Z')) return false;
        return byte == character || fold(byte) == fold(character);
    });
}
