#pragma once
// Resolving an ENUM domain to SIP addresses through the system's resolver program
// ("host -t naptr <domain>"). The program is started directly with the domain as one
// argument, never through a shell, and only a domain made of digits and dots under
// "e164.arpa" is ever handed to it.
#include <string>
#include <string_view>
#include <vector>

// The program that answers NAPTR queries; tests point it at a stand-in.
constexpr std::string_view kEnumResolverProgram = "host";

// Fills `result` with the addresses of the answer (at most 10, first one to be called) and
// returns their number; -1 when the domain is not an ENUM domain, the program cannot be
// started or fails, or its answer holds no complete SIP address. Every failure is logged.
int enum_lookup(std::string_view enumDomain, std::vector<std::string>& result,
                std::string_view program = kEnumResolverProgram);
