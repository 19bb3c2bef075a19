// The T9 search over 10,000 entries (about 7,000 people; Chinese names of two or three
// characters and Latin names; 11-digit numbers; fixed seed). Targets: core load < 200 ms
// (the wrapper's reload with its pinyin beside it); one keystroke (push + result) < 1 ms for
// keys 2-11 and < 2 ms for the first; pop < 0.1 ms; from the third key on at least 10x a
// linear scan of all entries.
#include "Common/ContactDataCollection.h"
#include "dial/t9/T9Engine.h"
#include "dial/t9/T9SearchEngine.h"
#include "dial/t9/T9Text.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/Sandbox.h"
#include "platform/kits/pinyin/Pinyin.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

constexpr int kPeople = 7000;
constexpr int kEntries = 10000;

const char* const kHan[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱",
                            "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "涛"};
const char* const kLatin[] = {"Anna", "Brian", "Chloe", "David", "Emma", "Frank", "Grace", "Henry", "Iris",
                              "Jack", "Kate", "Liam", "Mia", "Noah", "Olivia", "Paul"};

struct Person {
    std::string name;
    std::vector<std::string> numbers;
};

std::vector<Person> people() {
    std::mt19937 random(20261212);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto number = [&] {
        std::string digits = "1";
        for (int i = 0; i < 10; ++i) digits += static_cast<char>('0' + pick(10));
        return digits;
    };
    std::vector<Person> all(kPeople);
    for (int i = 0; i < kPeople; ++i) {
        if (i % 3 == 2) {
            all[i].name = std::string(kLatin[pick(std::size(kLatin))]) + " " + kLatin[pick(std::size(kLatin))];
        } else {
            const int length = 2 + static_cast<int>(pick(2));
            for (int c = 0; c < length; ++c) all[i].name += kHan[pick(std::size(kHan))];
        }
        all[i].numbers.push_back(number());
    }
    for (int extra = kPeople; extra < kEntries; ++extra) all[pick(kPeople)].numbers.push_back(number());
    return all;
}

T9ContactList entryList(const std::vector<Person>& all) {
    T9ContactList list = T9ContactList::withHead();
    int index = 0;
    for (std::size_t p = 0; p < all.size(); ++p) {
        for (const auto& number : all[p].numbers)
            list.add(T9ContactNode::entry(index++, static_cast<int>(p) + 1, all[p].name, number));
    }
    return list;
}

// The store built once from an address book of all the people, in a sandbox of its own.
struct StoreFixture {
    std::vector<Person> all = people();
    T9ContactList list = entryList(all);

    StoreFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "netphone-t9-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        platform::Sandbox::useRoot(pattern);
        auto book = platform::AddressBook::create();
        for (const auto& person : all) {
            auto record = std::make_shared<platform::Person>();
            record->firstName = person.name;
            for (const auto& number : person.numbers) record->phones.push_back({platform::AddressBookLabels::kMobile, number});
            book->addPerson(record);
        }
        if (!book->save()) std::abort();
        ContactDataCollection::init();
    }
};

StoreFixture& fixture() {
    static StoreFixture instance;
    return instance;
}

// Typed sequences: the digits of stored numbers and the keys of pinyin names, of every
// kSequenceStep-th entry (the list's first node is its head).
constexpr int kSequenceStep = 997;
constexpr int kTypedSequences = 2 * ((kEntries - 1) / kSequenceStep + 1);

std::vector<std::vector<int>> typedSequences() {
    std::vector<std::vector<int>> sequences;
    const auto& list = fixture().list;
    auto keyOf = [](char c) {
        static const std::string letters = "22233344455566677778889999";
        if (c >= '0' && c <= '9') return c - '0';
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower >= 'a' && lower <= 'z' ? letters[lower - 'a'] - '0' : 1;
    };
    for (std::size_t i = 1; i < list.nodes.size(); i += kSequenceStep) {
        std::vector<int> digits, letters;
        for (const char c : list.nodes[i]->phone) digits.push_back(keyOf(c));
        for (const char c : list.nodes[i]->pinyin) letters.push_back(keyOf(c));
        letters.resize(11, 2);
        sequences.push_back(digits);
        sequences.push_back(letters);
    }
    return sequences;
}

void BM_T9CoreLoad(benchmark::State& state) {
    const auto& list = fixture().list;
    T9Engine* engine = t9_engine_new();
    for (auto _ : state) benchmark::DoNotOptimize(t9_load_contacts(engine, &list));
    t9_engine_clear(engine);
    state.counters["entries"] = static_cast<double>(list.count() - 1);
}
BENCHMARK(BM_T9CoreLoad)->Unit(benchmark::kMillisecond);

void BM_T9WrapperReloadWithPinyin(benchmark::State& state) {
    fixture();
    T9SearchEngine search;
    // A reload, not an engine's first load (which also hands the memory its build freed back).
    search.reloadAllContacts();
    for (auto _ : state) search.reloadAllContacts();
}
BENCHMARK(BM_T9WrapperReloadWithPinyin)->Unit(benchmark::kMillisecond);

// Typed sequences go round this many times in the keystroke and pop rows (one preempted
// iteration then moves the mean little). The counts are fixed: each keystroke's untimed
// set-up (a reset and the keys before it, about 1 ms) is hundreds of times the timed key from
// the third on, and an iteration count sized on the timed part alone ran for tens of minutes.
constexpr int kRounds = 30;

// One keystroke at depth `range(0)` (1 = the first key): push and read the result.
void BM_T9Keystroke(benchmark::State& state) {
    fixture();
    static T9SearchEngine search;
    static const bool loaded = (search.reloadAllContacts(), true);
    (void)loaded;
    const auto sequences = typedSequences();
    const auto depth = static_cast<std::size_t>(state.range(0));
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto& keys = sequences[next++ % sequences.size()];
        search.resetKey();
        for (std::size_t k = 0; k + 1 < depth; ++k) search.pushOneKey(keys[k]);
        state.ResumeTiming();
        search.pushOneKey(keys[depth - 1]);
        benchmark::DoNotOptimize(search.getSearchResult());
    }
}
BENCHMARK(BM_T9Keystroke)
    ->DenseRange(1, 11)
    ->Iterations(kRounds * kTypedSequences)
    ->Unit(benchmark::kMicrosecond);

void BM_T9Pop(benchmark::State& state) {
    fixture();
    T9SearchEngine search;
    search.reloadAllContacts();
    const auto sequences = typedSequences();
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto& keys = sequences[next++ % sequences.size()];
        search.resetKey();
        for (std::size_t k = 0; k < 4; ++k) search.pushOneKey(keys[k]);
        state.ResumeTiming();
        search.popOneKey();
    }
}
BENCHMARK(BM_T9Pop)
    ->Iterations(kRounds * kTypedSequences)
    ->Unit(benchmark::kMicrosecond);

// The same search by scanning every entry's four texts for the typed run.
void BM_T9LinearScan(benchmark::State& state) {
    const auto& list = fixture().list;
    const auto sequences = typedSequences();
    const auto depth = static_cast<std::size_t>(state.range(0));
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& keys = sequences[next++ % sequences.size()];
        std::size_t hits = 0;
        for (std::size_t i = 1; i < list.nodes.size(); ++i) {
            for (const std::uint32_t group : {1u, 2u, 3u, 4u}) {
                const std::string& text = list.nodes[i]->groupText(group);
                for (std::size_t start = 0; start + depth <= text.size(); ++start) {
                    std::size_t k = 0;
                    while (k < depth && t9_key_matches_char(keys[k], static_cast<unsigned char>(text[start + k])) == 0) ++k;
                    hits += k == depth;
                }
            }
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_T9LinearScan)->DenseRange(1, 11, 2)->Unit(benchmark::kMicrosecond);

} // namespace
