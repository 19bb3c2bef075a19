#pragma once
// Turns a geocoder description of a Chinese number ("广东省深圳市", "辽宁省沈阳市、铁岭市、
// 抚顺市", "北京市") into the short place names of the location file: the province and the
// city separated by one blank ("广东 深圳"), or the municipality alone ("北京"). A
// description that lists several cities gives one name per city, in its order.
#include <string>
#include <string_view>
#include <vector>

class ChinaPlaceName {
public:
    // UTF-8 in and out; empty for an empty description. A description without a known
    // province comes back whole, as its only name.
    static std::vector<std::string> placeNames(std::string_view description);

    // The short name of the province the description starts with, or "" when none.
    static std::string provinceOf(std::string_view description);
};
