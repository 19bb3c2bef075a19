#pragma once
// The contact document the backup sends: a JSON array without white space, one object per
// person in address-book order, members in a fixed order, each present only when the person
// has the value. Strings go through a JSON writer (escaped, nothing dropped), so a name with
// quotes, brackets or a line break and a number with its "+" come back as they were sent.
//
// Labels are matched by their constants, never by their shown text, so every device sends
// what a Chinese device sends: work and home numbers and faxes in their own arrays, every
// other number in "mobileGeneral"; work and home addresses, the others skipped. A later
// number of a kind goes in front of its array, and only the first address of a kind is sent
// (with no later address of the person): the service's stored copies have that shape.
#include "platform/addressbook/AddressBookRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ContactDocument {
public:
    static std::string build(const std::vector<std::shared_ptr<platform::Person>>& people,
                             const std::vector<std::shared_ptr<platform::Group>>& groups);

    // A birthday ("YYYY-MM-DD") as whole seconds from 1970-01-01 UTC to its midnight UTC
    // (negative before 1970); nothing for a text of another form or an impossible date.
    static std::optional<std::int64_t> birthdaySeconds(std::string_view birthday);
    // The date such seconds fall on (UTC), as "YYYY-MM-DD".
    static std::string birthdayText(std::int64_t seconds);

    ContactDocument() = delete;
};
