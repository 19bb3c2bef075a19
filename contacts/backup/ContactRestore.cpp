/*
 * Turns the service's "contactlist" into address-book people and swaps them in for the book's
 * current people. peopleFromList reads each object entry through personFromEntry, which maps the
 * document's member names back to labels. replaceAll then applies the list. The document's
 * "contactid" and "gid" are never read.
 */
#include "contacts/backup/ContactRestore.h"

#include "contacts/backup/ContactDocument.h"
#include "platform/addressbook/AddressBookLabels.h"

#include <memory>
#include <optional>
#include <string>

using platform::AddressBookLabels;
using platform::Person;
using platform::Value;

namespace {

std::optional<std::string> textOf(const Value::Dictionary& entry, const char* key) {
    auto found = entry.find(key);
    // An empty string is treated like a missing one, so blank members leave the field unset.
    if (found == entry.end() || !found->second.isText() || found->second.text()->empty()) return std::nullopt;
    return *found->second.text();
}

std::vector<std::string> textsOf(const Value::Dictionary& entry, const char* key) {
    std::vector<std::string> texts;
    auto found = entry.find(key);
    if (found == entry.end() || !found->second.isArray()) return texts;
    for (const Value& item : *found->second.array())
        if (item.isText()) texts.push_back(*item.text());
    return texts;
}

void addAddress(Person& person, const Value::Dictionary& entry, const char* addressKey, const char* postcodeKey,
                const char* label) {
    auto street = textOf(entry, addressKey);
    // A postcode without an address text is dropped.
    if (!street) return;
    platform::PostalAddress address;
    // The document sends country, state, city and street joined into one text, so the whole text
    // goes into street.
    address.street = *street;
    address.zip = textOf(entry, postcodeKey).value_or("");
    person.addresses.push_back({label, std::move(address)});
}

}  // namespace

Person ContactRestore::personFromEntry(const Value::Dictionary& entry) {
    Person person;
    person.firstName = textOf(entry, "firstname");
    person.lastName = textOf(entry, "lastname");
    person.nickname = textOf(entry, "nickname");
    person.organization = textOf(entry, "company");
    person.department = textOf(entry, "department");
    person.jobTitle = textOf(entry, "postion");
    if (auto birthday = entry.find("birthday"); birthday != entry.end() &&
        (birthday->second.isInteger() || birthday->second.isDouble()))
        person.birthday = ContactDocument::birthdayText(birthday->second.asInt());

    const std::pair<const char*, const char*> phoneKinds[] = {
        {"phoneHome", AddressBookLabels::kHome},      {"mobileGeneral", AddressBookLabels::kMobile},
        {"phoneWork", AddressBookLabels::kWork},      {"faxHome", AddressBookLabels::kHomeFax},
        {"faxWork", AddressBookLabels::kWorkFax},
    };
    for (const auto& [key, label] : phoneKinds)
        for (std::string& number : textsOf(entry, key)) person.phones.push_back({label, std::move(number)});

    addAddress(person, entry, "addressHome", "postcodeHome", AddressBookLabels::kHome);
    addAddress(person, entry, "addressWork", "postcodeWork", AddressBookLabels::kWork);
    for (std::string& email : textsOf(entry, "emailGeneral"))
        person.emails.push_back({AddressBookLabels::kWork, std::move(email)});
    return person;
}

std::vector<Person> ContactRestore::peopleFromList(const Value& contactList) {
    std::vector<Person> people;
    const Value::Array* entries = contactList.array();
    // A contactlist that is not an array gives no people, and replaceAll then reports
    // NothingToRestore.
    if (!entries) return people;
    people.reserve(entries->size());
    for (const Value& entry : *entries)
        if (const Value::Dictionary* fields = entry.dictionary()) people.push_back(personFromEntry(*fields));
    return people;
}

ContactRestore::Outcome ContactRestore::replaceAll(platform::AddressBook& book, std::vector<Person> people) {
    // Checked before any removal, so an empty or unreadable list leaves the book untouched.
    if (people.empty()) return Outcome::NothingToRestore;
    // The people are copied out first, so the removals do not disturb the walk over them.
    const auto present = book.people();
    for (auto person = present.rbegin(); person != present.rend(); ++person) book.removePerson(*person);
    for (Person& person : people) book.addPerson(std::make_shared<Person>(std::move(person)));
    if (book.save()) return Outcome::Restored;
    book.revert();
    return Outcome::SaveFailed;
}
