#pragma once
// Writes records in the layout of the number-location file (see Common/NumberLocationTable.h):
// section headers, China places, international places, then each section's block records.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LocationFileWriter {
public:
    struct Place {
        std::uint16_t code = 0;
        std::string name;  // UTF-8; stored as UTF-16, at most 255 bytes
    };
    struct Block {
        std::uint16_t start = 0;  // 4th to 7th digits, 0..9999
        std::uint16_t place = 0;  // index into the China places, 0..1023
    };
    struct Section {
        std::uint16_t prefix = 0;  // first three digits (138)
        std::vector<Block> blocks;  // ascending starts
    };

    std::vector<Section> sections;
    std::vector<Place> chinaPlaces;
    std::vector<Place> interPlaces;

    // The file's bytes, or nullopt with the reason when a record does not fit its field.
    std::optional<std::string> bytes(std::string* error) const;
};
