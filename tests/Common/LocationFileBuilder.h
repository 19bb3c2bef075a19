#pragma once
// Writes small number-location files with chosen records, byte by byte, so tests control
// every field (including wrong ones).
#include <cstdint>
#include <string>
#include <vector>

class LocationFileBuilder {
public:
    struct Place {
        std::uint16_t code;
        std::u16string name;
    };
    struct Block {
        std::uint16_t start;  // 4th to 7th digits
        std::uint16_t place;  // China list index
    };
    struct Section {
        std::uint16_t prefix;
        std::vector<Block> blocks;
    };

    LocationFileBuilder& section(std::uint16_t prefix, std::vector<Block> blocks);
    LocationFileBuilder& china(std::uint16_t code, std::u16string name);
    LocationFileBuilder& international(std::uint16_t code, std::u16string name);
    // Name bytes written as given (for byte-order marks and odd lengths).
    LocationFileBuilder& chinaRaw(std::uint16_t code, std::string nameBytes);

    std::vector<std::uint8_t> bytes() const;

    static void putU16(std::vector<std::uint8_t>& out, std::uint32_t value);
    static void putU32(std::vector<std::uint8_t>& out, std::uint32_t value);

private:
    struct RawPlace {
        std::uint16_t code;
        std::string nameBytes;
    };
    static std::string littleEndian(const std::u16string& name);
    static void putPlaces(std::vector<std::uint8_t>& out, const std::vector<RawPlace>& places);

    std::vector<Section> sections_;
    std::vector<RawPlace> china_;
    std::vector<RawPlace> international_;
};
