#pragma once
// The user's side of the address book for tests: the access status and the answer the user
// gives when asked, the address book's language, and people written into the sandbox's
// address book as another application would. Everything is put back when it goes away.
#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/addressbook/AddressBookRecords.h"

#include <string>
#include <vector>

namespace netphone::test {

class FakeAddressBook {
public:
    FakeAddressBook();  // authorised, Chinese labels
    ~FakeAddressBook();
    FakeAddressBook(const FakeAddressBook&) = delete;
    FakeAddressBook& operator=(const FakeAddressBook&) = delete;

    void setStatus(platform::AddressBookAuthorization::Status status);
    // The status becomes "not determined" and the user will answer the access question so.
    void answerAccessRequestWith(bool granted);
    int accessQuestionsAsked() const { return questionsAsked_; }
    void setLanguage(platform::AddressBookLabels::Language language);

    // A person with a first and last name and mobile numbers.
    static platform::Person person(std::string firstName, std::string lastName,
                                   std::vector<std::string> mobileNumbers = {});
    // Writes the people through a handle of its own (whatever the access status) and returns
    // their new record ids, in order.
    std::vector<platform::RecordId> add(std::vector<platform::Person> people);
    platform::RecordId add(platform::Person person);
    // Removes the person through a handle of its own; false when there was none.
    bool remove(platform::RecordId id);

private:
    int questionsAsked_ = 0;
};

} // namespace netphone::test
