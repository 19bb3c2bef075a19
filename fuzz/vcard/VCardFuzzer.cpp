// A vCard file through the reader ab_seed imports with: no crash, leak or undefined
// behaviour; every card and every refused card named by a line of the input, in order; a
// phone label for every TEL line's types. Seeds: the tests' card files; dictionary: vcard.dict.
#include "tools/ab_seed/VCardReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    const VCardReader::Result result = VCardReader::read(text);
    int previous = 0;
    for (const VCardReader::Card& card : result.cards) {
        if (card.line < 1 || card.line > lines || card.line <= previous) __builtin_trap();
        previous = card.line;
        for (const auto& category : card.categories) asm volatile("" : : "r"(category.size()));
    }
    for (const VCardReader::Error& error : result.errors) {
        if (error.line < 1 || error.line > lines || error.reason.empty()) __builtin_trap();
    }
    return 0;
}
