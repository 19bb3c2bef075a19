#pragma once
// What the account helpers read of an address-book person: the name parts and the phone
// entries. The address-book stand-in fills these from its records.
#include <optional>
#include <string>
#include <vector>

namespace platform {
struct Person;
}

struct AddressBookPerson {
    std::optional<std::string> firstName;
    std::optional<std::string> firstNamePhonetic;
    std::optional<std::string> lastName;
    std::optional<std::string> lastNamePhonetic;
    std::optional<std::string> organization;

    // The name parts of an address-book record.
    static AddressBookPerson of(const platform::Person& person);
};

// One entry of a person's phone-number list: its label as the platform localises it
// ("手机", "住宅", ...) and its number, absent for an entry without a value.
struct AddressBookPhoneEntry {
    std::string localizedLabel;
    std::optional<std::string> number;

    // The record's phone entries with their labels as the address book shows them.
    static std::vector<AddressBookPhoneEntry> listOf(const platform::Person& person);
};
