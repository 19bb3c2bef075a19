// Feeds arbitrary bytes to the number-location file parser; when they parse, runs every kind
// of lookup over the result. Seeds: corpus/ holds small files made with the tests'
// LocationFileBuilder (a few sections, places and countries; many blocks; odd name bytes);
// the generated upbkAtt.dat of a build is a good one to add when fuzzing.
#include "Common/NumberLocationTable.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto table = NumberLocationTable::parse(std::span(data, size));
    if (!table) return 0;
    static const char* const numbers[] = {
        "008613800138000", "008613912345678", "008618600000000", "0086075512345678", "008602412345678",
        "00860101234567",  "0014155552671",   "00442071234567",  "0085223456789",    "+85323456789",
        "00999912345",     "0086",            "00860020123456",
    };
    for (const char* number : numbers) {
        (void)table->attribution(number, true);
        (void)table->attribution(number, false);
        (void)table->cityCode(number + 4, true);
    }
    for (const auto& area : table->phoneAreaList()) {
        (void)table->binarySearch(area.phoneAreaInt * 10000ll);
        (void)table->binarySearch(area.phoneAreaInt * 10000ll + 9999);
    }
    return 0;
}
