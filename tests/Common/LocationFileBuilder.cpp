/*
 * Builds a location file in memory for tests. The record calls are kept in call order, and bytes()
 * writes them unsorted and unchecked: a 2-byte section count, then 10-byte section entries, then
 * the China and international place lists, then each section's 3-byte blocks.
 */
#include "tests/Common/LocationFileBuilder.h"

LocationFileBuilder& LocationFileBuilder::section(std::uint16_t prefix, std::vector<Block> blocks) {
    sections_.push_back({prefix, std::move(blocks)});
    return *this;
}

LocationFileBuilder& LocationFileBuilder::china(std::uint16_t code, std::u16string name) {
    china_.push_back({code, littleEndian(name)});
    return *this;
}

LocationFileBuilder& LocationFileBuilder::international(std::uint16_t code, std::u16string name) {
    international_.push_back({code, littleEndian(name)});
    return *this;
}

LocationFileBuilder& LocationFileBuilder::chinaRaw(std::uint16_t code, std::string nameBytes) {
    china_.push_back({code, std::move(nameBytes)});
    return *this;
}

// Only the low 16 bits of value are written, low byte first.
void LocationFileBuilder::putU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}

// Low half first, so 0x12345678 comes out as 78 56 34 12.
void LocationFileBuilder::putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

// Each UTF-16 unit goes out low byte first, with no byte-order mark.
std::string LocationFileBuilder::littleEndian(const std::u16string& name) {
    std::string out;
    for (char16_t c : name) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

void LocationFileBuilder::putPlaces(std::vector<std::uint8_t>& out, const std::vector<RawPlace>& places) {
    putU16(out, static_cast<std::uint32_t>(places.size()));
    for (const RawPlace& place : places) {
        putU16(out, place.code);
        // The name length is a single byte and counts bytes, not characters.
        out.push_back(static_cast<std::uint8_t>(place.nameBytes.size()));
        out.insert(out.end(), place.nameBytes.begin(), place.nameBytes.end());
    }
}

std::vector<std::uint8_t> LocationFileBuilder::bytes() const {
    std::vector<std::uint8_t> places;
    putPlaces(places, china_);
    putPlaces(places, international_);

    std::vector<std::uint8_t> out;
    putU16(out, static_cast<std::uint32_t>(sections_.size()));
    // Offsets count from the start of the file. The first section's blocks begin after the count,
    // the section entries and both place lists, and each later section begins where the one before
    // ended.
    std::uint32_t offset = static_cast<std::uint32_t>(2 + 10 * sections_.size() + places.size());
    for (const Section& section : sections_) {
        const auto length = static_cast<std::uint32_t>(3 * section.blocks.size());
        putU16(out, section.prefix);
        putU32(out, offset);
        putU32(out, length);
        offset += length;
    }
    out.insert(out.end(), places.begin(), places.end());
    for (const Section& section : sections_) {
        for (const Block& block : section.blocks) {
            // The start sits above the low 10 bits and the place index in them, written as 3
            // bytes. For example, {13, 1} gives 13 << 10 | 1 = 0x3401, written as 01 34 00.
            const std::uint32_t v = (static_cast<std::uint32_t>(block.start) << 10) | block.place;
            out.push_back(v & 0xFF);
            out.push_back((v >> 8) & 0xFF);
            out.push_back((v >> 16) & 0xFF);
        }
    }
    return out;
}
