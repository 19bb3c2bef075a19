// Contact backup over 10,000 people (names, company, birthday, three numbers, an address and
// an e-mail each). Targets: the contact document < 100 ms; a restore of 10,000 people in one
// save (every old person removed) < 1 s.
#include "contacts/backup/ContactDocument.h"
#include "contacts/backup/ContactRestore.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/Sandbox.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Every field of samplePerson derives from its index, so the fixture's two sets of 10,000 people
// (indices 0 to 9999 and 10000 to 19999) never repeat a name, number or address.
constexpr int kContactBackupBenchPeople = 10000;

using platform::AddressBookLabels;

// Mixes CJK text with an apostrophe and an ampersand, and gives two of the three phones the same
// kMobile label, so the document and the restore see repeated labels.
platform::Person samplePerson(int i) {
    platform::Person p;
    p.firstName = "名" + std::to_string(i);
    p.lastName = i % 2 ? "张" : "O'Brien";
    p.organization = "公司 & Co.";
    p.birthday = "1965-03-02";
    p.phones = {{AddressBookLabels::kMobile, "+86 138-" + std::to_string(10000000 + i)},
                {AddressBookLabels::kWork, "010-" + std::to_string(i)},
                {AddressBookLabels::kMobile, "139" + std::to_string(i)}};
    p.addresses = {{AddressBookLabels::kHome, {"街道" + std::to_string(i) + "号", "北京", "", "中国", "100000"}}};
    p.emails = {{AddressBookLabels::kWork, "p" + std::to_string(i) + "@example.com"}};
    return p;
}

struct Fixture {
    std::filesystem::path root;
    std::vector<std::shared_ptr<platform::Person>> people;
    std::vector<platform::Person> replacement;

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "netphone-bench-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, which is why the string's own buffer is passed; if
        // no directory can be made the benchmark stops.
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        // The sandbox root is set before AddressBook::create, so the book saved below lands in the
        // temporary directory removed by the destructor.
        platform::Sandbox::useRoot(root);
        auto book = platform::AddressBook::create();
        for (int i = 0; i < kContactBackupBenchPeople; ++i) book->addPerson(std::make_shared<platform::Person>(samplePerson(i)));
        if (!book->save()) std::abort();
        // A second, fresh book reads the saved file, so the document is built from people as
        // loaded rather than from the objects that were added.
        people = platform::AddressBook::create()->people();
        for (int i = 0; i < kContactBackupBenchPeople; ++i) replacement.push_back(samplePerson(kContactBackupBenchPeople + i));
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Fixture& fixture() {
    // A function-local static: built on the first benchmark's call only, and destroyed, with its
    // directory, at program exit.
    static Fixture f;
    return f;
}

void BM_ContactDocument10k(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(ContactDocument::build(f.people, {}));
    state.SetItemsProcessed(state.iterations() * kContactBackupBenchPeople);
}
BENCHMARK(BM_ContactDocument10k)->Unit(benchmark::kMillisecond);

void BM_Restore10kInOneSave(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto book = platform::AddressBook::create();
        // The result is discarded; the call reads the stored people before replaceAll, inside the
        // timed loop, and from the second of the three iterations the store already holds the
        // replacement people.
        book->people();
        if (ContactRestore::replaceAll(*book, f.replacement) != ContactRestore::Outcome::Restored) {
            state.SkipWithError("restore not saved");
            break;
        }
    }
}
BENCHMARK(BM_Restore10kInOneSave)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
