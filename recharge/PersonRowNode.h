#pragma once
// The SMS invitation picker's model: a listed person (or the select-all row), a shown section,
// and the part of a number that matches the search.
#include "platform/addressbook/AddressBookRecords.h"

#include <memory>
#include <string>
#include <vector>

// `len` 0: nothing matches.
struct CustomRange {
    int loc = 0;
    int len = 0;
};

struct PersonRowNode {
    std::string indexName;  // section letter; empty for the select-all row
    std::string personName;
    // The person the row lists (shared, so a change of the address book cannot free it).
    std::shared_ptr<platform::Person> personRef;
    std::vector<std::string> phonesArray;  // normalised, in address-book order, none empty
    std::vector<CustomRange> searchPhonesRangeArray;
    bool isSelect = false;
    // Marks the select-all row; a person who happens to be named "全选" is still a person.
    bool isSelectAllRow = false;

    void setPersonRef(std::shared_ptr<platform::Person> person) { personRef = std::move(person); }
    const std::shared_ptr<platform::Person>& getPersonRef() const { return personRef; }
    const std::string* firstNumber() const { return phonesArray.empty() ? nullptr : &phonesArray.front(); }
};

struct PersonSectionNode {
    std::string indexName;  // empty for the select-all section
    std::vector<std::shared_ptr<PersonRowNode>> children;
};
