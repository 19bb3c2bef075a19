#include "platform/kits/pinyin/Pinyin.h"

#include "platform/kits/pinyin/PinyinTable.h"
#include "tools/pinyin_table/IcuHanReading.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

using platform::Pinyin;
using platform::PinyinTable;

namespace {

struct InitialCase {
    char32_t codePoint;
    char initial;
};

TEST(PinyinTest, InitialOfIdeographsAndEverythingElse) {
    const InitialCase cases[] = {
        {U'张', 'z'}, {U'李', 'l'}, {U'王', 'w'}, {U'阿', 'a'}, {U'欧', 'o'},
        {U'覃', 't'},  // the plain reading; surname readings are the contact index's business
        {U'单', 'd'}, {U'区', 'q'},
        {U'一', 'y'},       // U+4E00, first of the range
        {0x9FA5, 'y'},      // 龥, last character with a reading
        {0x9FA6, '#'},      // in the range but without a reading
        {0x5159, '#'},      // 兙, an old unit character ICU has no reading for
        {0x4DFF, '#'},      // just below the range
        {0x3400, '#'},      // 㐀, extension A: Han, but outside the range
        {U'a', '#'}, {U'Z', '#'}, {U'7', '#'}, {U' ', '#'}, {U'É', '#'},
        {U'あ', '#'}, {0x1F600, '#'}, {0, '#'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pinyin::initialOf(c.codePoint), c.initial) << std::hex << "U+" << uint32_t(c.codePoint);
}

TEST(PinyinTest, RepeatedAnswerIsTheSameAsTheFirst) {
    EXPECT_EQ(Pinyin::initialOf(U'赵'), 'z');
    EXPECT_EQ(Pinyin::initialOf(U'赵'), 'z');
    EXPECT_EQ(Pinyin::readingOf(U'赵'), "zhao");
    EXPECT_EQ(Pinyin::readingOf(U'赵'), "zhao");
}

TEST(PinyinTest, ReadingOfIsLowerCaseAsciiWithoutTones) {
    EXPECT_EQ(Pinyin::readingOf(U'张'), "zhang");
    EXPECT_EQ(Pinyin::readingOf(U'绿'), "lu");
    EXPECT_EQ(Pinyin::readingOf(U'略'), "lue");
    EXPECT_EQ(Pinyin::readingOf(U'嗯'), "n");
    EXPECT_EQ(Pinyin::readingOf(0x3400), "qiu");  // Han beyond the initial's range still reads
    EXPECT_EQ(Pinyin::readingOf(0x9FA6), "");
    EXPECT_EQ(Pinyin::readingOf(U'a'), "");
    EXPECT_EQ(Pinyin::readingOf(U'É'), "");
    EXPECT_EQ(Pinyin::readingOf(U'，'), "");
}

TEST(PinyinTest, PinyinOfText) {
    const std::pair<std::string, std::string> cases[] = {
        {"张三", "ZhangSan"},
        {"李小龙", "LiXiaoLong"},
        {"alice", "Alice"},
        {"张a三", "ZhangaSan"},
        {"Tom 张", "Tom Zhang"},
        {"7up", "7up"},
        {"", ""},
        {"Émile", "Émile"},           // non-ASCII first letters are left as they are
        {"(张)", "(Zhang)"},
        {std::string("\xff张", 4), std::string("\xffZhang", 6)},  // a bad byte is kept
    };
    for (const auto& [text, pinyin] : cases) EXPECT_EQ(Pinyin::pinyinOf(text), pinyin) << text;
}

TEST(PinyinTest, AcronymIsTheUpperCaseLetters) {
    EXPECT_EQ(Pinyin::acronymOf("ZhangSan"), "ZS");
    EXPECT_EQ(Pinyin::acronymOf(Pinyin::pinyinOf("李小龙")), "LXL");
    EXPECT_EQ(Pinyin::acronymOf("Anna"), "A");
    EXPECT_EQ(Pinyin::acronymOf("7up"), "");
}

// What the table would answer if ICU's live transliteration were asked, and where they differ.
class IcuComparison {
public:
    void check(char32_t codePoint) {
        const std::string live = icu_.readingOf(codePoint);
        const bool inInitialRange =
            codePoint >= Pinyin::kFirstIdeograph && codePoint <= Pinyin::kLastIdeograph;
        const char liveInitial = inInitialRange && !live.empty() ? live.front() : '#';
        const std::string table = Pinyin::readingOf(codePoint);
        const char tableInitial = Pinyin::initialOf(codePoint);
        if (table == live && tableInitial == liveInitial) return;
        if (++differences_ > 20) return;
        report_ << std::hex << "U+" << uint32_t(codePoint) << ": table \"" << table << "\" '"
                << tableInitial << "', ICU \"" << live << "\" '" << liveInitial << "'\n";
    }

    void expectNoDifference() const {
        EXPECT_EQ(differences_, 0u) << report_.str();
    }

private:
    tools::IcuHanReading icu_;
    std::ostringstream report_;
    unsigned differences_ = 0;
};

// Known readings: ICU's live answer, and so the table's, is what the contact index relies on.
TEST(PinyinTest, TableAndIcuGiveKnownReadings) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'张', "zhang"}, {U'绿', "lu"}, {U'略', "lue"},
        {0x2E80, "you"},   // the first CJK radical, the lowest code point with a reading
        {0x3400, "qiu"},   // extension A
        {0x20000, "he"},   // extension B, beyond the basic plane
        {0x5159, ""},      // Han without a reading
        {0x3005, ""},      // 々, Han, transliterated as itself
        {0x2FFF, ""},      // just below the ideographic description characters, not Han
        {U'a', ""}, {U'あ', ""}, {0x10FFFF, ""},
    };
    tools::IcuHanReading icu;
    for (const auto& [codePoint, reading] : cases) {
        EXPECT_EQ(icu.readingOf(codePoint), reading) << std::hex << "U+" << uint32_t(codePoint);
        EXPECT_EQ(Pinyin::readingOf(codePoint), reading) << std::hex << "U+" << uint32_t(codePoint);
    }
}

// The generated table answers as ICU's transliteration does now: a sample of every plane,
// Han or not, and both sides of every run's ends, where a lookup slip would show first. A
// newer ICU that reads differently shows here too, until the table is built from it.
TEST(PinyinTest, TableAgreesWithLiveIcuTransliteration) {
    IcuComparison comparison;
    for (char32_t c = 0; c <= 0x10FFFF; c += 7) comparison.check(c);
    for (std::size_t i = 0; i < PinyinTable::kRunCount; ++i) {
        const PinyinTable::Run& run = PinyinTable::kRuns[i];
        const char32_t ends[] = {char32_t(run.first - 1), run.first, run.last, char32_t(run.last + 1)};
        for (char32_t c : ends) comparison.check(c);
    }
    comparison.expectNoDifference();
}

// Many threads asking for the same characters at once all get the one answer.
TEST(PinyinTest, ConcurrentLookupsAgree) {
    const std::u32string names = U"钱孙周吴郑冯陈褚卫蒋沈韩杨朱秦尤许何吕施";
    std::vector<std::thread> threads;
    std::vector<std::string> seen(6);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (char32_t c : names) {
                seen[t] += Pinyin::initialOf(c);
                seen[t] += Pinyin::readingOf(c);
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 1; t < 6; ++t) EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(seen[0].substr(0, 9), "qqianssun");
}

} // namespace
