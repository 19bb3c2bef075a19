#pragma once
// ENUM numbers and their DNS domains. A destination written as "sip:" followed by digits
// is a telephone number to be resolved through the NAPTR records of its ENUM domain: the
// digits in reverse order, each followed by '.', then "e164.arpa".
//
// Only digits ever reach a domain: anything else in the number refuses it, so no text of
// the caller's choosing can reach the resolver.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A DNS name holds at most 253 characters; each digit takes two and "e164.arpa" nine.
constexpr std::size_t kEnumMaxDigits = 122;

// True when the destination contains "sip:" and what follows the first "sip:" is one or
// more digits, optionally followed by spaces (no digit after a space).
bool is_enum_number(std::string_view destination);

// The domain of a number of digits with an optional leading '+'; nullopt when the number is
// empty, holds anything else or has more than kEnumMaxDigits digits.
std::optional<std::string> enum_create_domain(std::string_view number);

// True for what enum_create_domain makes: one or more "<digit>." then "e164.arpa".
bool enum_domain_is_valid(std::string_view domain);

// The domain of an ENUM destination, logged as "enum domain for %s is %s"; nullopt when the
// destination is not an ENUM number or has too many digits (logged as an error).
std::optional<std::string> enum_domain_for_destination(std::string_view destination);
