#pragma once
// Reading the SIP addresses out of a NAPTR answer as the resolver program prints it, for
// example
//   3.2.1.e164.arpa has NAPTR record 10 100 "u" "E2U+sip" "!^.*$!sip:123@example.com!" .
// An address runs from "sip:" up to the '!' that closes the rule's replacement part.
//
// The answer comes from the network: it is only searched, and an address never leaves it
// unterminated.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// At most this many addresses are taken from one answer.
constexpr std::size_t kEnumMaxResults = 10;

enum class NaptrParseStatus {
    Ok,            // one or more addresses found
    NoSipAddress,  // no "sip:" anywhere in the answer
    Unterminated,  // a "sip:" without a '!' after it
};

struct NaptrParseResult {
    NaptrParseStatus status = NaptrParseStatus::NoSipAddress;
    // Filled only when status is Ok; in answer order, at most kEnumMaxResults.
    std::vector<std::string> addresses;
};

NaptrParseResult parse_naptr_answer(std::string_view answer);
