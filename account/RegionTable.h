#pragma once
// The provinces and regions of China with their cities (districts for the municipalities
// and the special regions), as the profile's location picker offers them.
#include <string>
#include <vector>

struct Region {
    std::string province;
    std::vector<std::string> cities;
};

// 34 provinces and regions, 北京 first.
const std::vector<Region>& regionTable();
