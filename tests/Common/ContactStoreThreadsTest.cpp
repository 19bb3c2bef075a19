// A reader on another thread copies the sections while the main thread rebuilds the store
// again and again; every copy must be one build: names and ids parallel, of one generation.
#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "platform/addressbook/AddressBook.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Twelve people are renamed 200 times; every build gives each person a distinct name, such as "g17
// 3".
constexpr int kPeople = 12;
constexpr int kRebuilds = 200;

// Every name of a build starts with its generation ("g17 ").
std::string generationOf(const std::string& name) { return name.substr(0, name.find(' ')); }

// On each pass the reader takes one content snapshot and checks it: every listed letter has
// non-empty name and id lists of equal length, every name carries one generation, each id matches
// the one the flat arrays give that name, and twelve people are listed in all.
TEST(ContactStoreThreadsTest, ReadersSeeWholeBuilds) {
    netphone::test::TestSandbox sandbox(/*manualClock=*/true);
    netphone::test::FakeAddressBook fake;
    PublicFunc::resetAccountCountry();
    ContactDataCollection::setSortLocale("en_US");
    std::vector<platform::Person> people;
    for (int i = 0; i < kPeople; ++i)
        people.push_back(fake.person("g0 " + std::to_string(i), "", {std::to_string(1000 + i)}));
    fake.add(people);
    const auto store = ContactDataCollection::init();
    auto editor = platform::AddressBook::create();

    std::atomic<bool> stop{false};
    std::atomic<int> copies{0};
    std::vector<std::string> faults;
    std::thread reader([&] {
        while (!stop.load()) {
            const auto c = store->content();
            const auto na = c->na;
            const auto nma = c->nma;
            const auto ids = c->personIDNma;
            std::map<std::string, std::string> idOfName;
            // Names are unique within a build, so this map gives one id per name, taken from the
            // same snapshot as the sections.
            for (std::size_t k = 0; k < c->nameArray.size(); ++k) idOfName[c->nameArray[k]] = c->personIDArray[k];
            std::string generation;
            std::size_t listed = 0;
            for (const auto& letter : na) {
                const auto& names = nma.at(letter);
                const auto& letterIds = ids.at(letter);
                if (names.size() != letterIds.size() || names.empty()) faults.push_back("lists differ in " + letter);
                for (std::size_t i = 0; i < std::min(names.size(), letterIds.size()); ++i) {
                    if (generation.empty()) generation = generationOf(names[i]);
                    if (generationOf(names[i]) != generation) faults.push_back("mixed builds");
                    if (idOfName[names[i]] != letterIds[i]) faults.push_back("id not the name's");
                }
                listed += names.size();
            }
            if (listed != static_cast<std::size_t>(kPeople)) faults.push_back("people missing");
            ++copies;
        }
    });

    // The editor is a separate address book handle, so each save is a change from outside the
    // store, and reload then rebuilds the store synchronously on this thread.
    for (int build = 1; build <= kRebuilds; ++build) {
        int i = 0;
        for (const auto& person : editor->people())
            person->firstName = "g" + std::to_string(build) + " " + std::to_string(i++);
        ASSERT_TRUE(editor->save());
        store->reload();
    }
    stop = true;
    reader.join();
    // faults is written only by the reader thread and is read here after join.
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
    EXPECT_GT(copies.load(), 0);
    // The last build is numbered 200, so every name must begin with "g200".
    EXPECT_EQ(generationOf(store->nameArray().front()), "g" + std::to_string(kRebuilds));
    ContactDataCollection::resetShare();
    ContactDataCollection::setSortLocale("");
}

} // namespace
