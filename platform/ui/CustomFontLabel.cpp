/*
 * Turns a font file in the bundle into a font. The family is looked up once per file name and
 * cached, a failure included, so a bad name is logged once and later calls go straight to the
 * system font at the size asked for.
 */
#include "platform/ui/CustomFontLabel.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"

#include <QFontDatabase>
#include <map>

namespace platform::ui {

namespace {

// File name -> family ("" when the file gave none), for the life of the process: Qt keeps
// an added font until the application ends.
std::map<std::string, std::string>& loadedFamilies() {
    static std::map<std::string, std::string> families;
    return families;
}

std::string familyOf(const std::string& fileName) {
    auto& families = loadedFamilies();
    if (auto it = families.find(fileName); it != families.end()) return it->second;
    std::string family;
    if (const auto path = Bundle::main().pathForResource(fileName, "")) {
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path->string()));
        // addApplicationFont gives a negative id when Qt cannot read the file as a font, and then
        // no family is asked for.
        const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!names.isEmpty()) family = names.front().toStdString();
    }
    if (family.empty()) Logger::shared().info("ui", "font file not in the bundle or not a font: " + fileName);
    // An empty family is stored as well, so the next call with this name returns at the lookup
    // above.
    families[fileName] = family;
    return family;
}

}  // namespace

CustomFontLabel::CustomFontLabel(const Rect& frame) : AttributedLabel(frame) {}

Font CustomFontLabel::fontFromFile(const std::string& fileName, double size, bool* loaded) {
    const std::string family = familyOf(fileName);
    if (loaded) *loaded = !family.empty();
    // The size is kept either way; only the face falls back.
    return family.empty() ? Font::systemFontOfSize(size) : Font::fontWithName(family, size);
}

void CustomFontLabel::setFontFromFile(const std::string& fileName, double size) {
    setFont(fontFromFile(fileName, size));
}

}  // namespace platform::ui
