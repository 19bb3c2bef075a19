/*
 * Parses the number-location file into four tables and answers lookups over them. parse reads the
 * section headers, then the China and international place lists back to back after the headers,
 * then each header's block records from the header's own offset. Those blocks are stored in
 * sections_ at the header's index, so sections_[i] belongs to phoneAreas_[i]. attribution sends
 * "0086" numbers either to the mobile path (binarySearch over one section's blocks, giving a China
 * place index) or to the fixed-line path (area code matched in the China list), and sends every
 * other number to the international list. Every read goes through ByteReader, so a short file
 * fails to parse rather than being read out of bounds.
 */
#include "Common/NumberLocationTable.h"

#include "Common/Utf16Text.h"

namespace {

// Reads little-endian integers and never past the end: every read says whether it fitted.
class ByteReader {
public:
    // Keeps a view, not a copy: the bytes must outlive the reader, and the table keeps only values
    // decoded from them.
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    // Tests length against size - offset after checking offset <= size, so the subtraction cannot
    // wrap, while offset + length could overflow for offsets read from the file; size 10, offset
    // 8, length 3 gives 3 > 2, so false.
    bool fits(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    bool u8(std::uint64_t offset, std::uint8_t& out) const {
        if (!fits(offset, 1)) return false;
        out = bytes_[offset];
        return true;
    }
    bool u16(std::uint64_t offset, std::uint16_t& out) const {
        if (!fits(offset, 2)) return false;
        out = static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
        return true;
    }
    bool u24(std::uint64_t offset, std::uint32_t& out) const {
        if (!fits(offset, 3)) return false;
        out = bytes_[offset] | (bytes_[offset + 1] << 8) |
              (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16);
        return true;
    }
    bool u32(std::uint64_t offset, std::uint32_t& out) const {
        if (!fits(offset, 4)) return false;
        out = bytes_[offset] | (bytes_[offset + 1] << 8) |
              (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
              (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
        return true;
    }
    // Does no check of its own: each caller first confirms the same range with fits.
    std::span<const std::uint8_t> slice(std::uint64_t offset, std::uint64_t length) const {
        return bytes_.subspan(offset, length);
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Writes the reason only when a sink was given and returns false, so callers can write return
// fail(...).
bool fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

// Reads `count` place records from `offset` on; `offset` ends after the last one.
bool readPlaces(const ByteReader& reader, std::uint64_t& offset, std::uint16_t count,
                std::vector<NumberLocationTable::Place>& places, std::string* error) {
    // Each record is 3 header bytes plus L name bytes, and L = 0 gives an empty name; on failure
    // offset is left partly advanced, but parse then drops the whole table.
    places.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        NumberLocationTable::Place place;
        std::uint8_t length = 0;
        if (!reader.u16(offset, place.aAttribution) || !reader.u8(offset + 2, length) ||
            !reader.fits(offset + 3, length))
            return fail(error, "place record runs past the end of the file");
        place.strCity = Utf16Text::fromBytes(reader.slice(offset + 3, length));
        places.push_back(std::move(place));
        // Records have no stored boundaries: a 6-byte name in a record at offset 100 puts the next
        // record at 109.
        offset += 3 + length;
    }
    return true;
}

bool readBlocks(const ByteReader& reader, const NumberLocationTable::PhoneArea& area,
                std::vector<NumberLocationTable::Block>& blocks, std::string* error) {
    // The whole section is range-checked once, so each 3-byte read in the loop below stays inside
    // the buffer.
    if (!reader.fits(area.startInt, area.lengthInt))
        return fail(error, "section block records run past the end of the file");
    if (area.lengthInt % 3 != 0) return fail(error, "section length is not a multiple of 3");
    blocks.reserve(area.lengthInt / 3);
    const std::uint64_t end = static_cast<std::uint64_t>(area.startInt) + area.lengthInt;
    for (std::uint64_t at = area.startInt; at < end; at += 3) {
        std::uint32_t v = 0;
        reader.u24(at, v);
        // Worked number: v = 13 << 10 | 5 = 13317 gives start 13 (digits 0013) and place index 5;
        // a start can reach 16383 and an index 1023, and the strict comparison below also rejects
        // two blocks with the same start.
        const NumberLocationTable::Block block{static_cast<std::uint16_t>(v >> 10),
                                               static_cast<std::uint16_t>(v & 1023)};
        // The lookup's binary search is only right over ascending starts.
        if (!blocks.empty() && block.aPhone <= blocks.back().aPhone)
            return fail(error, "section block records are not in ascending order");
        blocks.push_back(block);
    }
    return true;
}

// Non-China accounts get the name wrapped as 中国(name), while China accounts get it bare, which
// cityCode needs to compare it with raw place names.
std::u16string chinaForm(const std::u16string& name, bool chinaAccount) {
    if (chinaAccount) return name;
    return u"中国(" + name + u")";
}

// Text without the mark comes back whole, and a mark at position 0 gives "".
std::u16string cutBefore(const std::u16string& text, char16_t mark) {
    const auto at = text.find(mark);
    return at == std::u16string::npos ? text : text.substr(0, at);
}

std::u16string withoutBlanks(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text)
        if (c != u' ') out.push_back(c);
    return out;
}

bool numberLocationTableStartsWith(const std::u16string& text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

// Drops every '+', wherever it stands, but drops zeros only until the first other character is
// kept: "+0086 0139" gives "86 0139"; blanks are kept.
std::u16string withoutPlusAndLeadingZeros(const std::u16string& number) {
    std::u16string digits;
    digits.reserve(number.size());
    for (char16_t c : number)
        if (c != u'+' && (c != u'0' || !digits.empty())) digits.push_back(c);
    return digits;
}

}  // namespace

std::optional<NumberLocationTable> NumberLocationTable::parse(std::span<const std::uint8_t> bytes,
                                                              std::string* error) {
    const ByteReader reader(bytes);
    NumberLocationTable table;

    std::uint16_t sectionCount = 0;
    if (!reader.u16(0, sectionCount)) {
        fail(error, "file shorter than its section count");
        return std::nullopt;
    }
    table.phoneAreas_.reserve(sectionCount);
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        // Header i sits at 2 + 10·i: with N = 3 the headers fill bytes 2 to 31 and the China place
        // count is read at 32.
        const std::uint64_t at = 2 + 10ull * i;
        PhoneArea area;
        if (!reader.u16(at, area.phoneAreaInt) || !reader.u32(at + 2, area.startInt) ||
            !reader.u32(at + 6, area.lengthInt)) {
            fail(error, "section headers run past the end of the file");
            return std::nullopt;
        }
        table.phoneAreas_.push_back(area);
    }

    std::uint64_t offset = 2 + 10ull * sectionCount;
    std::uint16_t chinaCount = 0;
    if (!reader.u16(offset, chinaCount)) {
        fail(error, "file shorter than its China place count");
        return std::nullopt;
    }
    offset += 2;
    if (!readPlaces(reader, offset, chinaCount, table.chinaPlaces_, error)) return std::nullopt;

    std::uint16_t interCount = 0;
    if (!reader.u16(offset, interCount)) {
        fail(error, "file shorter than its international place count");
        return std::nullopt;
    }
    offset += 2;
    if (!readPlaces(reader, offset, interCount, table.interPlaces_, error)) return std::nullopt;

    // Block offsets are absolute, so the sections are read independently of where the place lists
    // ended.
    table.sections_.reserve(sectionCount);
    for (const PhoneArea& area : table.phoneAreas_) {
        std::vector<Block> blocks;
        if (!readBlocks(reader, area, blocks, error)) return std::nullopt;
        table.sections_.push_back(std::move(blocks));
    }
    return table;
}

int NumberLocationTable::binarySearch(long long prefix) const {
    // Prefix 1380013 splits into area code 138 and key 13 (the 4th to 7th digits); sections are
    // scanned linearly and the first header with that prefix wins.
    const long long areaCode = prefix / 10000;
    const long long key = prefix % 10000;
    std::size_t section = 0;
    while (section < phoneAreas_.size() && phoneAreas_[section].phoneAreaInt != areaCode) ++section;
    if (section == phoneAreas_.size()) return -1;

    const std::vector<Block>& blocks = sections_[section];
    // A section of length 0 has no blocks and so no place.
    if (blocks.empty()) return -1;
    long long lo = 0;
    long long hi = static_cast<long long>(blocks.size()) - 1;
    long long mid = 0;
    // Trace with starts [0, 500, 2000] and key 1000: mid 1 (500 < 1000) moves lo to 2, mid 2 (2000
    // > 1000) moves hi to 1, and the loop ends with mid 2.
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        if (blocks[mid].aPhone == key) return blocks[mid].aArea;
        if (blocks[mid].aPhone > key)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // No block starts at the key: it lies in the last block that starts below it.
    const long long below = blocks[mid].aPhone < key ? mid : mid - 1;
    // In that trace block 2 starts above the key, so below is 1 and the block starting at 500
    // answers; when the loop ends at mid 0 on a start above the key, below is -1 because the key
    // precedes every block.
    if (below < 0) return -1;
    return blocks[below].aArea;
}

std::string NumberLocationTable::attribution(std::string_view number, bool chinaAccount) const {
    const std::u16string text = Utf16Text::fromUtf8(number);
    // The size counts UTF-16 units of the converted text; fewer than 6 is too short for any path.
    if (text.size() < 6) return "";
    // Only the literal prefix "0086" selects the China paths; "+86..." goes to the international
    // path, where it reduces to "86...".
    if (numberLocationTableStartsWith(text, u"0086")) return Utf16Text::toUtf8(chinaLocation(text.substr(4), chinaAccount));
    return Utf16Text::toUtf8(internationalLocation(text, chinaAccount));
}

std::u16string NumberLocationTable::chinaLocation(const std::u16string& rest, bool chinaAccount) const {
    if (rest.size() < 6) return u"";
    // Exactly 11 characters starting with 1 are mobile ("13800138000" searches 1380013); other
    // numbers starting with 0 are fixed line, and the rest give "".
    if (rest.size() == 11 && rest[0] == u'1') return mobileLocation(rest, chinaAccount);
    if (rest[0] == u'0') return fixedLineLocation(rest, chinaAccount);
    return u"";
}

std::u16string NumberLocationTable::mobileLocation(const std::u16string& rest, bool chinaAccount) const {
    const int index = binarySearch(Utf16Text::intValue(rest.substr(0, 7)));
    // The index is bounded against the China list here because parse does not compare block place
    // indexes with that list's size.
    if (index < 0 || static_cast<std::size_t>(index) >= chinaPlaces_.size()) return u"";
    return chinaForm(chinaPlaces_[index].strCity, chinaAccount);
}

std::u16string NumberLocationTable::fixedLineLocation(const std::u16string& rest, bool chinaAccount) const {
    // "00" after 0086 is no area code; because rest has at least 6 characters, both substrings
    // below exist, and "0101234567" tries code 10 first and 101 only if no place carries 10.
    if (rest[1] == u'0') return u"";
    auto name = fixedLinePlaceName(Utf16Text::intValue(rest.substr(1, 2)));
    if (!name) name = fixedLinePlaceName(Utf16Text::intValue(rest.substr(1, 3)));
    if (!name) return u"";
    return chinaForm(*name, chinaAccount);
}

// A code shared by several places (listed one after another) names their common province:
// the first place's name up to its first blank.
std::optional<std::u16string> NumberLocationTable::fixedLinePlaceName(long long code) const {
    // Scans the China list in file order, and the first place with the code decides.
    for (std::size_t i = 0; i < chinaPlaces_.size(); ++i) {
        if (chinaPlaces_[i].aAttribution != code) continue;
        // Places "A X" and "A Y" listed next to each other with the same code give "A"; a
        // duplicate that is not adjacent to the first place is not seen, and the first place's
        // full name is returned.
        if (i + 1 < chinaPlaces_.size() && chinaPlaces_[i + 1].aAttribution == code)
            return cutBefore(chinaPlaces_[i].strCity, u' ');
        return chinaPlaces_[i].strCity;
    }
    return std::nullopt;
}

std::u16string NumberLocationTable::internationalLocation(const std::u16string& number,
                                                          bool chinaAccount) const {
    const std::u16string digits = withoutPlusAndLeadingZeros(number);
    // Calling codes are tried by length, 1 to 4 digits, shortest first and in list order within a
    // length, so a number starting "1" matches code 1 before any longer code; the name is returned
    // with its blanks removed and cut at an ASCII or full-width parenthesis.
    for (std::size_t n = 1; n <= 4; ++n) {
        const int code = Utf16Text::intValue(std::u16string_view(digits).substr(0, n));
        for (const Place& place : interPlaces_) {
            if (place.aAttribution != code) continue;
            return cutBefore(cutBefore(withoutBlanks(place.strCity), u'('), u'（');
        }
    }
    // Reached only when no 1- to 4-digit prefix is in the international list; these three codes
    // then get fixed names, the short form for China accounts and the 中国 form otherwise.
    const std::u16string_view three = std::u16string_view(digits).substr(0, 3);
    if (three == u"852") return chinaAccount ? u"香港" : u"中国 香港";
    if (three == u"853") return chinaAccount ? u"澳门" : u"中国 澳门";
    if (three == u"886") return chinaAccount ? u"台湾" : u"中国 台湾";
    return u"";
}

std::string NumberLocationTable::cityCode(std::string_view number, bool chinaAccount) const {
    // Only China accounts get a code; the number is made domestic by prepending "0086", and with
    // chinaAccount true the location comes back without the 中国( ) wrapping.
    if (!chinaAccount) return "";
    const std::u16string location =
        Utf16Text::fromUtf8(attribution("0086" + std::string(number), chinaAccount));
    if (location.empty()) return "";
    // The match is exact and the first equal name wins, so a province name cut by
    // fixedLinePlaceName matches only a place named exactly that.
    for (const Place& place : chinaPlaces_) {
        if (place.strCity != location) continue;
        // 0 is no area code: a place known only from mobile blocks may carry it.
        return place.aAttribution == 0 ? "" : std::to_string(place.aAttribution);
    }
    return "";
}

std::string NumberLocationTable::interSubNumber(std::string_view number, int n) {
    std::u16string digits = withoutPlusAndLeadingZeros(Utf16Text::fromUtf8(number));
    // n counts UTF-16 units, and a negative n or a shorter number keeps everything: ("+86138", 3)
    // gives "861".
    if (n >= 0 && digits.size() > static_cast<std::size_t>(n)) digits.resize(n);
    return Utf16Text::toUtf8(digits);
}
