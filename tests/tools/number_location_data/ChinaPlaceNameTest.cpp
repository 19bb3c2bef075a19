/*
 * Checks ChinaPlaceName on geocoder-style Chinese descriptions. placeNames turns one into a list
 * of short "province city" names: suffixes are dropped, a list of cities is split at the
 * enumeration comma, repeated cities are merged and one misspelled city is corrected. provinceOf
 * returns only the leading province, or an empty string when none is recognised.
 */
#include "tools/number_location_data/ChinaPlaceName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ChinaPlaceName, ShortensProvinceAndCity) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"北京市", {"北京"}},
        {"天津", {"天津"}},
        {"广东省深圳市", {"广东 深圳"}},
        {"黑龙江省哈尔滨市", {"黑龙江 哈尔滨"}},
        {"内蒙古呼和浩特市", {"内蒙古 呼和浩特"}},
        {"广西壮族自治区南宁市", {"广西 南宁"}},
        {"吉林省吉林市", {"吉林 吉林"}},
        {"黑龙江省大兴安岭地区", {"黑龙江 大兴安岭地区"}},
        {"湖北省恩施土家族苗族自治州", {"湖北 恩施土家族苗族自治州"}},
        {"辽宁省沈阳市、铁岭市、抚顺市", {"辽宁 沈阳", "辽宁 铁岭", "辽宁 抚顺"}},
        {"湖北省襄樊市、襄樊市", {"湖北 襄樊"}},                      // repeated city once
        {"湖南省长沙市、湘潭市、株州市", {"湖南 长沙", "湖南 湘潭", "湖南 株洲"}},  // mended spelling
        {"某地", {"某地"}},                                             // no province: whole
        {"", {}},
    };
    // Each description is streamed into the failure message, so a mismatch names its input.
    for (const auto& [description, names] : cases) EXPECT_EQ(ChinaPlaceName::placeNames(description), names) << description;
}

TEST(ChinaPlaceName, ProvinceOf) {
    EXPECT_EQ(ChinaPlaceName::provinceOf("辽宁省沈阳市、铁岭市"), "辽宁");
    EXPECT_EQ(ChinaPlaceName::provinceOf("新疆乌鲁木齐市"), "新疆");
    EXPECT_EQ(ChinaPlaceName::provinceOf("上海市"), "上海");
    EXPECT_EQ(ChinaPlaceName::provinceOf("某地"), "");
}

}  // namespace
