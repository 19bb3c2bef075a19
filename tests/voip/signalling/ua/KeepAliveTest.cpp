/*
 * Checks the keep-alive datagram built from a user id, the id read from a SIP identity, and the
 * schedule that decides when keep-alives are due. The datagram is a fixed prefix followed by the
 * id as eight bytes, least significant first. The schedule is armed by its first pass after a
 * positive period is set. From then on, each due pass reports how late it came.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

#include "tests/voip/signalling/ua/TestData.h"
#include "voip/signalling/ua/KeepAliveDatagram.h"
#include "voip/signalling/ua/KeepAliveSchedule.h"

namespace {

using namespace std::chrono_literals;

TEST(KeepAliveDatagram, ElevenDigitUserIdMatchesTheGoldenDatagram) {
    // The built datagram must equal the stored fixture byte for byte.
    const std::vector<std::uint8_t> golden = ua_test::read_fixture("sip_datagram/golden_keepalive.bin");
    const std::int64_t id = ua::keepalive_user_id("<sip:13800138000@127.0.0.1:5060>");
    EXPECT_EQ(id, 13800138000LL);
    const ua::KeepAliveBytes bytes = ua::keepalive_datagram(id);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), golden);
    // Least significant byte first: 13800138000 = 0x0000_0003_368D_6510.
    const std::vector<std::uint8_t> id_bytes(bytes.begin() + 5, bytes.end());
    EXPECT_EQ(id_bytes, (std::vector<std::uint8_t>{0x10, 0x65, 0x8D, 0x36, 0x03, 0, 0, 0}));
}

TEST(KeepAliveDatagram, UserIdOfIdentities) {
    // The id is the leading, optionally signed, digits of the URI's user part as a 64-bit number.
    // No digits, no parse or overflow all give 0.
    const struct {
        const char* identity;
        std::int64_t id;
    } cases[] = {
        {"sip:13800138000@127.0.0.1", 13800138000LL},
        {"\"Zhang San\" <sip:8613800138000@10.0.0.1:5060>;tag=1", 8613800138000LL},
        {"sip:123abc@host", 123},                 // leading digits only
        {"sip:alice@host", 0},                    // not numeric
        {"<sip:host>", 0},                        // no user part
        {"this is no address", 0},                // does not parse
        {"", 0},
        {"sip:9223372036854775807@h", std::numeric_limits<std::int64_t>::max()},
        {"sip:9223372036854775808@h", 0},         // beyond 64 bits: no id, not a wrapped one
        {"sip:123456789012345678901234567890@h", 0},
        {"sip:-42@h", -42},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ua::keepalive_user_id(c.identity), c.id) << c.identity;
    }
}

TEST(KeepAliveDatagram, NegativeAndZeroIdsKeepTheirTwosComplementBytes) {
    const ua::KeepAliveBytes zero = ua::keepalive_datagram(0);
    // Bytes 5 to 12 hold the id, so 0 gives all zero bytes and -1, in two's complement, all 0xFF.
    for (std::size_t i = 5; i < 13; ++i) EXPECT_EQ(zero[i], 0);
    const ua::KeepAliveBytes minusOne = ua::keepalive_datagram(-1);
    for (std::size_t i = 5; i < 13; ++i) EXPECT_EQ(minusOne[i], 0xFF);
    EXPECT_TRUE(std::equal(ua::wire::kKeepAlivePrefix.begin(), ua::wire::kKeepAlivePrefix.end(),
                           minusOne.begin()));
}

// Sets the period, then steps from 1000 s on a steady clock up to lastSecond and returns the whole
// seconds at which pass reported a keep-alive due.
std::vector<int> due_seconds(ua::KeepAliveSchedule& schedule, int periodMs, int lastSecond,
                             std::chrono::milliseconds step = 100ms) {
    schedule.setPeriod(periodMs);
    const auto start = std::chrono::steady_clock::time_point{} + 1000s;
    std::vector<int> due;
    for (auto t = 0ms; t <= std::chrono::seconds(lastSecond); t += step) {
        if (schedule.pass(start + t)) {
            due.push_back(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(t).count()));
        }
    }
    return due;
}

TEST(KeepAliveSchedule, AnyPositivePeriodMeansTwentySeconds) {
    ua::KeepAliveSchedule schedule(20000ms);
    // Any positive period is replaced by the interval given at construction, here 20 s, so 5 s and
    // 90 s both give 20, 40 and 60.
    EXPECT_EQ(due_seconds(schedule, 5000, 65), (std::vector<int>{20, 40, 60}));
    EXPECT_EQ(schedule.period(), 20000);
    ua::KeepAliveSchedule longer(20000ms);
    EXPECT_EQ(due_seconds(longer, 90000, 65), (std::vector<int>{20, 40, 60}));
}

TEST(KeepAliveSchedule, PeriodZeroSendsNone) {
    ua::KeepAliveSchedule schedule(20000ms);
    EXPECT_TRUE(due_seconds(schedule, 0, 120).empty());
    EXPECT_FALSE(schedule.enabled());
    ua::KeepAliveSchedule negative(20000ms);
    EXPECT_TRUE(due_seconds(negative, -5, 120).empty());
}

TEST(KeepAliveSchedule, LatePassReportsLatenessAndCountsFromThen) {
    ua::KeepAliveSchedule schedule(20000ms);
    schedule.setPeriod(20000);
    const auto t0 = std::chrono::steady_clock::time_point{} + 50s;
    EXPECT_FALSE(schedule.pass(t0));             // first pass sets the deadline
    EXPECT_FALSE(schedule.pass(t0 + 19999ms));
    const auto late = schedule.pass(t0 + 27s);   // the stack's thread waited long
    ASSERT_TRUE(late);
    // At 27 s the 20 s deadline is 7000 ms past. The next deadline counts from 27 s, so 46 s is
    // not due and 47 s is.
    EXPECT_EQ(*late, 7000ms);
    EXPECT_FALSE(schedule.pass(t0 + 46s));
    EXPECT_TRUE(schedule.pass(t0 + 47s));
}

TEST(KeepAliveSchedule, ShortenedIntervalForTests) {
    ua::KeepAliveSchedule schedule(200ms);
    // With a 200 ms interval and 100 ms steps over one second, the pass at 0 arms and those at
    // 200, 400, 600, 800 and 1000 ms are due: five.
    EXPECT_EQ(due_seconds(schedule, 20000, 1, 100ms).size(), 5u);
}

} // namespace
