/*
 * Serializes a LocationFileWriter into the little-endian number-location layout. The layout starts
 * with a 16-bit section count and one 10-byte header per section, holding the prefix and the
 * absolute offset and length of its block records. Then come the China places, the international
 * places, and every section's 3-byte block records in section order. Each place record is a 16-bit
 * code, a length byte and the name as UTF-16LE. Any count, name or offset that overflows its field
 * makes bytes() return nullopt with the reason.
 */
#include "tools/number_location_data/LocationFileWriter.h"

#include "Common/Utf16Text.h"

namespace {

void putU16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putU32(std::string& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

// The place count is a 16-bit field, so more than 65535 records cannot be written.
bool putPlaces(std::string& out, const std::vector<LocationFileWriter::Place>& places, std::string* error) {
    if (places.size() > 0xFFFF) {
        if (error) *error = "too many place records";
        return false;
    }
    putU16(out, static_cast<std::uint32_t>(places.size()));
    for (const auto& place : places) {
        const std::string name = Utf16Text::toLittleEndianBytes(Utf16Text::fromUtf8(place.name));
        // The single length byte caps the encoded name at 255 bytes; UTF-16 units are two bytes
        // each, so at most 127 units (254 bytes) fit.
        if (name.size() > 255) {
            if (error) *error = "place name too long: " + place.name;
            return false;
        }
        putU16(out, place.code);
        out.push_back(static_cast<char>(name.size()));
        out += name;
    }
    return true;
}

}  // namespace

std::optional<std::string> LocationFileWriter::bytes(std::string* error) const {
    auto failed = [error](const std::string& reason) {
        if (error) *error = reason;
        return std::nullopt;
    };
    if (sections.size() > 0xFFFF) return failed("too many sections");

    std::string places;
    // Both place lists are encoded before any header is written, because the first block offset
    // depends on their total size.
    if (!putPlaces(places, chinaPlaces, error) || !putPlaces(places, interPlaces, error)) return std::nullopt;

    std::string out;
    putU16(out, static_cast<std::uint32_t>(sections.size()));
    // Offsets are absolute: the count (2 bytes), the headers (10 bytes each) and all places come
    // before the first block. For example, 2 sections and 100 bytes of places put the first
    // section's blocks at 122.
    std::uint64_t offset = 2 + 10ull * sections.size() + places.size();
    for (const Section& section : sections) {
        const std::uint64_t length = 3ull * section.blocks.size();
        if (offset + length > 0xFFFFFFFFull) return failed("file larger than 4 GiB");
        putU16(out, section.prefix);
        putU32(out, static_cast<std::uint32_t>(offset));
        putU32(out, static_cast<std::uint32_t>(length));
        offset += length;
    }
    out += places;
    for (const Section& section : sections) {
        int previous = -1;
        for (const Block& block : section.blocks) {
            // Each block packs into 24 bits as start<<10 | place: 10 bits hold places up to 1023,
            // and 9999<<10 still fits below 2^24. Starts must rise strictly within a section.
            if (block.start > 9999 || block.start <= previous || block.place > 1023)
                return failed("section " + std::to_string(section.prefix) + " has a block out of order or range");
            previous = block.start;
            const std::uint32_t v = (static_cast<std::uint32_t>(block.start) << 10) | block.place;
            out.push_back(static_cast<char>(v & 0xFF));
            out.push_back(static_cast<char>((v >> 8) & 0xFF));
            out.push_back(static_cast<char>((v >> 16) & 0xFF));
        }
    }
    return out;
}
