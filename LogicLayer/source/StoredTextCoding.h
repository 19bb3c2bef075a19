#pragma once
// Free texts in the message and call-log tables are kept percent-escaped in UTF-8, the form
// the files have always had. Values are bound, so the escaping is about the file format only.
#include <string>
#include <string_view>

// Every byte outside A-Z a-z 0-9 - . _ ~ becomes "%XX" (upper-case hex).
std::string escapeStoredText(std::string_view text);
// Undoes the escaping. A "%" not followed by two hex digits stays as it is, so a text stored
// by hand (or by an older client) is never lost.
std::string unescapeStoredText(std::string_view text);
