#pragma once
// The parsed number-location file ("upbkAtt.dat") and the lookups over it. Pure: it owns no
// thread, file or setting, so every rule can be tried on a buffer built in memory.
//
// File layout (little-endian, offsets from the start of the file):
//   u16 N, then N section headers of 10 bytes: u16 three-digit mobile prefix, u32 offset of
//   the section's block records, u32 their length in bytes (a multiple of 3);
//   u16 C, then C China place records; u16 I, then I international place records.
//   A place record: u16 code (area code without its 0, or country calling code), u8 L,
//   L bytes of UTF-16 name (little-endian unless the name starts with a byte-order mark).
//   A block record: 3 bytes v; v >> 10 = 4th to 7th digits where the block starts,
//   v & 1023 = index of the block's place in the China list.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class NumberLocationTable {
public:
    struct PhoneArea {
        std::uint16_t phoneAreaInt = 0;  // first three digits of a mobile number (138)
        std::uint32_t startInt = 0;      // offset of the block records
        std::uint32_t lengthInt = 0;     // their length in bytes
    };
    struct Place {
        std::uint16_t aAttribution = 0;  // area code without 0, or country calling code
        std::u16string strCity;
    };
    struct Block {
        std::uint16_t aPhone = 0;  // 4th to 7th digits where the block starts
        std::uint16_t aArea = 0;   // index into the China place list
    };

    // Reads the whole file. Every count, offset and length is checked against the buffer;
    // a truncated or inconsistent file gives nullopt and, when `error` is given, the reason.
    static std::optional<NumberLocationTable> parse(std::span<const std::uint8_t> bytes,
                                                    std::string* error = nullptr);

    // Index into the China place list for a 7-digit mobile prefix (1380013), or -1.
    int binarySearch(long long prefix) const;

    // Location text of a number in international form ("0086..." for China, "00<cc>..."
    // otherwise); "" when nothing matches. chinaAccount picks the China name forms.
    std::string attribution(std::string_view number, bool chinaAccount) const;

    // Area code (decimal, no leading 0) of the first China place named like the number's
    // location when the number is written after "0086"; "" for other accounts or no match.
    std::string cityCode(std::string_view number, bool chinaAccount) const;

    // The number without "+" and leading zeros, cut to its first n characters.
    static std::string interSubNumber(std::string_view number, int n);

    const std::vector<PhoneArea>& phoneAreaList() const { return phoneAreas_; }
    const std::vector<Place>& chinaPlaces() const { return chinaPlaces_; }
    const std::vector<Place>& interPlaces() const { return interPlaces_; }
    const std::vector<std::vector<Block>>& recordSections() const { return sections_; }

private:
    std::u16string chinaLocation(const std::u16string& rest, bool chinaAccount) const;
    std::u16string mobileLocation(const std::u16string& rest, bool chinaAccount) const;
    std::u16string fixedLineLocation(const std::u16string& rest, bool chinaAccount) const;
    std::optional<std::u16string> fixedLinePlaceName(long long code) const;
    std::u16string internationalLocation(const std::u16string& number, bool chinaAccount) const;

    std::vector<PhoneArea> phoneAreas_;
    std::vector<Place> chinaPlaces_;
    std::vector<Place> interPlaces_;
    std::vector<std::vector<Block>> sections_;
};
