#pragma once
// Reads vCard 3.0 and 4.0 files into address-book people: folded lines, the \, \; \n
// escapes, N, FN, NICKNAME, ORG (with department), TITLE, BDAY, EMAIL, ADR, TEL with its
// TYPE as a label, X-PHONETIC-FIRST-NAME / -LAST-NAME, base64 PHOTO and CATEGORIES.
// A malformed card (also one with a line that is not valid UTF-8 or holds a NUL) is left out
// and reported with its line; the others are read.
#include "platform/addressbook/AddressBookRecords.h"

#include <string>
#include <string_view>
#include <vector>

class VCardReader {
public:
    struct Card {
        platform::Person person;
        std::vector<std::string> categories;  // group names
        int line = 0;                         // where the card begins
    };
    struct Error {
        int line = 0;
        std::string reason;
    };
    struct Result {
        std::vector<Card> cards;
        std::vector<Error> errors;
    };

    static Result read(std::string_view text);

    // The label a TEL line's types stand for (lower-case types, e.g. {"cell", "voice"}).
    static std::string phoneLabel(const std::vector<std::string>& types);

    VCardReader() = delete;
};
