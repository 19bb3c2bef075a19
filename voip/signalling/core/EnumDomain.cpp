/*
 * Recognises destinations of the form "sip:" plus digits and turns their number into a
 * reversed-digit ENUM domain under "e164.arpa". enum_domain_for_destination chains the steps:
 * is_enum_number screens the destination, the number is cut at its first space, and
 * enum_create_domain builds the domain. enum_domain_is_valid checks that same shape again on a
 * domain handed in later, whoever made it.
 */
#include "voip/signalling/core/EnumDomain.h"

#include <string>

#include "voip/signalling/sal/CoreLog.h"

namespace {

constexpr std::string_view kEnumDomainSipScheme = "sip:";
constexpr std::string_view kEnumSuffix = "e164.arpa";

bool enum_domain_is_digit(char c) { return c >= '0' && c <= '9'; }

// The part after the first "sip:", or nullopt.
std::optional<std::string_view> after_sip_scheme(std::string_view destination) {
    const std::size_t at = destination.find(kEnumDomainSipScheme);
    if (at == std::string_view::npos) return std::nullopt;
    return destination.substr(at + kEnumDomainSipScheme.size());
}

}  // namespace

bool is_enum_number(std::string_view destination) {
    const auto number = after_sip_scheme(destination);
    if (!number) return false;
    bool digitFound = false;
    bool spaceFound = false;
    // Digits may be followed only by spaces: "sip:123  " passes, "sip:12 3" fails at the 3, and
    // "sip: " fails for want of a digit.
    for (char c : *number) {
        if (enum_domain_is_digit(c)) {
            if (spaceFound) return false;
            digitFound = true;
        } else if (c == ' ') {
            spaceFound = true;
        } else {
            return false;
        }
    }
    return digitFound;
}

std::optional<std::string> enum_create_domain(std::string_view number) {
    // Only one leading '+' is dropped; a second '+' fails the digit test below.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (number.empty() || number.size() > kEnumMaxDigits) return std::nullopt;
    std::string domain;
    domain.reserve(number.size() * 2 + kEnumSuffix.size());
    // Walking the number backwards, "123" gives "3.2.1." and then "3.2.1.e164.arpa"; the length
    // limit is checked before any digit, so an overlong number fails whatever it holds.
    for (auto it = number.rbegin(); it != number.rend(); ++it) {
        if (!enum_domain_is_digit(*it)) return std::nullopt;
        domain += *it;
        domain += '.';
    }
    domain += kEnumSuffix;
    return domain;
}

bool enum_domain_is_valid(std::string_view domain) {
    if (domain.size() <= kEnumSuffix.size() || !domain.ends_with(kEnumSuffix)) return false;
    const std::string_view labels = domain.substr(0, domain.size() - kEnumSuffix.size());
    // Each label takes exactly two characters, so "3.2.1." is 6 long and holds 3 digits; an odd
    // length means a missing dot or a stray character.
    if (labels.size() % 2 != 0 || labels.size() / 2 > kEnumMaxDigits) return false;
    for (std::size_t i = 0; i < labels.size(); i += 2) {
        // labels[i + 1] stays in range because the length was just shown to be even.
        if (!enum_domain_is_digit(labels[i]) || labels[i + 1] != '.') return false;
    }
    return true;
}

std::optional<std::string> enum_domain_for_destination(std::string_view destination) {
    if (!is_enum_number(destination)) return std::nullopt;
    std::string_view number = *after_sip_scheme(destination);
    // is_enum_number has already checked that the scheme is present and that spaces only trail the
    // digits, so cutting at the first space keeps every digit; npos keeps the whole text.
    number = number.substr(0, number.find(' '));
    auto domain = enum_create_domain(number);
    // The number holds only digits at this point, so only its length can make the domain fail.
    if (!domain) {
        core_error("Number too long for an ENUM domain: %s", std::string(number).c_str());
        return std::nullopt;
    }
    core_message("enum domain for %s is %s", std::string(destination).c_str(), domain->c_str());
    return domain;
}
