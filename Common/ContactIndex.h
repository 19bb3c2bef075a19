#pragma once
// One build of the contact index: one entry per phone number per person (normalised number,
// display name, record id), the map from a number's international form to a record id, and
// the names and ids of each section letter. Built whole, then never changed, so readers on
// any thread can hold it while the next build replaces it.
#include "platform/addressbook/AddressBookRecords.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class AddressBook;
}

struct ContactIndex {
    // Parallel: entry k of each belongs to the same number of the same person. A person
    // without numbers has one entry with the empty number.
    std::vector<std::string> telephoneArray;
    std::vector<std::string> nameArray;
    std::vector<std::string> personIDArray;  // decimal record ids
    // International form of a number (removeCharacter) to the decimal record id; the last
    // entry with that form wins.
    std::unordered_map<std::string, std::string> telephoneDic;
    // Letters "A".."Z" then "#" that hold a name; per letter the sorted names and the ids
    // in the same order (all 27 letters are keys, most with empty lists).
    std::vector<std::string> na;
    std::map<std::string, std::vector<std::string>> nma;
    std::map<std::string, std::vector<std::string>> personIDNma;
    // The handle the people were read from.
    std::shared_ptr<platform::AddressBook> addressBook;

    // The 27 section letters in their order.
    static const std::vector<std::string>& sectionLetters();

    // Builds the index of the people, in their order. The numbers' international form follows
    // the account's country; names are sorted with a collator of the locale (ICU's locale
    // name; empty: the process's locale).
    static ContactIndex build(const std::vector<std::shared_ptr<platform::Person>>& people,
                              const std::string& sortLocale);
    // The section sort alone: each letter's names sorted (case-insensitively, locale-aware,
    // stable), its ids following them.
    static void sortSections(ContactIndex& index, const std::string& sortLocale);
};
