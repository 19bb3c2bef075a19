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

#include <chrono>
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

// The store built once from an address book of all the people, in a sandbox of its own,
// removed as the program ends.
struct StoreFixture {
    std::vector<Person> all = people();
    T9ContactList list = entryList(all);
    std::filesystem::path root;

    StoreFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "netphone-t9-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        platform::Sandbox::useRoot(root);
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
    ~StoreFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    StoreFixture(const StoreFixture&) = delete;
    StoreFixture& operator=(const StoreFixture&) = delete;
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
// batch then moves the mean little). The counts are fixed: each keystroke's untimed set-up
// (a reset and the keys before it, about 1 ms) is hundreds of times the timed key from the
// third on, and an iteration count sized on the timed part alone ran for tens of minutes.
constexpr int kRounds = 30;

using Clock = std::chrono::steady_clock;

// A keystroke from the third key on takes about a microsecond: less than the benchmark's own
// pause and resume of its timer (each reads the process's CPU time, a system call of about
// 2 us on a virtual machine). So each key is timed by the wall clock alone (a reading costs
// some 30 ns, without a system call), its set-up (a reset and the keys before it) left out,
// and the keys are taken in batches: one key of every typed sequence, the search typed up to
// the key before it just beforehand, as a person's earlier keys leave it. An iteration is a
// batch, its time set to the mean of its keys: the Time column is per keystroke (the CPU
// column holds the set-up as well).
class KeyBatch {
public:
    static KeyBatch& shared() {
        static KeyBatch batch;
        return batch;
    }
    std::size_t size() const { return sequences_.size(); }

    // Seconds per keystroke: the key at `depth` (1 = the first) of every sequence, with its
    // result read.
    double timeKeystrokes(std::size_t depth) {
        Clock::duration timed{};
        for (const auto& keys : sequences_) {
            typeUpTo(keys, depth - 1);
            const auto begin = Clock::now();
            search_.pushOneKey(keys[depth - 1]);
            benchmark::DoNotOptimize(search_.getSearchResult());
            timed += Clock::now() - begin;
        }
        return std::chrono::duration<double>(timed).count() / static_cast<double>(sequences_.size());
    }
    // Seconds per pop: the last of `depth` keys of every sequence taken back.
    double timePops(std::size_t depth) {
        Clock::duration timed{};
        for (const auto& keys : sequences_) {
            typeUpTo(keys, depth);
            const auto begin = Clock::now();
            search_.popOneKey();
            timed += Clock::now() - begin;
        }
        return std::chrono::duration<double>(timed).count() / static_cast<double>(sequences_.size());
    }

private:
    KeyBatch() : sequences_(typedSequences()) {
        fixture();
        search_.reloadAllContacts();
    }
    void typeUpTo(const std::vector<int>& keys, std::size_t count) {
        search_.resetKey();
        for (std::size_t k = 0; k < count; ++k) search_.pushOneKey(keys[k]);
    }

    std::vector<std::vector<int>> sequences_;
    T9SearchEngine search_;
};

// One keystroke at depth `range(0)` (1 = the first key): push and read the result.
void BM_T9Keystroke(benchmark::State& state) {
    KeyBatch& batch = KeyBatch::shared();
    const auto depth = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) state.SetIterationTime(batch.timeKeystrokes(depth));
    state.counters["keys_per_batch"] = static_cast<double>(batch.size());
}
BENCHMARK(BM_T9Keystroke)
    ->DenseRange(1, 11)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The fourth key taken back.
void BM_T9Pop(benchmark::State& state) {
    KeyBatch& batch = KeyBatch::shared();
    for (auto _ : state) state.SetIterationTime(batch.timePops(4));
    state.counters["keys_per_batch"] = static_cast<double>(batch.size());
}
BENCHMARK(BM_T9Pop)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same search by scanning every entry's four texts for the typed run. Counter speedup:
// the scan's time over a keystroke's at the same depth, the keystrokes timed in this
// benchmark as in BM_T9Keystroke (keystroke_us).
void BM_T9LinearScan(benchmark::State& state) {
    const auto& list = fixture().list;
    const auto sequences = typedSequences();
    const auto depth = static_cast<std::size_t>(state.range(0));
    std::size_t next = 0;
    double scanned = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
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
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(seconds);
        scanned += seconds;
    }
    KeyBatch& batch = KeyBatch::shared();
    double keystrokes = 0;
    for (int round = 0; round < kRounds; ++round) keystrokes += batch.timeKeystrokes(depth);
    const double scan = scanned / static_cast<double>(state.iterations());
    const double keystroke = keystrokes / kRounds;
    state.counters["keystroke_us"] = keystroke * 1e6;
    state.counters["speedup"] = keystroke > 0 ? scan / keystroke : 0;
}
BENCHMARK(BM_T9LinearScan)->DenseRange(1, 11, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
