// SIP addresses read from a resolver's NAPTR answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voip/signalling/core/NaptrAnswer.h"

namespace {

// One parse case: the resolver answer, the expected status and the addresses expected in order;
// name also names the test instance.
struct AnswerCase {
    std::string name;
    std::string answer;
    NaptrParseStatus status;
    std::vector<std::string> addresses;
};

// Test names and failure output use the case name instead of the raw answer text.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class NaptrParse : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(NaptrParse, Table) {
    const NaptrParseResult result = parse_naptr_answer(GetParam().answer);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.addresses, GetParam().addresses);
}

// One line as the host program prints a NAPTR record; the address sits between the second and
// third "!".
const std::string kRecord =
    "3.2.1.e164.arpa has NAPTR record 10 100 \"u\" \"E2U+sip\" "
    "\"!^.*$!sip:123@example.com!\" .\n";

// Builds n records whose addresses run from sip:0@h to sip:(n-1)@h, matching what numbered(n)
// returns.
std::string many_records(int n) {
    std::string answer;
    for (int i = 0; i < n; ++i)
        answer += "x has NAPTR record 10 100 \"u\" \"E2U+sip\" \"!^.*$!sip:" + std::to_string(i) +
                  "@h!\" .\n";
    return answer;
}

std::vector<std::string> numbered(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("sip:" + std::to_string(i) + "@h");
    return out;
}

// Every "sip:" starts an address that runs to the next "!"; a single one without a closing "!"
// makes the whole answer Unterminated and drops the addresses found before it. Text without "sip:"
// gives NoSipAddress, at most the first ten addresses are kept, and a NUL byte stays inside an
// address, which is why those strings carry explicit lengths.
INSTANTIATE_TEST_SUITE_P(
    Table, NaptrParse,
    ::testing::Values(
        AnswerCase{"HostOutput", kRecord, NaptrParseStatus::Ok, {"sip:123@example.com"}},
        AnswerCase{"TwoRecords",
                   kRecord + "3.2.1.e164.arpa has NAPTR record 20 100 \"u\" \"E2U+sip\" "
                             "\"!^.*$!sip:456@other.net;transport=udp!\" .\n",
                   NaptrParseStatus::Ok,
                   {"sip:123@example.com", "sip:456@other.net;transport=udp"}},
        AnswerCase{"NotFound",
                   "Host 3.2.1.e164.arpa not found: 3(NXDOMAIN)\n",
                   NaptrParseStatus::NoSipAddress,
                   {}},
        AnswerCase{"Empty", "", NaptrParseStatus::NoSipAddress, {}},
        AnswerCase{"ServiceNameOnly",
                   "\"E2U+sip\" \"!^.*$!mailto:a@b!\"",
                   NaptrParseStatus::NoSipAddress,
                   {}},
        AnswerCase{
            "Unterminated", "\"!^.*$!sip:123@example.com\" .", NaptrParseStatus::Unterminated, {}},
        AnswerCase{"SecondUnterminatedDropsAll",
                   "!sip:1@a! then sip:2@b",
                   NaptrParseStatus::Unterminated,
                   {}},
        AnswerCase{"EmptyAddress", "!sip:!", NaptrParseStatus::Ok, {"sip:"}},
        AnswerCase{"TenTaken", many_records(10), NaptrParseStatus::Ok, numbered(10)},
        AnswerCase{"OnlyTenOfTwelve", many_records(12), NaptrParseStatus::Ok, numbered(10)},
        AnswerCase{"NulInsideAnswer",
                   std::string("!sip:1@a\0b!", 11),
                   NaptrParseStatus::Ok,
                   {std::string("sip:1@a\0b", 9)}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
