/*
 * Builds a ContactIndex from address-book people: one entry per number (or one blank entry), the
 * map keyed by international form, and per-letter section lists. Sections are filled in people
 * order. Each non-empty section's names are then sorted with an ICU collator, and the ids are
 * carried along so the two lists stay parallel.
 */
#include "Common/ContactIndex.h"

#include "Common/AddressBookPerson.h"
#include "Common/ContactDataCollection.h"
#include "Common/ContactSectionLetter.h"
#include "Common/PublicFunc.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>
#include <set>

namespace {

// Only used to test for a blank name, so "  " counts as no name.
std::string withoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

// Adds one entry of the person; `letters` holds the sections the person is already listed in,
// so that a section lists a person once and its names and ids stay parallel.
void addEntry(ContactIndex& index, const std::string& number, const std::string& name,
              const std::string& id, std::set<std::string>& letters) {
    index.telephoneArray.push_back(number);
    index.nameArray.push_back(name);
    index.personIDArray.push_back(id);
    // An entry with an empty name stays in the parallel arrays but is listed in no section.
    if (name.empty()) return;
    const std::string letter = ContactSectionLetter::of(name);
    // insert().second is false when the person is already in this section. For example, a nameless
    // person with numbers "123" and "456" gets two entries but a single "#" listing, under "123".
    if (!letters.insert(letter).second) return;
    index.nma[letter].push_back(name);
    index.personIDNma[letter].push_back(id);
}

// Returns nullptr when ICU cannot create a collator; the caller then leaves the sections unsorted.
std::unique_ptr<icu::Collator> makeCollator(const std::string& sortLocale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale =
        sortLocale.empty() ? icu::Locale::getDefault() : icu::Locale(sortLocale.c_str());
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    // Secondary strength: case does not count, accents do.
    collator->setStrength(icu::Collator::SECONDARY);
    return collator;
}

void sortSection(std::vector<std::string>& names, std::vector<std::string>& ids,
                 const icu::Collator& collator) {
    // Each sort key is computed once per name: the first getSortKey call, with no buffer, returns
    // the length needed, and the second fills the buffer. Comparing the keys bytewise gives the
    // collator's order.
    std::vector<std::string> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto text = icu::UnicodeString::fromUTF8(names[i]);
        const int32_t length = collator.getSortKey(text, nullptr, 0);
        keys[i].resize(static_cast<std::size_t>(length));
        collator.getSortKey(text, reinterpret_cast<uint8_t*>(keys[i].data()), length);
    }
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // One stable sort of (name, id) pairs: equal names keep their order of entry.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::string> sortedNames, sortedIds;
    sortedNames.reserve(order.size());
    sortedIds.reserve(order.size());
    for (std::size_t position : order) {
        sortedNames.push_back(std::move(names[position]));
        sortedIds.push_back(std::move(ids[position]));
    }
    names = std::move(sortedNames);
    ids = std::move(sortedIds);
}

} // namespace

const std::vector<std::string>& ContactIndex::sectionLetters() {
    static const std::vector<std::string> letters = [] {
        std::vector<std::string> all;
        for (char c = 'A'; c <= 'Z'; ++c) all.emplace_back(1, c);
        all.emplace_back(ContactSectionLetter::kOther);
        return all;
    }();
    return letters;
}

ContactIndex ContactIndex::build(const std::vector<std::shared_ptr<platform::Person>>& people,
                                 const std::string& sortLocale) {
    ContactIndex index;
    // Every section letter gets its lists up front, possibly empty, so nma and personIDNma hold
    // all 27 keys.
    for (const auto& letter : sectionLetters()) {
        index.nma[letter];
        index.personIDNma[letter];
    }
    for (const auto& person : people) {
        const std::string id = std::to_string(person->recordId);
        const AddressBookPerson parts = AddressBookPerson::of(*person);
        // A missing name becomes "", which the steps below treat as blank.
        const std::string name = PublicFunc::getNameByContact(&parts).value_or(std::string());
        std::set<std::string> letters;
        // A person without numbers still gets one entry, with an empty number, and adds nothing to
        // telephoneDic.
        if (person->phones.empty()) {
            addEntry(index, std::string(), name, id, letters);
            continue;
        }
        for (const auto& phone : person->phones) {
            const std::string number = PublicFunc::DealWithPhoneNumber(phone.value);
            // A number shared by two people maps to whichever of them comes later.
            index.telephoneDic[ContactDataCollection::removeCharacter(number)] = id;
            // A nameless person is listed under each of its numbers.
            addEntry(index, number, withoutSpaces(name).empty() ? number : name, id, letters);
        }
    }
    // na follows the order of sectionLetters(), A to Z then "#", not the order in which names
    // arrived.
    for (const auto& letter : sectionLetters())
        if (!index.nma[letter].empty()) index.na.push_back(letter);
    sortSections(index, sortLocale);
    return index;
}

void ContactIndex::sortSections(ContactIndex& index, const std::string& sortLocale) {
    // Nothing to sort when no section holds a name; a collator failure leaves every section in
    // people order.
    if (index.na.empty()) return;
    const auto collator = makeCollator(sortLocale);
    if (!collator) return;
    for (const auto& letter : index.na)
        sortSection(index.nma[letter], index.personIDNma[letter], *collator);
}
