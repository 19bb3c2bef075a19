#pragma once
// Ordering and growing of match lists: the match order of each group, the sort, and the
// extension of a list by one typed key (digit mode) or one typed character (text mode).
#include "dial/t9/T9Types.h"

#include <cstdint>

// -1, 0 or 1; 0 when either record is absent or the group is unknown.
int t9_compare_match(std::uint32_t group, const SortedContactDetailInfo* a, const SortedContactDetailInfo* b);
// Ascending by t9_compare_match; nothing for an absent or empty list.
void t9_sort_match_list(std::uint32_t group, T9MatchList* list);
// Quicksort over the inclusive range [first, last] (middle pivot, not stable).
void t9_quicksort(std::uint32_t group, std::vector<SortedContactDetailInfo>& records, long first, long last);

// Fill the empty target with the records of the source that the key (or character) extends:
// at matched count 0 a record per starting position, later one more position at the end of
// the run. Nothing when either list is absent or the source is empty.
void t9_extend_by_key(std::uint32_t group, int key, const T9MatchList* source, T9MatchList* target);
void t9_extend_by_char(std::uint32_t group, unsigned char character, const T9MatchList* source, T9MatchList* target);
