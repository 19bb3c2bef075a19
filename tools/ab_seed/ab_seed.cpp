// ab_seed --sandbox DIR [--replace] FILE.vcf
// Imports the people of a vCard file into the address book of a sandbox, as the user's own
// address-book application would; a running client notices the change. With --replace the
// address book's people and groups are removed first (in the same save). CATEGORIES become
// groups of that name. A malformed card is skipped and reported with its line; the others are
// imported and the exit status is 1. Exit status 2: bad arguments, unreadable file, or an
// address book that cannot be opened or written.
#include "platform/addressbook/AddressBook.h"
#include "platform/foundation/Sandbox.h"
#include "tools/ab_seed/VCardReader.h"

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace {

struct Arguments {
    std::string sandbox;
    std::string file;
    bool replace = false;
};

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--sandbox" && i + 1 < argc)
            arguments.sandbox = argv[++i];
        else if (argument == "--replace")
            arguments.replace = true;
        else if (!argument.empty() && argument[0] != '-' && arguments.file.empty())
            arguments.file = argument;
        else
            return std::nullopt;
    }
    if (arguments.sandbox.empty() || arguments.file.empty()) return std::nullopt;
    return arguments;
}

void removeEverything(platform::AddressBook& book) {
    for (const auto& person : book.people()) book.removePerson(person);
    for (const auto& group : book.groups()) book.removeGroup(group->recordId);
}

// Members are record ids, so groups are filled after the people have theirs.
bool fillGroups(platform::AddressBook& book, const std::vector<VCardReader::Card>& cards,
                const std::vector<std::shared_ptr<platform::Person>>& people) {
    std::map<std::string, std::shared_ptr<platform::Group>> byName;
    for (const auto& group : book.groups()) byName.emplace(group->name, group);
    bool changed = false;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        for (const auto& name : cards[i].categories) {
            auto& group = byName[name];
            if (!group) {
                group = std::make_shared<platform::Group>();
                group->name = name;
                book.addGroup(group);
            }
            group->members.push_back(people[i]->recordId);
            changed = true;
        }
    }
    return !changed || book.save();
}

} // namespace

int main(int argc, char** argv) {
    const auto arguments = parse(argc, argv);
    if (!arguments) {
        std::cerr << "usage: ab_seed --sandbox DIR [--replace] FILE.vcf\n";
        return 2;
    }
    std::ifstream in(arguments->file, std::ios::binary);
    if (!in) {
        std::cerr << "ab_seed: cannot read " << arguments->file << "\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    const auto result = VCardReader::read(text.str());
    for (const auto& error : result.errors)
        std::cerr << arguments->file << ":" << error.line << ": card skipped: " << error.reason
                  << "\n";

    platform::Sandbox::useRoot(arguments->sandbox);
    auto book = platform::AddressBook::create();
    if (!book) {
        std::cerr << "ab_seed: cannot open " << platform::AddressBook::filePath() << "\n";
        return 2;
    }
    if (arguments->replace) removeEverything(*book);
    std::vector<std::shared_ptr<platform::Person>> people;
    for (const auto& card : result.cards) {
        people.push_back(std::make_shared<platform::Person>(card.person));
        book->addPerson(people.back());
    }
    if (!book->save() || !fillGroups(*book, result.cards, people)) {
        std::cerr << "ab_seed: cannot write " << platform::AddressBook::filePath() << "\n";
        return 2;
    }
    std::cout << "imported " << people.size() << " people; " << result.errors.size()
              << " faults\n";
    return result.errors.empty() ? 0 : 1;
}
