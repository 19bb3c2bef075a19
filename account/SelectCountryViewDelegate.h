#pragma once
// The opener of the country picker hears the chosen Chinese name and its code ("+86").
#include <string>

class SelectCountryViewDelegate {
public:
    virtual ~SelectCountryViewDelegate() = default;
    virtual void selectedCountry(const std::string& name, const std::string& areaCode) = 0;
};
