#pragma once
// Byte-level rules of the T9 search: which bytes a phone key stands for (ITU-T E.161 letters),
// the sort keys computed once per entry, and the text order used when sort keys are equal.
#include <string>

// 0 when the byte belongs to the key (digit or letter of either case), -1 otherwise. Keys
// outside 0-9 and bytes 0x80-0xFF match nothing.
int t9_key_matches_char(int key, unsigned char byte);
// The same with upper-case letters only: where a pinyin syllable may start.
int t9_key_matches_upper(int key, unsigned char byte);

// Ten base-36 digits: letters 0-25 (case ignored), "0".."9" 25..34, other bytes 36, past the
// end 0. An empty text gives 0.
double t9_text_sort_key(const std::string& text);
// Eleven base-10 digits: a digit its value, a byte above "9" 9, below "0" (also 0x80-0xFF read
// as signed) 0, past the end 0.
double t9_phone_sort_key(const std::string& text);

// -1, 0 or 1. An empty text orders first; bytes compare with A-Z folded to a-z, read signed.
int t9_compare_text(const std::string& a, const std::string& b);
