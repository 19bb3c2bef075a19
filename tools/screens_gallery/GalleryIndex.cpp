/*
 * Writes and reads each size's tab-separated manifest of shots, and builds one HTML table from
 * several sizes' manifests. writeIndex reads every size's manifest, merges their rows, and then
 * checks on disk for each size's PNG of each row.
 */
#include "tools/screens_gallery/GalleryIndex.h"

#include "platform/foundation/MarkupEscaping.h"

#include <fstream>
#include <set>

void GalleryIndex::writeManifest(const std::filesystem::path& folder, const std::vector<GalleryShot>& shots) {
    // Overwrites any earlier manifest in the folder.
    std::ofstream out(folder / kManifest);
    for (const auto& shot : shots) out << shot.file << '\t' << shot.title << '\n';
}

std::vector<GalleryShot> GalleryIndex::readManifest(const std::filesystem::path& folder) {
    std::vector<GalleryShot> shots;
    // A missing manifest reads as no shots, since the loop never gets a line.
    std::ifstream in(folder / kManifest);
    for (std::string line; std::getline(in, line);) {
        // The file name ends at the first tab and the title is the rest of the line; lines with no
        // tab are skipped.
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        shots.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return shots;
}

bool GalleryIndex::writeIndex(const std::filesystem::path& folder, const std::vector<std::string>& sizes) {
    // Rows in the order of the first size's run; a screen only one size shot gets its own row.
    std::vector<GalleryShot> rows;
    // Rows are de-duplicated by file name, so the title kept is the one from the first size that
    // lists the file.
    std::set<std::string> seen;
    for (const auto& size : sizes)
        for (const auto& shot : readManifest(folder / size))
            if (seen.insert(shot.file).second) rows.push_back(shot);

    std::ofstream out(folder / "index.html");
    out << "<!DOCTYPE html>\n<html lang=\"zh\"><head><meta charset=\"utf-8\"><title>NetPhone screens</title>\n"
        << "<style>body{font-family:sans-serif;background:#eee}table{border-collapse:collapse}"
        << "td,th{padding:8px;vertical-align:top;text-align:left}"
        << "img{width:320px;border:1px solid #999;background:#fff}tr{border-bottom:1px solid #ccc}</style>\n"
        << "</head><body>\n<h1>NetPhone screens</h1>\n<table>\n<tr><th>screen</th>";
    for (const auto& size : sizes) out << "<th>" << platform::markupEscaped(size) << "</th>";
    out << "</tr>\n";
    for (const auto& row : rows) {
        out << "<tr><td>" << platform::markupEscaped(row.title) << "<br><small>" << platform::markupEscaped(row.file) << "</small></td>";
        for (const auto& size : sizes) {
            const auto png = folder / size / row.file;
            // Each cell depends on the PNG on disk, not on the manifest, so a file listed by one
            // size but present in another size's folder still shows in that column.
            if (std::filesystem::exists(png)) {
                const std::string path = size + "/" + row.file;
                out << "<td><a href=\"" << platform::markupEscaped(path) << "\"><img src=\"" << platform::markupEscaped(path) << "\" alt=\""
                    << platform::markupEscaped(row.title) << "\"></a></td>";
            } else {
                out << "<td>(not shot)</td>";
            }
        }
        out << "</tr>\n";
    }
    out << "</table>\n</body></html>\n";
    // False when the file could not be opened or a write failed along the way.
    return static_cast<bool>(out);
}
