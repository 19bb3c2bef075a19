#include "platform/kits/pinyin/Pinyin.h"

#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// The transliterator is not safe for concurrent use, so calls into it are serialised; the
// answers are cached, so the lock is only taken the first time a character is asked for.
class ReadingTable {
public:
    static ReadingTable& shared() {
        static ReadingTable table;
        return table;
    }

    std::string reading(char32_t codePoint) {
        if (codePoint < kFirstHanBlock) return {};
        std::lock_guard lock(mutex_);
        auto found = readings_.find(codePoint);
        if (found != readings_.end()) return found->second;
        std::string answer = transliterate(codePoint);
        readings_.emplace(codePoint, answer);
        return answer;
    }

    char initial(char32_t codePoint) {
        if (codePoint < Pinyin::kFirstIdeograph || codePoint > Pinyin::kLastIdeograph) return '#';
        std::atomic<char>& slot = initials_[codePoint - Pinyin::kFirstIdeograph];
        char cached = slot.load(std::memory_order_relaxed);
        if (cached != 0) return cached;
        std::string read = reading(codePoint);
        char answer = read.empty() ? '#' : read.front();
        slot.store(answer, std::memory_order_relaxed);
        return answer;
    }

private:
    // Nothing below the CJK radicals is written in Han.
    static constexpr char32_t kFirstHanBlock = 0x2E80;

    ReadingTable() {
        UErrorCode status = U_ZERO_ERROR;
        transliterator_.reset(icu::Transliterator::createInstance(
            "Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) transliterator_.reset();
    }

    // mutex_ held.
    std::string transliterate(char32_t codePoint) {
        if (!transliterator_) return {};
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(static_cast<UChar32>(codePoint), &status) != USCRIPT_HAN ||
            U_FAILURE(status))
            return {};
        icu::UnicodeString text(static_cast<UChar32>(codePoint));
        transliterator_->transliterate(text);
        std::string latin;
        text.toUTF8String(latin);
        // A character the transliteration does not know comes back as itself.
        std::string letters;
        for (char c : latin) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c < 'a' || c > 'z') return {};
            letters += c;
        }
        return letters;
    }

    std::mutex mutex_;
    std::unique_ptr<icu::Transliterator> transliterator_;
    std::unordered_map<char32_t, std::string> readings_;
    std::array<std::atomic<char>, Pinyin::kLastIdeograph - Pinyin::kFirstIdeograph + 1> initials_{};
};

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

char Pinyin::initialOf(char32_t codePoint) { return ReadingTable::shared().initial(codePoint); }

std::string Pinyin::readingOf(char32_t codePoint) {
    return ReadingTable::shared().reading(codePoint);
}

std::string Pinyin::pinyinOf(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 codePoint = 0;
        U8_NEXT(bytes, offset, length, codePoint);
        std::string read = codePoint < 0 ? std::string() : readingOf(static_cast<char32_t>(codePoint));
        if (read.empty()) {
            out.append(text.substr(static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(offset - start)));
        } else {
            read.front() = upperAscii(read.front());
            out += read;
        }
    }
    if (!out.empty()) out.front() = upperAscii(out.front());
    return out;
}

std::string Pinyin::acronymOf(std::string_view pinyin) {
    std::string letters;
    for (char c : pinyin)
        if (c >= 'A' && c <= 'Z') letters += c;
    return letters;
}

} // namespace platform
