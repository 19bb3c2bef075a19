/*
 * Copies the name parts and the phone list of a platform address-book record into plain structs
 * that the account helpers read.
 */
#include "Common/AddressBookPerson.h"

#include "platform/addressbook/AddressBook.h"

AddressBookPerson AddressBookPerson::of(const platform::Person& person) {
    return {person.firstName, person.firstNamePhonetic, person.lastName, person.lastNamePhonetic,
            person.organization};
}

std::vector<AddressBookPhoneEntry> AddressBookPhoneEntry::listOf(const platform::Person& person) {
    std::vector<AddressBookPhoneEntry> entries;
    for (const auto& phone : person.phones)
        entries.push_back({platform::AddressBook::copyLocalizedLabel(phone.label), phone.value});
    return entries;
}
