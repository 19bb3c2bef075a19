/*
 * Sets the process-wide address-book authorization and label language for tests, and writes or
 * removes people through a freshly created address book. Writes and removals lift the
 * authorization to authorized only for their own duration through a scoped guard, then restore
 * whatever status the test had set. Construction and destruction both reset authorization and
 * return to Chinese labels, so each test starts and ends from the same state.
 */
#include "tests/support/FakeAddressBook.h"

#include "platform/addressbook/AddressBook.h"

#include <memory>
#include <stdexcept>

namespace netphone::test {
namespace {

using platform::AddressBookAuthorization;

// Writing goes round the access check, as the user's own address-book application would.
class AuthorisedWhileAlive {
public:
    // Saves the current status before forcing it, so the destructor restores exactly what the test
    // had set.
    AuthorisedWhileAlive() : status_(AddressBookAuthorization::status()) {
        AddressBookAuthorization::setStatus(AddressBookAuthorization::Authorized);
    }
    ~AuthorisedWhileAlive() { AddressBookAuthorization::setStatus(status_); }

private:
    AddressBookAuthorization::Status status_;
};

} // namespace

FakeAddressBook::FakeAddressBook() {
    AddressBookAuthorization::reset();
    platform::AddressBookLabels::setLanguage(platform::AddressBookLabels::Language::Chinese);
}

FakeAddressBook::~FakeAddressBook() {
    AddressBookAuthorization::reset();
    platform::AddressBookLabels::setLanguage(platform::AddressBookLabels::Language::Chinese);
}

void FakeAddressBook::setStatus(AddressBookAuthorization::Status status) {
    AddressBookAuthorization::setStatus(status);
}

void FakeAddressBook::answerAccessRequestWith(bool granted) {
    AddressBookAuthorization::setStatus(AddressBookAuthorization::NotDetermined);
    // The prompt captures this, so each time the platform asks, questionsAsked_ on this object
    // goes up and the fixed answer is returned.
    AddressBookAuthorization::setPrompt([this, granted] {
        ++questionsAsked_;
        return granted;
    });
}

void FakeAddressBook::setLanguage(platform::AddressBookLabels::Language language) {
    platform::AddressBookLabels::setLanguage(language);
}

platform::Person FakeAddressBook::person(std::string firstName, std::string lastName,
                                         std::vector<std::string> mobileNumbers) {
    platform::Person person;
    // Empty names leave the person's fields untouched; each number is labelled mobile.
    if (!firstName.empty()) person.firstName = std::move(firstName);
    if (!lastName.empty()) person.lastName = std::move(lastName);
    for (auto& number : mobileNumbers)
        person.phones.push_back({platform::AddressBookLabels::kMobile, std::move(number)});
    return person;
}

std::vector<platform::RecordId> FakeAddressBook::add(std::vector<platform::Person> people) {
    AuthorisedWhileAlive authorised;
    auto book = platform::AddressBook::create();
    // Failing to open or to save throws rather than returning, so a test cannot carry on with
    // people missing.
    if (!book) throw std::runtime_error("FakeAddressBook: the address book cannot be opened");
    // The people are held as shared objects given to the book, so their recordId can be read from
    // them after saving.
    std::vector<std::shared_ptr<platform::Person>> added;
    for (auto& person : people) {
        added.push_back(std::make_shared<platform::Person>(std::move(person)));
        book->addPerson(added.back());
    }
    if (!book->save()) throw std::runtime_error("FakeAddressBook: saving failed");
    std::vector<platform::RecordId> ids;
    for (const auto& person : added) ids.push_back(person->recordId);
    return ids;
}

platform::RecordId FakeAddressBook::add(platform::Person person) {
    return add(std::vector<platform::Person>{std::move(person)}).front();
}

bool FakeAddressBook::remove(platform::RecordId id) {
    AuthorisedWhileAlive authorised;
    auto book = platform::AddressBook::create();
    // Short-circuits: false if the book cannot be opened, the person is not removed, or saving
    // fails; save is only tried after a removal.
    return book && book->removePerson(id) && book->save();
}

} // namespace netphone::test
