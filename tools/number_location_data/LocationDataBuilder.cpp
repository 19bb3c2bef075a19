/*
 * Builds the location file from the China geocoding table. build() first adds fixed-line area
 * codes as China places. It then adds mobile sections whose blocks point at places by index,
 * appending places as needed, and finally calling codes with their Chinese country names. The
 * order matters: the mobile step looks places up by name among those already added, and a place
 * index is a position in file.chinaPlaces.
 */
#include "tools/number_location_data/LocationDataBuilder.h"

#include "tools/number_location_data/ChinaPlaceName.h"

#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace {

// Two or three digits that do not start with 1, plus "10": "755" and "10" qualify, "13" does not.
bool isFixedLineCode(const std::string& digits) {
    return (digits.size() == 2 || digits.size() == 3) && (digits[0] != '1' || digits == "10");
}

// Four or more digits starting with 1, such as "1380013"; its first three digits pick the mobile
// section.
bool isMobilePrefix(const std::string& digits) { return digits.size() >= 4 && digits[0] == '1'; }

// Section digits followed by rest padded to four: padded7(138, 13) is "1380013"; rest must stay
// within 0 to 9999 for the padding.
std::string padded7(int section, int rest) {
    std::string digits = std::to_string(rest);
    return std::to_string(section) + std::string(4 - digits.size(), '0') + digits;
}

// "刚果（金）" -> "刚果金": the lookup cuts a name at its first bracket, which would make
// the two Congos one.
std::string withoutBrackets(std::string name) {
    // Full-width and ASCII brackets are both removed, every occurrence of each, searching from the
    // start again after each erase.
    for (std::string_view bracket : {"（", "）", "(", ")"}) {
        for (auto at = name.find(bracket); at != std::string::npos; at = name.find(bracket))
            name.erase(at, bracket.size());
    }
    return name;
}

int findPlace(const LocationFileWriter& file, const std::string& name) {
    // The first match wins, so a city listed under its own code is found before a copy of it in a
    // shared list.
    for (std::size_t i = 0; i < file.chinaPlaces.size(); ++i)
        if (file.chinaPlaces[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::uint16_t LocationDataBuilder::supplementaryAreaCode(const std::string& placeName) {
    // Cities the geocoding table names for mobile numbers but lists under no area code of
    // their own; each shares the code of a neighbouring city.
    static const std::map<std::string, std::uint16_t> kCodes = {
        {"安徽 亳州", 558},  {"广西 崇左", 771}, {"广西 来宾", 772},   {"广西 贺州", 774},
        {"广西 贵港", 775},  {"湖北 潜江", 728}, {"湖北 神农架林区", 719}, {"甘肃 嘉峪关", 937},
        {"甘肃 金昌", 935},
    };
    const auto it = kCodes.find(placeName);
    return it == kCodes.end() ? 0 : it->second;
}

std::string LocationDataBuilder::countryName(int callingCode) {
    std::string region;
    i18n::phonenumbers::PhoneNumberUtil::GetInstance()->GetRegionCodeForCountryCode(callingCode, &region);
    if (region.size() != 2) return "";  // "001" (non-geographic) or "ZZ" (unknown)
    icu::UnicodeString name;
    icu::Locale("", region.c_str()).getDisplayCountry(icu::Locale("zh"), name);
    std::string utf8;
    name.toUTF8String(utf8);
    if (utf8 == region) return "";  // ICU knows no Chinese name
    return withoutBrackets(utf8);
}

void LocationDataBuilder::addFixedLinePlaces(const GeocodingTables& china, LocationFileWriter& file,
                                             std::vector<std::string>& warnings) {
    std::map<int, std::vector<std::string>> citiesByCode;
    for (const auto& entry : china.entries()) {
        if (!isFixedLineCode(entry.digits)) {
            if (!isMobilePrefix(entry.digits))
                warnings.push_back("skipped prefix 86" + entry.digits + " (" + entry.description + ")");
            continue;
        }
        // Table prefixes are unique, so each code is assigned once; a code naming several cities
        // keeps all of them.
        citiesByCode[std::stoi(entry.digits)] = ChinaPlaceName::placeNames(entry.description);
    }
    // Codes with a single place go first and codes shared by several places after, so findPlace()
    // meets a city's own code before a shared one.
    for (bool shared : {false, true}) {
        for (const auto& [code, names] : citiesByCode) {
            if ((names.size() > 1) != shared) continue;
            for (const std::string& name : names)
                file.chinaPlaces.push_back({static_cast<std::uint16_t>(code), name});
        }
    }
}

bool LocationDataBuilder::addMobileSections(const GeocodingTables& china, LocationFileWriter& file,
                                            std::vector<std::string>& warnings, std::string* error) {
    std::set<int> prefixes;
    // Only the first three digits count, so every 138xxxx prefix falls into the one section 138.
    for (const auto& entry : china.entries())
        if (isMobilePrefix(entry.digits)) prefixes.insert(std::stoi(entry.digits.substr(0, 3)));

    std::map<std::string, int> indexByDescription;
    // Maps a description to a place index and caches it by text, so each distinct description is
    // resolved once; an empty description means no place.
    auto placeIndex = [&](const std::string& description) -> int {
        if (description.empty()) return kNoPlace;
        const auto known = indexByDescription.find(description);
        if (known != indexByDescription.end()) return known->second;
        const std::vector<std::string> names = ChinaPlaceName::placeNames(description);
        // A text naming several cities stands for their province.
        const std::string name = names.size() == 1 ? names.front() : ChinaPlaceName::provinceOf(description);
        int index = findPlace(file, name);
        if (index < 0) {
            const std::uint16_t code = supplementaryAreaCode(name);
            if (code == 0) warnings.push_back("no area code known for " + name + " (" + description + ")");
            // A place not found among those already added is appended, with code 0 when
            // supplementaryAreaCode() knows none.
            file.chinaPlaces.push_back({code, name});
            index = static_cast<int>(file.chinaPlaces.size()) - 1;
        }
        indexByDescription[description] = index;
        return index;
    };

    for (int prefix : prefixes) {
        LocationFileWriter::Section section;
        section.prefix = static_cast<std::uint16_t>(prefix);
        int current = -1;
        // Every four-digit rest is probed; a block is written only where the place changes, so
        // each block covers the numbers up to the next block's start.
        for (int rest = 0; rest <= 9999; ++rest) {
            const int place = placeIndex(china.describe(padded7(prefix, rest)));
            if (place == current) continue;
            // Prefixes below the first known place need no block: the lookup finds none.
            if (!(section.blocks.empty() && place == kNoPlace))
                section.blocks.push_back({static_cast<std::uint16_t>(rest), static_cast<std::uint16_t>(place)});
            current = place;
        }
        file.sections.push_back(std::move(section));
    }
    // Place indexes must stay below kNoPlace, the value a block uses for no place; the count is
    // checked after all sections are built, so an oversized file is refused as a whole.
    if (file.chinaPlaces.size() >= kNoPlace) {
        if (error) *error = "more China places than block records can address";
        return false;
    }
    return true;
}

void LocationDataBuilder::addInternationalPlaces(LocationFileWriter& file) {
    std::set<int> codes;
    i18n::phonenumbers::PhoneNumberUtil::GetInstance()->GetSupportedCallingCodes(&codes);
    for (int code : codes) {
        // Codes above 0xFFFF would not fit the 16-bit field; 852, 853 and 886 are also left out of
        // the international list.
        if (code == 852 || code == 853 || code == 886 || code > 0xFFFF) continue;
        const std::string name = countryName(code);
        // A code is left out when countryName() finds no Chinese name for it.
        if (!name.empty()) file.interPlaces.push_back({static_cast<std::uint16_t>(code), name});
    }
}

std::optional<LocationFileWriter> LocationDataBuilder::build(const GeocodingTables& china,
                                                             std::vector<std::string>& warnings,
                                                             std::string* error) {
    LocationFileWriter file;
    addFixedLinePlaces(china, file, warnings);
    if (!addMobileSections(china, file, warnings, error)) return std::nullopt;
    addInternationalPlaces(file);
    return file;
}
