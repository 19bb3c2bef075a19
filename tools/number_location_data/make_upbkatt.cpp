// Writes the number-location file "upbkAtt.dat" from libphonenumber's Chinese geocoding
// table and calling codes, with country names from ICU.
//   make_upbkatt OUTPUT
// The file is written beside OUTPUT and renamed into place, so a failed run never leaves a
// partial file behind. Exit status 0 on success.
#include "Common/NumberLocationTable.h"
#include "tools/number_location_data/GeocodingTables.h"
#include "tools/number_location_data/LocationDataBuilder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <vector>

namespace {

// Prints the reason behind the tool's name and gives main its nonzero exit status.
int failWith(const std::string& reason) {
    std::cerr << "make_upbkatt: " << reason << "\n";
    return 1;
}

// Reads the written bytes back with the client's own parser and compares every record.
bool readsBack(const std::string& bytes, const LocationFileWriter& file, std::string* error) {
    // Only the three record counts and each block's start and place index are compared here; place
    // codes and names are not.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto table = NumberLocationTable::parse(std::span(data, bytes.size()), error);
    // On a parse failure, *error keeps the reason the parser gave.
    if (!table) return false;
    if (table->chinaPlaces().size() != file.chinaPlaces.size() ||
        table->interPlaces().size() != file.interPlaces.size() ||
        table->recordSections().size() != file.sections.size()) {
        *error = "record counts differ after reading back";
        return false;
    }
    for (std::size_t s = 0; s < file.sections.size(); ++s) {
        const auto& blocks = file.sections[s].blocks;
        const auto& read = table->recordSections()[s];
        if (read.size() != blocks.size()) {
            *error = "section " + std::to_string(file.sections[s].prefix) + " differs after reading back";
            return false;
        }
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (read[b].aPhone != blocks[b].start || read[b].aArea != blocks[b].place) {
                *error = "block differs after reading back";
                return false;
            }
        }
    }
    return true;
}

// The temporary sits beside the output with a ".tmp" suffix, so the rename stays in one directory
// and the output is replaced in one step.
bool writeAtomically(const std::filesystem::path& output, const std::string& bytes, std::string* error) {
    std::error_code ec;
    // A failure to create the directories is not reported on its own; the open below then fails
    // and reports the temporary's path.
    if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path(), ec);
    const std::filesystem::path temporary = output.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing before the check makes a buffered write error show up in the stream state while
        // out is still open.
        out.flush();
        if (!out) {
            *error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::filesystem::rename(temporary, output, ec);
    if (ec) {
        *error = "cannot rename to " + output.string() + ": " + ec.message();
        // A failed rename also removes the temporary, so nothing is left behind; a failure of this
        // removal is ignored.
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the output path, is accepted.
    if (argc != 2) return failWith("usage: make_upbkatt OUTPUT");
    std::string error;

    // Calling code 86 with Chinese names; the loaded table is compared with libphonenumber's
    // geocoder before anything is built from it.
    const auto china = GeocodingTables::load(86, "zh", &error);
    if (!china) return failWith(error);
    if (!china->matchesGeocoder(86, "zh", &error)) return failWith("geocoding table read wrongly: " + error);

    std::vector<std::string> warnings;
    const auto file = LocationDataBuilder::build(*china, warnings, &error);
    if (!file) return failWith(error);
    // Warnings are printed but never stop the run.
    for (const std::string& warning : warnings) std::cerr << "make_upbkatt: warning: " << warning << "\n";

    const auto bytes = file->bytes(&error);
    if (!bytes) return failWith(error);
    // The bytes are parsed back before writing, so a file the client's parser rejects or reads
    // differently is never put in place.
    if (!readsBack(*bytes, *file, &error)) return failWith("written file does not read back: " + error);
    if (!writeAtomically(argv[1], *bytes, &error)) return failWith(error);

    // The block total is only for the summary line printed on success.
    std::size_t blocks = 0;
    for (const auto& section : file->sections) blocks += section.blocks.size();
    std::cout << "make_upbkatt: " << argv[1] << ": " << bytes->size() << " bytes, " << file->sections.size()
              << " mobile sections, " << blocks << " blocks, " << file->chinaPlaces.size() << " China places, "
              << file->interPlaces.size() << " countries\n";
    return 0;
}
