// The contact store over 10,000 people with two numbers each, half of them with Chinese
// names (fixed seed). Targets: init from the file (read, section, sort) < 250 ms; sectioning
// and sorting alone < 100 ms; getRecordIDOfDic < 1 us; GetContactName (a linear scan) < 5 ms;
// a cached pinyin initial < 100 ns.
#include "Common/ContactDataCollection.h"
#include "Common/ContactIndex.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/Sandbox.h"
#include "platform/kits/pinyin/Pinyin.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

constexpr int kContactsBenchPeople = 10000;

const char32_t kSurnames[] = U"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤";
const char32_t kGiven[] = U"伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉萍红娥玲芬燕彬鹏辉";
const char* const kLatin[] = {"Anna", "Brian", "Chloe", "David", "Emma", "Frank", "Grace",
                              "Henry", "Iris", "Jack", "Kate", "Liam", "Mia", "Noah", "Olivia",
                              "Paul", "Quinn", "Ruby", "Sam", "Tina", "Uma", "Victor", "Wendy",
                              "Xavier", "Yara", "Zack"};

// Encodes code points from 0x80 to 0xFFFF as two or three UTF-8 bytes; every character in the
// tables above takes the three-byte branch, e.g. 张 (U+5F20) gives 0xE5, 0xBC, 0xA0.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

struct Fixture {
    std::filesystem::path root;
    std::vector<std::shared_ptr<platform::Person>> people;
    std::vector<std::string> numbers;

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "netphone-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        platform::Sandbox::useRoot(root);
        // The store sorts with this locale, and the sectioning benchmark passes the same "zh_CN"
        // to ContactIndex::build, so both build the same kind of index.
        ContactDataCollection::setSortLocale("zh_CN");
        // A fixed seed makes every run generate the same names, so timings from different runs
        // compare.
        std::mt19937 random(20261212);
        // Returns an index from 0 to count - 1; count must be at least 1, since count - 1 on a
        // zero size_t wraps to its maximum.
        auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
        auto book = platform::AddressBook::create();
        for (int i = 0; i < kContactsBenchPeople; ++i) {
            auto person = std::make_shared<platform::Person>();
            if (i % 2 == 0) {
                // std::size of a U"" array counts its terminating zero, so subtracting one keeps
                // the pick on real characters; kLatin below is an array of pointers with no
                // terminator and is used whole.
                person->lastName = utf8(kSurnames[pick(std::size(kSurnames) - 1)]);
                person->firstName = utf8(kGiven[pick(std::size(kGiven) - 1)]) +
                                    utf8(kGiven[pick(std::size(kGiven) - 1)]);
            } else {
                person->firstName = kLatin[pick(std::size(kLatin))];
                // Appending the index keeps Latin surnames distinct, e.g. person 7 might get
                // "Mia7".
                person->lastName = std::string(kLatin[pick(std::size(kLatin))]) + std::to_string(i);
            }
            for (int n = 0; n < 2; ++n) {
                // Each number is "1" followed by 3000000000 + 2i + n, so person 0 gets 13000000000
                // and 13000000001 and person 9999 gets 13000019998 and 13000019999; all 20,000 are
                // distinct and kept in order in numbers.
                const std::string number = "1" + std::to_string(3000000000LL + i * 2 + n);
                person->phones.push_back({platform::AddressBookLabels::kMobile, number});
                numbers.push_back(number);
            }
            book->addPerson(person);
        }
        if (!book->save()) std::abort();
        // Reads the saved file through a fresh book so people holds them as loaded.
        people = platform::AddressBook::create()->people();
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_InitFromFile(benchmark::State& state) {
    // Called only to build the saved address book once, before timing; init then reads that file
    // on each iteration.
    fixture();
    for (auto _ : state) {
        auto store = ContactDataCollection::init();
        benchmark::DoNotOptimize(store->content()->na.size());
    }
    // Clears the shared store after the timed loop, as the two lookup benchmarks below also do
    // after theirs.
    ContactDataCollection::resetShare();
}
BENCHMARK(BM_InitFromFile)->Unit(benchmark::kMillisecond);

void BM_SectionAndSort(benchmark::State& state) {
    const auto& people = fixture().people;
    for (auto _ : state) {
        auto index = ContactIndex::build(people, "zh_CN");
        benchmark::DoNotOptimize(index.na.size());
    }
}
BENCHMARK(BM_SectionAndSort)->Unit(benchmark::kMillisecond);

void BM_GetRecordIDOfDic(benchmark::State& state) {
    const auto& numbers = fixture().numbers;
    auto store = ContactDataCollection::init();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->getRecordIDOfDic(numbers[i]));
        // 7919 shares no factor with the 20,000 numbers, so the walk visits each before repeating
        // and jumps across the store instead of reading neighbours.
        i = (i + 7919) % numbers.size();
    }
    ContactDataCollection::resetShare();
}
BENCHMARK(BM_GetRecordIDOfDic);

void BM_GetContactNameLastEntry(benchmark::State& state) {
    const auto& numbers = fixture().numbers;
    auto store = ContactDataCollection::init();
    // numbers.back() is the second number of the last person added, looked up on every iteration.
    for (auto _ : state) benchmark::DoNotOptimize(store->GetContactName(numbers.back()));
    ContactDataCollection::resetShare();
}
BENCHMARK(BM_GetContactNameLastEntry)->Unit(benchmark::kMillisecond);

void BM_CachedPinyinInitial(benchmark::State& state) {
    const std::u32string characters = U"张王李赵覃单区曾解乐";
    // Each character is looked up once before timing, so the loop measures only cached initials.
    for (char32_t c : characters) platform::Pinyin::initialOf(c);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::Pinyin::initialOf(characters[i]));
        i = (i + 1) % characters.size();
    }
}
BENCHMARK(BM_CachedPinyinInitial);

} // namespace
