/*
 * Tests the SIP datagram wrapping. sip_datagram_wrap puts the text behind a 13-byte header (tag,
 * fixed byte, six reserved zero bytes and a big-endian 16-bit length) and adds a trailing zero
 * byte, enciphering the text with RC4 keyed by that header. sip_datagram_unwrap returns a verdict
 * and deciphers in place. It either leaves the buffer exactly as received, or rewrites it to the
 * text, sets the length from the length field and puts a zero after the text. Plain text passes
 * through as text only when every byte is printable ASCII, CR or LF.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogicLayer/source/rc4.h"
#include "tests/voip/signalling/ua/TestData.h"
#include "voip/signalling/ua/SipDatagram.h"
#include "voip/signalling/ua/SipWireFormat.h"

namespace {

using ua::sip_datagram_unwrap;
using ua::sip_datagram_wrap;
using Bytes = std::vector<std::uint8_t>;

// Wraps with the test failing, not aborting, on a non-zero return, so callers still get whatever
// out then holds.
Bytes wrapped(const std::string& text) {
    Bytes out;
    EXPECT_EQ(sip_datagram_wrap(text, out), 0);
    return out;
}

// Builds SIP-shaped text of exactly length bytes: the request line and an X header padded with
// letters, closed by a blank line. Below 38 bytes the padding loop never runs and the result is
// that fixed prefix cut short; 29, for example, gives just the request line. Every byte is
// printable or CR/LF, so unwrapping it yields SipUnwrapText.
std::string sip_text(std::size_t length) {
    std::string text = "OPTIONS sip:127.0.0.1 SIP/2.0\r\nX: ";
    while (text.size() + 4 < length) text.push_back(static_cast<char>('a' + text.size() % 26));
    text += "\r\n\r\n";
    return text.substr(0, length);
}

TEST(SipDatagram, MatchesTheIndependentlyMadeGoldenDatagram) {
    const std::string text = ua_test::read_fixture_text("sip_datagram/golden_register.txt");
    const Bytes golden = ua_test::read_fixture("sip_datagram/golden_register.bin");
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(golden.size(), text.size() + 14);

    EXPECT_EQ(wrapped(text), golden);

    Bytes buffer = golden;
    std::size_t length = buffer.size();
    // Unwrapping deciphers in place: the text moves to the front of the buffer and the byte right
    // after it is zeroed.
    EXPECT_EQ(sip_datagram_unwrap(buffer.data(), length), ua::SipUnwrapText);
    ASSERT_EQ(length, text.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), text);
    EXPECT_EQ(buffer[length], 0);
}

// 500 is 0x01F4, so length bytes 11 and 12 are 0x01 and 0xF4, and 500 + 13 + 1 gives the 514
// bytes.
TEST(SipDatagram, FiveHundredByteTextWrapsTo514BytesAndBack) {
    const std::string text = sip_text(500);
    const Bytes datagram = wrapped(text);
    ASSERT_EQ(datagram.size(), 514u);
    EXPECT_TRUE(std::equal(ua::wire::kTag.begin(), ua::wire::kTag.end(), datagram.begin()));
    EXPECT_EQ(datagram[4], ua::wire::kFixedByte);
    for (std::size_t i = 5; i < 11; ++i) EXPECT_EQ(datagram[i], 0) << "reserved byte " << i;
    EXPECT_EQ(datagram[11], 0x01);
    EXPECT_EQ(datagram[12], 0xF4);
    EXPECT_EQ(datagram.back(), 0);
    // The payload differs from the text, so it was enciphered rather than copied.
    EXPECT_NE(std::string(datagram.begin() + 13, datagram.end() - 1), text);

    Bytes buffer = datagram;
    std::size_t length = buffer.size();
    EXPECT_EQ(sip_datagram_unwrap(buffer.data(), length), ua::SipUnwrapText);
    EXPECT_EQ(length, 500u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 500), text);
}

// Two texts sharing their first 100 bytes encipher those bytes differently, because their length
// fields, and with them their keys, differ.
TEST(SipDatagram, TheLengthIsPartOfTheKey) {
    const std::string shorter(100, 'A');
    const std::string longer(101, 'A');
    const Bytes a = wrapped(shorter);
    const Bytes b = wrapped(longer);
    EXPECT_NE(Bytes(a.begin() + 13, a.begin() + 113), Bytes(b.begin() + 13, b.begin() + 113));
}

// 65535 is the most the two length bytes hold; one more is refused with -1, and out is emptied of
// what it held before.
TEST(SipDatagram, TextTooLongForTheLengthFieldIsRefused) {
    Bytes out = {1, 2, 3};
    EXPECT_EQ(sip_datagram_wrap(std::string(65536, 'a'), out), -1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(sip_datagram_wrap(std::string(65535, 'a'), out), 0);
    EXPECT_EQ(out.size(), 65535u + 14);
}

struct UnwrapCase {
    const char* name;
    Bytes datagram;
    ua::SipUnwrapVerdict verdict;
    bool changed;           // the buffer now starts with the deciphered text
    std::string text;       // expected text when changed
};

// Overwrites only the big-endian length bytes and leaves the ciphertext as it was; 31, for
// example, gives bytes 0x00 and 0x1F.
Bytes with_length_field(Bytes datagram, std::size_t n) {
    datagram[11] = static_cast<std::uint8_t>(n >> 8);
    datagram[12] = static_cast<std::uint8_t>(n);
    return datagram;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::vector<UnwrapCase> unwrap_cases() {
    std::vector<UnwrapCase> cases;
    // Every datagram UDP over IPv4 can carry (65,507 bytes) is deciphered whole.
    cases.push_back({"wrapped 1431 bytes is deciphered", wrapped(sip_text(1417)), ua::SipUnwrapText,
                     true, sip_text(1417)});
    // 65493 bytes of text plus 14 gives 65507, the largest datagram still deciphered; one byte
    // more is refused, and plain text of that size is refused too.
    cases.push_back({"wrapped 65507 bytes is deciphered", wrapped(sip_text(65493)),
                     ua::SipUnwrapText, true, sip_text(65493)});
    cases.push_back({"wrapped 65508 bytes is left alone", wrapped(sip_text(65494)),
                     ua::SipUnwrapNotDeciphered, false, {}});
    cases.push_back({"plain 65508 bytes is left alone", bytes_of(sip_text(65508)),
                     ua::SipUnwrapNotDeciphered, false, {}});
    {
        // Keeping 150 of the 200 enciphered bytes makes the length field of 200 name more than
        // arrived.
        Bytes truncated = wrapped(sip_text(200));
        truncated.resize(13 + 150);
        cases.push_back({"length field beyond the datagram", truncated, ua::SipUnwrapNotDeciphered,
                         false, {}});
    }
    {
        // 30 bytes follow the header (29 of text and the trailer); a length field of 31 or
        // of 43 would read past the received data. (One that fits exactly is below.)
        const Bytes datagram = wrapped(sip_text(29));
        cases.push_back({"length field one byte beyond the datagram",
                         with_length_field(datagram, 31),
                         ua::SipUnwrapNotDeciphered,
                         false,
                         {}});
        cases.push_back({"length field thirteen bytes beyond the datagram",
                         with_length_field(datagram, 43),
                         ua::SipUnwrapNotDeciphered,
                         false,
                         {}});
    }
    {
        // Length field 20 while 40 bytes follow the header: only 20 are deciphered.
        Bytes shortField = wrapped(sip_text(20));
        shortField.insert(shortField.end() - 1, 20, 0x55);
        cases.push_back({"length field smaller than the payload", shortField, ua::SipUnwrapText,
                         true, sip_text(20)});
    }
    {
        Bytes exact = wrapped(sip_text(30));
        exact.pop_back();  // no trailer: n == length - 13 still fits
        cases.push_back({"length field equal to what follows", exact, ua::SipUnwrapText, true,
                         sip_text(30)});
    }
    // Plain text made only of allowed bytes is accepted as it stands: SipUnwrapText with the
    // buffer untouched.
    cases.push_back({"plain printable text with CRLF", bytes_of("OPTIONS sip:a SIP/2.0\r\n\r\n"),
                     ua::SipUnwrapText, false, {}});
    // A tab is outside the allowed bytes, so plain text holding one is refused as not printable.
    cases.push_back({"plain text with a tab", bytes_of("OPTIONS sip:a SIP/2.0\r\nVia:\tx\r\n\r\n"),
                     ua::SipUnwrapNotPrintable, false, {}});
    cases.push_back({"plain text with 0x80", bytes_of("OPTIONS sip:a SIP/2.0\r\nX: \x80\r\n\r\n"),
                     ua::SipUnwrapNotPrintable, false, {}});
    cases.push_back({"plain text with 0xFF", bytes_of("OPTIONS \xff"), ua::SipUnwrapNotPrintable,
                     false, {}});
    cases.push_back({"plain text with DEL", bytes_of("OPTIONS \x7f"), ua::SipUnwrapNotPrintable,
                     false, {}});
    cases.push_back({"plain text with NUL", Bytes{'O', 'P', 0, 'T', 'S', 'X'},
                     ua::SipUnwrapNotPrintable, false, {}});
    // Wrapped text is deciphered into the buffer before its bytes are checked, so a disallowed
    // byte gives SipUnwrapNotPrintable with the buffer already changed.
    cases.push_back({"wrapped text with a tab", wrapped("SIP/2.0 200 OK\r\nVia:\tx\r\n\r\n"),
                     ua::SipUnwrapNotPrintable, true, "SIP/2.0 200 OK\r\nVia:\tx\r\n\r\n"});
    cases.push_back({"wrapped text with 0x80", wrapped("SIP/2.0 200 OK\x80\r\n\r\n"),
                     ua::SipUnwrapNotPrintable, true, "SIP/2.0 200 OK\x80\r\n\r\n"});
    {
        // The tag plus four bytes make 8, fewer than the 13 of a header, so nothing is deciphered.
        Bytes tagOnly(ua::wire::kTag.begin(), ua::wire::kTag.end());
        tagOnly.insert(tagOnly.end(), {1, 0, 0, 0});
        cases.push_back({"tag but no full header", tagOnly, ua::SipUnwrapNotDeciphered, false, {}});
    }
    {
        // Empty text wraps to the 14 bytes of header and trailer, and unwrapping gives length 0
        // with the zero at buffer[0].
        Bytes emptyText = wrapped("");
        cases.push_back({"wrapped empty text", emptyText, ua::SipUnwrapText, true, ""});
    }
    return cases;
}

// Each row is unwrapped in a fresh copy, so the row's datagram stays intact for comparing against.
TEST(SipDatagram, UnwrapVerdicts) {
    for (UnwrapCase& c : unwrap_cases()) {
        SCOPED_TRACE(c.name);
        Bytes buffer = c.datagram;
        std::size_t length = buffer.size();
        EXPECT_EQ(sip_datagram_unwrap(buffer.data(), length), c.verdict);
        if (!c.changed) {
            EXPECT_EQ(buffer, c.datagram) << "buffer must stay as it was";
            EXPECT_EQ(length, c.datagram.size());
            continue;
        }
        // The expected length is read from the row's own header, so rows whose length field was
        // edited are checked against the edited value.
        const std::size_t n = (static_cast<std::size_t>(c.datagram[11]) << 8) | c.datagram[12];
        EXPECT_EQ(length, n);
        EXPECT_EQ(buffer[n], 0) << "terminator after the text";
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + n), c.text);
    }
}

// Byte 4 is replaced and the text enciphered again under the changed header. Unwrap can then
// succeed only if it takes the key from the header as received and does not reject an unexpected
// fixed byte.
TEST(SipDatagram, TheFixedByteIsNotCheckedOnReceipt) {
    const std::string text = sip_text(40);
    Bytes datagram = wrapped(text);
    datagram[4] = 0x77;  // another sender's fixed byte; the key is the header as sent
    Rc4State state;
    rc4_set_key(&state, 13, datagram.data());
    rc4_crypt(&state, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
              datagram.data() + 13);
    std::size_t length = datagram.size();
    EXPECT_EQ(sip_datagram_unwrap(datagram.data(), length), ua::SipUnwrapText);
    EXPECT_EQ(std::string(datagram.begin(), datagram.begin() + length), text);
}

// Goes through all 256 byte values: only 0x20 to 0x7E, CR and LF are allowed, so tab, NUL, DEL and
// every byte from 0x80 up are not.
TEST(SipDatagram, AllowedBytesAreExactlyPrintableAsciiCrAndLf) {
    for (int byte = 0; byte < 256; ++byte) {
        const bool expected = (byte >= 0x20 && byte <= 0x7E) || byte == '\r' || byte == '\n';
        EXPECT_EQ(ua::sip_text_byte_allowed(static_cast<std::uint8_t>(byte)), expected) << byte;
    }
}

} // namespace
