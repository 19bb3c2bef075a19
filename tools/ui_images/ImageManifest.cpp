/*
 * Reads the images manifest JSON into ImageEntry values and throws ManifestError naming the entry
 * and field on the first fault. parse makes two passes over the "images" array: the first checks
 * each name, rejects unknown fields and duplicates, and indexes the raw objects by name; the
 * second merges a pressed state onto its normal entry, validates the merged look through
 * readEntry, darkens an inherited fill and border, and refuses two entries that write the same 1x
 * file. Entries keep manifest order, and find scans them linearly.
 */
#include "tools/ui_images/ImageManifest.h"

#include "tools/ui_images/Glyphs.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using nlohmann::json;

namespace {

// How much darker a pressed state draws than its normal one (QColor::darker's percent).
constexpr int kPressedDarkerPercent = 122;

// Any key outside this set is rejected, so a field readEntry reads must also be listed here.
const std::set<std::string> kFields = {
    "name",  "group",      "size", "fill",      "border",   "borderWidth", "radius",    "inset",
    "glyph", "glyphColor", "text", "textColor", "textSize", "bold",        "pressedOf", "scales",
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ManifestError("images manifest: " + where + ": " + what);
}

QColor readColour(const json& value, const std::string& where, const std::string& field) {
    if (!value.is_string()) fail(where, "\"" + field + "\" must be a colour text");
    const auto text = value.get<std::string>();
    // A text QColor cannot read yields an invalid colour, which is reported with the text.
    const QColor colour = QColor::fromString(text);
    if (!colour.isValid()) fail(where, "\"" + field + "\" is no colour: \"" + text + "\"");
    return colour;
}

double readLength(const json& entry, const std::string& where, const std::string& field) {
    // An absent field reads as 0; a present one must be a number that is not negative.
    if (!entry.contains(field)) return 0;
    const json& value = entry.at(field);
    if (!value.is_number() || value.get<double>() < 0)
        fail(where, "\"" + field + "\" must be a number of points, 0 or more");
    return value.get<double>();
}

std::vector<int> readScales(const json& value, const std::string& where) {
    std::vector<int> scales;
    if (value.is_array()) {
        for (const json& scale : value) {
            // A bad item clears the list, so the empty check below reports it.
            if (!scale.is_number_integer() || (scale.get<int>() != 1 && scale.get<int>() != 2)) {
                scales.clear();
                break;
            }
            scales.push_back(scale.get<int>());
        }
    }
    // Sorting puts duplicates side by side: [2, 1] passes as [1, 2], while [2, 2] and [] both
    // fail.
    std::sort(scales.begin(), scales.end());
    if (scales.empty() || std::adjacent_find(scales.begin(), scales.end()) != scales.end())
        fail(where, "\"scales\" must list 1, 2 or both, once each");
    return scales;
}

ImageEntry readEntry(const std::string& name, const json& look, const std::string& where) {
    ImageEntry entry;
    entry.name = name;
    if (look.contains("group")) {
        if (!look.at("group").is_string()) fail(where, "\"group\" must be a text");
        entry.group = look.at("group").get<std::string>();
    }

    // An absent size reads as null and fails the array check.
    const json size = look.value("size", json());
    if (!size.is_array() || size.size() != 2 || !size[0].is_number() || !size[1].is_number() ||
        size[0].get<double>() <= 0 || size[1].get<double>() <= 0)
        fail(where, "\"size\" must be [width, height] in points, both above 0");
    entry.size = QSizeF(size[0].get<double>(), size[1].get<double>());

    if (look.contains("fill")) {
        const json& fill = look.at("fill");
        if (fill.is_array()) {
            if (fill.size() != 2) fail(where, "\"fill\" as a gradient must be [top, bottom]");
            entry.fillTop = readColour(fill[0], where, "fill");
            entry.fillBottom = readColour(fill[1], where, "fill");
        } else {
            // A plain colour sets both ends, so the vertical gradient paints flat.
            entry.fillTop = entry.fillBottom = readColour(fill, where, "fill");
        }
    }
    if (look.contains("border")) entry.border = readColour(look.at("border"), where, "border");
    entry.borderWidth = readLength(look, where, "borderWidth");
    // A border given without a width draws 1 point wide.
    if (entry.border.isValid() && entry.borderWidth == 0) entry.borderWidth = 1;
    entry.radius = readLength(look, where, "radius");
    entry.inset = readLength(look, where, "inset");
    // Example: size [40, 30] with inset 15 gives 30 >= 30 and fails; inset 14 leaves a shape 2
    // points high.
    if (2 * entry.inset >= std::min(entry.size.width(), entry.size.height()))
        fail(where, "\"inset\" leaves nothing of the image");

    if (look.contains("glyph")) {
        const json& glyph = look.at("glyph");
        if (!glyph.is_string() || !Glyphs::known(glyph.get<std::string>())) {
            std::string known;
            // The message lists every known glyph, separated by commas.
            for (const auto& n : Glyphs::names()) known += (known.empty() ? "" : ", ") + n;
            fail(where, "\"glyph\" must be one of: " + known);
        }
        entry.glyph = glyph.get<std::string>();
    }
    entry.glyphColor = look.contains("glyphColor")
                           ? readColour(look.at("glyphColor"), where, "glyphColor")
                           : QColor(Qt::white);
    if (look.contains("text")) {
        if (!look.at("text").is_string()) fail(where, "\"text\" must be a text");
        entry.text = QString::fromStdString(look.at("text").get<std::string>());
    }
    entry.textColor = look.contains("textColor")
                          ? readColour(look.at("textColor"), where, "textColor")
                          : QColor(Qt::white);
    entry.textSize = readLength(look, where, "textSize");
    if (look.contains("bold")) {
        if (!look.at("bold").is_boolean()) fail(where, "\"bold\" must be true or false");
        entry.bold = look.at("bold").get<bool>();
    }

    // Without "scales" the default {1, 2} stays.
    if (look.contains("scales")) entry.scales = readScales(look.at("scales"), where);

    // An entry needs at least one visible part.
    if (!entry.fillTop.isValid() && !entry.border.isValid() && entry.glyph.empty() &&
        entry.text.isEmpty())
        fail(where, "has nothing to draw: give a fill, a border, a glyph or a text");
    return entry;
}

}  // namespace

bool ImageEntry::isJpeg() const {
    // A name that is only ".jpg" does not count as JPEG.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
}

std::string ImageEntry::fileName(int scale) const {
    std::string base = name;
    std::string extension = ".png";
    if (const auto dot = base.rfind('.'); dot != std::string::npos) {
        const std::string written = base.substr(dot);
        if (written == ".png" || written == ".jpg") {
            extension = written;
            base.resize(dot);
        }
    }
    return base + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + extension;
}

ImageManifest ImageManifest::parse(const std::string& text) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& error) {
        throw ManifestError(std::string("images manifest: not valid JSON: ") + error.what());
    }
    if (!document.is_object() || !document.contains("images") || !document.at("images").is_array())
        throw ManifestError("images manifest: expected an object with an \"images\" list");
    const json& raw = document.at("images");

    // Names first, so that a pressed state may name a normal one written after it.
    std::map<std::string, const json*> byName;
    std::vector<std::string> names;
    // First pass: names, fields and duplicates, before any look is read.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const json& item = raw[i];
        const std::string where = "entry " + std::to_string(i + 1);
        if (!item.is_object() || !item.contains("name") || !item.at("name").is_string() ||
            item.at("name").get<std::string>().empty())
            fail(where, "needs a \"name\" text");
        const auto name = item.at("name").get<std::string>();
        // A path separator is refused, so the name stays a single file name.
        if (name.find_first_of("/\\") != std::string::npos)
            fail(where, "\"" + name + "\" is no file name");
        for (const auto& field : item.items())
            if (!kFields.contains(field.key()))
                fail(where + " (\"" + name + "\")", "unknown field \"" + field.key() + "\"");
        // emplace reports false when the name is already indexed.
        if (!byName.emplace(name, &item).second) fail(where, "\"" + name + "\" is listed twice");
        names.push_back(name);
    }

    ImageManifest manifest;
    std::map<std::string, std::string> files;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const json& own = raw[i];
        const std::string where = "entry " + std::to_string(i + 1) + " (\"" + names[i] + "\")";
        json look = own;
        if (own.contains("pressedOf")) {
            const json& ref = own.at("pressedOf");
            const auto normal =
                byName.find(ref.is_string() ? ref.get<std::string>() : std::string());
            if (normal == byName.end()) fail(where, "\"pressedOf\" names no entry of the manifest");
            // Only one level is allowed: a pressed state must name a normal entry.
            if (normal->second->contains("pressedOf"))
                fail(where, "\"pressedOf\" names another pressed state; name the normal one");
            look = *normal->second;
            // update overwrites the copied keys with the pressed state's own, so each field it
            // gives replaces the normal state's.
            look.update(own);
        }
        ImageEntry entry = readEntry(names[i], look, where);
        if (own.contains("pressedOf")) {
            // Only an inherited fill is darkened; QColor::darker(122) divides the brightness by
            // 1.22, so a value of 200 becomes about 164.
            if (!own.contains("fill") && entry.fillTop.isValid()) {
                entry.fillTop = entry.fillTop.darker(kPressedDarkerPercent);
                entry.fillBottom = entry.fillBottom.darker(kPressedDarkerPercent);
            }
            if (!own.contains("border") && entry.border.isValid())
                entry.border = entry.border.darker(kPressedDarkerPercent);
        }
        const std::string file = entry.fileName(1);
        // Files are keyed by their 1x name, so "a" and "a.png" both write a.png and the second is
        // refused.
        if (const auto [it, added] = files.emplace(file, names[i]); !added)
            fail(where, "writes the same file " + file + " as \"" + it->second + "\"");
        manifest.entries_.push_back(std::move(entry));
    }
    return manifest;
}

ImageManifest ImageManifest::load(const std::filesystem::path& file) {
    // The whole file is read as raw bytes and handed to parse.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ManifestError("images manifest: cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

const ImageEntry* ImageManifest::find(const std::string& name) const {
    for (const auto& entry : entries_)
        if (entry.name == name) return &entry;
    return nullptr;
}
