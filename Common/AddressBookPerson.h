#pragma once
// What the account helpers read of an address-book person: the name parts and the phone
// entries. The address-book stand-in fills these from its records.
#include <optional>
#include <string>

struct AddressBookPerson {
    std::optional<std::string> firstName;
    std::optional<std::string> firstNamePhonetic;
    std::optional<std::string> lastName;
    std::optional<std::string> lastNamePhonetic;
    std::optional<std::string> organization;
};

// One entry of a person's phone-number list: its label as the platform localises it
// ("手机", "住宅", ...) and its number, absent for an entry without a value.
struct AddressBookPhoneEntry {
    std::string localizedLabel;
    std::optional<std::string> number;
};
