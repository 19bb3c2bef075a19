#pragma once
// The Chinese-language place descriptions that libphonenumber's offline geocoder ships for
// China (country calling code 86): prefixes of "86" + national number, each with its text
// ("广东省深圳市"). A number's description is that of its longest listed prefix, as in the
// geocoder itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GeocodingTables {
public:
    struct Entry {
        std::string digits;       // the prefix without the country code ("755", "1380013")
        std::string description;  // UTF-8
    };

    // The table for country code `countryCode` in `language` ("zh"); nullopt when the
    // library has none. `error` explains a table that fails its consistency checks.
    static std::optional<GeocodingTables> load(int countryCode, const std::string& language,
                                               std::string* error);

    const std::vector<Entry>& entries() const { return entries_; }
    // Description of the longest listed prefix of the national number `digits`, or "".
    std::string describe(std::string_view digits) const;

    // Compares describe() with the library's own geocoder for every listed prefix, padded to
    // a full number; false (with the first difference in `error`) when they disagree.
    bool matchesGeocoder(int countryCode, const std::string& language, std::string* error) const;

private:
    int countryCode_ = 0;
    std::vector<Entry> entries_;
    std::vector<std::pair<std::int64_t, std::size_t>> sorted_;  // full prefix -> entry
};
