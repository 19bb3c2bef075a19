#pragma once
// Gathers the records of the number-location file from libphonenumber and ICU:
// - China places: every fixed-line area code of the Chinese geocoding table, one record per
//   city it names (a code shared by several cities gives consecutive records), codes with a
//   single city first so that a city's own code is the first one found by name; then the
//   places that only mobile blocks name.
// - Mobile sections: for every three-digit mobile prefix of the table, one block wherever
//   the place of the 7-digit prefixes changes. 7-digit prefixes without a place point past
//   the China list, which the lookup answers with "".
// - International places: every geographic country calling code with the Chinese name of
//   its main region (ICU). 852, 853 and 886 are left out: the lookup names them itself, in
//   the form the account asks for.
#include "tools/number_location_data/GeocodingTables.h"
#include "tools/number_location_data/LocationFileWriter.h"

#include <optional>
#include <string>
#include <vector>

class LocationDataBuilder {
public:
    // Index a block uses for 7-digit prefixes without a place.
    static constexpr std::uint16_t kNoPlace = 1023;

    // nullopt with the reason when the data cannot be represented in the file.
    static std::optional<LocationFileWriter> build(const GeocodingTables& china, std::vector<std::string>& warnings,
                                                   std::string* error);

    // Chinese name of the main region of a country calling code, "" when it has none.
    static std::string countryName(int callingCode);
    // Area code (no leading 0) of a city that the geocoding table names only for mobile
    // numbers; 0 when unknown.
    static std::uint16_t supplementaryAreaCode(const std::string& placeName);

private:
    static void addFixedLinePlaces(const GeocodingTables& china, LocationFileWriter& file,
                                   std::vector<std::string>& warnings);
    static bool addMobileSections(const GeocodingTables& china, LocationFileWriter& file,
                                  std::vector<std::string>& warnings, std::string* error);
    static void addInternationalPlaces(LocationFileWriter& file);
};
