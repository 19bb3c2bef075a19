#pragma once
// A restore: the people of the service's "contactlist" replace every person of the address
// book. The list is read first (an entry that is no object, and a value of the wrong type,
// is skipped); the removals and the additions then go in one save, so a save that fails
// (access taken away meanwhile, a file that refuses the write) leaves the old book whole.
//
// Restored: names, nickname, company, department, job title, birthday, phone numbers (home,
// mobile, work, home fax, work fax, each array in its order), the first home and work
// address and the e-mails. Groups are not restored: their ids are the old device's own.
#include "platform/addressbook/AddressBook.h"
#include "platform/foundation/Value.h"

#include <vector>

class ContactRestore {
public:
    enum class Outcome { Restored, NothingToRestore, SaveFailed };

    static std::vector<platform::Person> peopleFromList(const platform::Value& contactList);
    static platform::Person personFromEntry(const platform::Value::Dictionary& entry);

    // Removes every person (last to first) and adds the people, in one save; an empty list
    // touches nothing.
    static Outcome replaceAll(platform::AddressBook& book, std::vector<platform::Person> people);

    ContactRestore() = delete;
};
