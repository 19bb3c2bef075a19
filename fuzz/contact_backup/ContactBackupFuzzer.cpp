// The operator's answer to a contact restore (JSON, its "contactlist" the people of a backup
// document) read as the restore reads it, and the backup document written from the people it
// gives: no crash, leak or undefined behaviour; the document is JSON again and holds the same
// number of people. Seeds: the document forms of the tests; dictionary: contact_backup.dict.
#include "contacts/backup/ContactDocument.h"
#include "contacts/backup/ContactRestore.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto answer = platform::Value::fromJson(text);
    if (!answer) return 0;
    // The list as the answer carries it, or the input itself when it is a bare document.
    const platform::Value& list = answer->isArray() ? *answer : (*answer)["contactlist"];
    const std::vector<platform::Person> people = ContactRestore::peopleFromList(list);

    std::vector<std::shared_ptr<platform::Person>> shared;
    for (const platform::Person& person : people) shared.push_back(std::make_shared<platform::Person>(person));
    const std::string document = ContactDocument::build(shared, {});
    const auto again = platform::Value::fromJson(document);
    if (!again || !again->isArray()) __builtin_trap();
    if (ContactRestore::peopleFromList(*again).size() != people.size()) __builtin_trap();
    return 0;
}
