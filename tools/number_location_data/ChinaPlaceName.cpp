/*
 * Splits a geocoder description into a province and its cities. corrected() mends known slips, and
 * findProvince() takes the first kProvinces entry the text starts with. splitCities() then cuts
 * the rest at each "、" and trims "市" through shortCity(). placeNames() joins the province's short
 * name to each city with one blank and drops repeats, while provinceOf() stops after the province.
 */
#include "tools/number_location_data/ChinaPlaceName.h"

#include "Common/Utf16Text.h"

#include <algorithm>
#include <utility>

namespace {

// One spelling a description may start with, and the short name written into place names; several
// spellings share one short name, so "北京市" and "北京" both give "北京".
struct Province {
    std::string_view written;  // as the description starts
    std::string_view shortName;
};

// Longer spellings first, so "内蒙古自治区" wins over "内蒙古".
constexpr Province kProvinces[] = {
    {"北京市", "北京"}, {"天津市", "天津"}, {"上海市", "上海"}, {"重庆市", "重庆"},
    {"北京", "北京"}, {"天津", "天津"}, {"上海", "上海"}, {"重庆", "重庆"},
    {"河北省", "河北"}, {"山西省", "山西"}, {"辽宁省", "辽宁"}, {"吉林省", "吉林"},
    {"黑龙江省", "黑龙江"}, {"江苏省", "江苏"}, {"浙江省", "浙江"}, {"安徽省", "安徽"},
    {"福建省", "福建"}, {"江西省", "江西"}, {"山东省", "山东"}, {"河南省", "河南"},
    {"湖北省", "湖北"}, {"湖南省", "湖南"}, {"广东省", "广东"}, {"海南省", "海南"},
    {"四川省", "四川"}, {"贵州省", "贵州"}, {"云南省", "云南"}, {"陕西省", "陕西"},
    {"甘肃省", "甘肃"}, {"青海省", "青海"}, {"台湾省", "台湾"},
    {"内蒙古自治区", "内蒙古"}, {"广西壮族自治区", "广西"}, {"西藏自治区", "西藏"},
    {"宁夏回族自治区", "宁夏"}, {"新疆维吾尔自治区", "新疆"},
    {"内蒙古", "内蒙古"}, {"广西", "广西"}, {"西藏", "西藏"}, {"宁夏", "宁夏"}, {"新疆", "新疆"},
};

// Spelling slips in the source texts, mended so that fixed-line and mobile texts agree.
constexpr std::pair<std::string_view, std::string_view> kCorrections[] = {
    {"株州", "株洲"},
};

std::string corrected(std::string_view text) {
    std::string out(text);
    for (const auto& [wrong, right] : kCorrections) {
        // The next search starts past the replacement, so a right spelling that itself contains
        // the wrong one is not replaced again and again.
        for (auto at = out.find(wrong); at != std::string::npos; at = out.find(wrong, at + right.size()))
            out.replace(at, wrong.size(), right);
    }
    return out;
}

const Province* findProvince(std::string_view text) {
    for (const Province& province : kProvinces)
        if (text.substr(0, province.written.size()) == province.written) return &province;
    return nullptr;
}

// "深圳市" -> "深圳"; a one-character name keeps its suffix ("沙市" stays).
std::string shortCity(std::string_view city) {
    constexpr std::string_view kCitySuffix = "市";
    if (city.size() > kCitySuffix.size() && city.substr(city.size() - kCitySuffix.size()) == kCitySuffix) {
        const std::string_view stem = city.substr(0, city.size() - kCitySuffix.size());
        // Counts UTF-16 units, one per Chinese character here, where the UTF-8 stem takes several
        // bytes a character: "深圳" has 2 and loses its suffix, "沙" has 1 and keeps it.
        if (Utf16Text::fromUtf8(stem).size() >= 2) return std::string(stem);
    }
    return std::string(city);
}

std::vector<std::string> splitCities(std::string_view text) {
    constexpr std::string_view kSeparator = "、";
    std::vector<std::string> cities;
    while (!text.empty()) {
        const auto at = text.find(kSeparator);
        const std::string_view city = text.substr(0, at);
        // Empty pieces from doubled or trailing separators are skipped, so "沈阳市、、铁岭市、" still gives
        // two cities.
        if (!city.empty()) cities.push_back(shortCity(city));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + kSeparator.size());
    }
    return cities;
}

}  // namespace

std::string ChinaPlaceName::provinceOf(std::string_view description) {
    const std::string text = corrected(description);
    const Province* province = findProvince(text);
    return province ? std::string(province->shortName) : std::string();
}

std::vector<std::string> ChinaPlaceName::placeNames(std::string_view description) {
    const std::string text = corrected(description);
    if (text.empty()) return {};
    const Province* province = findProvince(text);
    if (!province) return {text};

    std::vector<std::string> names;
    // Example: "辽宁省沈阳市、铁岭市" drops "辽宁省" and gives "沈阳" and "铁岭", so the names become "辽宁 沈阳" and
    // "辽宁 铁岭".
    const std::vector<std::string> cities = splitCities(std::string_view(text).substr(province->written.size()));
    for (const std::string& city : cities) {
        std::string name = std::string(province->shortName) + " " + city;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    // Nothing after the province, as in "北京市", leaves the province's short name as the one name.
    if (names.empty()) names.emplace_back(province->shortName);
    return names;
}
