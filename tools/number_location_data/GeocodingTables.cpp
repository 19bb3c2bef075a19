/*
 * Reads one country's prefix table straight from libgeocoding's exported arrays and keeps it
 * twice. entries_ holds the entries in table order with the country code cut off, and sorted_
 * pairs each full numeric prefix with its entry index for binary search. describe() finds the
 * longest listed prefix of a national number. matchesGeocoder() compares every entry's result with
 * the library's public geocoder, so a layout that differs from the declarations below shows up as
 * a mismatch.
 */
#include "tools/number_location_data/GeocodingTables.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

#include <algorithm>

// libgeocoding exports the tables it was generated with; their record layout is that of the
// library's geocoding_data.h, which Debian does not install. matchesGeocoder() checks every
// entry read this way against the library's public geocoder.
namespace i18n::phonenumbers {
// prefixes and descriptions are parallel arrays of prefixes_size items, read by the same index;
// possible_lengths is not read here.
struct PrefixDescriptions {
    const std::int32_t* prefixes;
    const int prefixes_size;
    const char** descriptions;
    const std::int32_t* possible_lengths;
    const int possible_lengths_size;
};
// Names such as "86_zh"; the position of a name in this list is the index that
// get_prefix_descriptions() takes.
const char** get_prefix_language_code_pairs();
int get_prefix_language_code_pairs_size();
const PrefixDescriptions* get_prefix_descriptions(int index);
}  // namespace i18n::phonenumbers

namespace pn = i18n::phonenumbers;

std::optional<GeocodingTables> GeocodingTables::load(int countryCode, const std::string& language,
                                                     std::string* error) {
    // For 86 and "zh" this is "86_zh".
    const std::string wanted = std::to_string(countryCode) + "_" + language;
    const char** pairs = pn::get_prefix_language_code_pairs();
    const int pairCount = pn::get_prefix_language_code_pairs_size();
    const pn::PrefixDescriptions* table = nullptr;
    for (int i = 0; i < pairCount && !table; ++i)
        if (pairs[i] && wanted == pairs[i]) table = pn::get_prefix_descriptions(i);
    if (!table) {
        if (error) *error = "libgeocoding has no table " + wanted;
        return std::nullopt;
    }

    GeocodingTables result;
    result.countryCode_ = countryCode;
    const std::string country = std::to_string(countryCode);
    std::int64_t previous = -1;
    for (int i = 0; i < table->prefixes_size; ++i) {
        const std::string prefix = std::to_string(table->prefixes[i]);
        // Each prefix must rise strictly, start with the country code's digits and have a text;
        // the strictly rising order is what lets describe() use lower_bound on sorted_.
        if (table->prefixes[i] <= previous || prefix.rfind(country, 0) != 0 || !table->descriptions[i]) {
            if (error) *error = "table " + wanted + " is not a sorted list of " + country + " prefixes";
            return std::nullopt;
        }
        previous = table->prefixes[i];
        // A full prefix 86755 is kept as digits "755"; sorted_ stores the full number and the
        // index of the entry just added.
        result.entries_.push_back({prefix.substr(country.size()), table->descriptions[i]});
        result.sorted_.emplace_back(table->prefixes[i], result.entries_.size() - 1);
    }
    return result;
}

std::string GeocodingTables::describe(std::string_view digits) const {
    const std::string country = std::to_string(countryCode_);
    std::string full = country + std::string(digits);
    // Eighteen decimal digits always fit in an int64_t, so stoll cannot overflow on the cut text.
    if (full.size() > 18) full.resize(18);
    // Tries ever shorter prefixes but never the country code alone: for "13800138000" the full
    // "8613800138000" is cut one digit at a time until a listed prefix such as 861380013 is met.
    for (std::size_t length = full.size(); length > country.size(); --length) {
        const std::int64_t prefix = std::stoll(full.substr(0, length));
        // The zero index makes the probe sort before any pair with the same prefix, so lower_bound
        // lands on that pair when it exists.
        const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(prefix, std::size_t{0}));
        if (it != sorted_.end() && it->first == prefix) return entries_[it->second].description;
    }
    return "";
}

bool GeocodingTables::matchesGeocoder(int countryCode, const std::string& language,
                                      std::string* error) const {
    const pn::PhoneNumberOfflineGeocoder geocoder;
    const icu::Locale locale(language.c_str());
    std::string region;
    pn::PhoneNumberUtil::GetInstance()->GetRegionCodeForCountryCode(countryCode, &region);
    for (const Entry& entry : entries_) {
        std::string national = entry.digits;
        // A prefix is padded with zeros to 11 digits, "755" becoming "75500000000", so the
        // geocoder sees a whole number; describe() gets the same padded digits.
        national.resize(std::max<std::size_t>(national.size(), 11), '0');
        pn::PhoneNumber number;
        number.set_country_code(countryCode);
        number.set_national_number(std::stoull(national));
        const std::string expected = geocoder.GetDescriptionForValidNumber(number, locale, region);
        const std::string ours = describe(national);
        if (expected != ours) {
            if (error) *error = "+" + std::to_string(countryCode) + national + ": geocoder says \"" + expected +
                                "\", table says \"" + ours + "\"";
            return false;
        }
    }
    return true;
}
