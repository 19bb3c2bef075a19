/*
 * Checks the rules the Conductor applies without any engine or device. These are the
 * telephone-event number for a DTMF key, the codec table row sent for a payload type, how event
 * text is cut from a trace message, and the comfort-noise packet sent when the microphone fails.
 * Each test feeds a table of inputs straight to a rule function.
 */
#include "voip/media/ConductorRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx_media_engine {
namespace {

// Digits map to themselves, '*' and '#' to 10 and 11, A to D in either case to 12 to 15, and '!'
// to 16. Any other key, including 'E', space and the zero character, gives -1.
TEST(ConductorRules, DtmfKeysMapToTelephoneEvents) {
    const struct {
        char key;
        int event;
    } cases[] = {{'0', 0},  {'5', 5},  {'9', 9},  {'*', 10},  {'#', 11},
                 {'A', 12}, {'D', 15}, {'a', 12}, {'d', 15},  {'!', 16},
                 {'e', -1}, {'E', -1}, {' ', -1}, {'\0', -1}, {'+', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.event, conductor_dtmf_event(c.key)) << "key " << int(c.key);
}

// Builds a table row with only the payload type and name set; snprintf keeps the name inside
// plname and terminated.
voice::CodecInst codec(int pltype, const char* name) {
    voice::CodecInst c;
    c.pltype = pltype;
    std::snprintf(c.plname, sizeof c.plname, "%s", name);
    return c;
}

TEST(ConductorRules, TheLastCodecWithThePayloadTypeIsChosen) {
    const std::vector<voice::CodecInst> table = {codec(0, "PCMU"), codec(18, "G729"),
                                                 codec(105, "SILK"), codec(18, "G729b")};
    // Payload type 18 appears at indexes 1 and 3, and the later index 3 wins. An absent type or an
    // empty table gives -1.
    EXPECT_EQ(3, conductor_choose_send_codec(table, 18));
    EXPECT_EQ(2, conductor_choose_send_codec(table, 105));
    EXPECT_EQ(0, conductor_choose_send_codec(table, 0));
    EXPECT_EQ(-1, conductor_choose_send_codec(table, 77));
    EXPECT_EQ(-1, conductor_choose_send_codec({}, 18));
}

// The result is the shorter of the given length and the text, never more than kEventTextSize - 1
// characters. A zero or negative length, or a null message, gives an empty string.
TEST(ConductorRules, TraceTextsAreCopiedBoundedAndTerminated) {
    const std::string longLine(600, 'x');
    const struct {
        const char* message;
        int length;
        std::string expected;
    } cases[] = {
        {"voice create channel fail:failed to initialize channel", 55,
         "voice create channel fail:failed to initialize channel"},
        {"summary:detail and more", 14, "summary:detail"},  // length shorter than the text
        {"short", 400, "short"},                            // stops at the terminator
        {longLine.c_str(), 600, std::string(kEventTextSize - 1, 'x')},  // never past the buffer
        {"any", 0, ""},
        {"any", -5, ""},
        {nullptr, 10, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, conductor_trace_text(c.message, c.length));
}

TEST(ConductorRules, ComfortNoiseProbeIsAVersion2PacketOfPayload13) {
    // 21 bytes are the 12-byte RTP fixed header plus nine payload bytes. A byte 0 of 0x80 is
    // version 2 with no padding, extension or CSRCs. The low seven bits of byte 1 are the payload
    // type, and bytes 2 and 3 are the sequence number read big-endian.
    ASSERT_EQ(21u, kComfortNoiseProbe.size());
    EXPECT_EQ(0x80, kComfortNoiseProbe[0]);
    EXPECT_EQ(13, kComfortNoiseProbe[1] & 0x7F);
    EXPECT_EQ(568, kComfortNoiseProbe[2] << 8 | kComfortNoiseProbe[3]);
    EXPECT_EQ(0x45, kComfortNoiseProbe[12]);  // noise level, then eight reflection coefficients
}

}  // namespace
}  // namespace qx_media_engine
