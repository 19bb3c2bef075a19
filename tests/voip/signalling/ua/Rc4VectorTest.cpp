// The transport's cipher against published RC4 test vectors (RFC 6229, 40-bit key).
#include <gtest/gtest.h>

#include <vector>

#include "LogicLayer/source/rc4.h"

namespace {

// Encrypts a buffer of zeros in place, so each output byte is the keystream byte itself, because
// XOR with zero leaves it unchanged. A fresh state is keyed on every call, so the returned stream
// always starts at keystream byte 0.
std::vector<std::uint8_t> keystream(const std::vector<std::uint8_t>& key, std::size_t length) {
    Rc4State state;
    rc4_set_key(&state, key.size(), key.data());
    std::vector<std::uint8_t> out(length, 0);
    rc4_crypt(&state, out.size(), out.data(), out.data());
    return out;
}

TEST(Rc4Vector, Rfc6229Key0102030405FirstThirtyTwoBytes) {
    const std::vector<std::uint8_t> expected = {
        0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27, 0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8,
        0x69, 0x82, 0x94, 0x4f, 0x18, 0xfc, 0x82, 0xd5, 0x89, 0xc4, 0x03, 0xa4, 0x7a, 0x0d, 0x09, 0x19};
    EXPECT_EQ(keystream({0x01, 0x02, 0x03, 0x04, 0x05}, 32), expected);
}

TEST(Rc4Vector, Rfc6229Key0102030405AtOffset1520) {
    // RFC 6229, key 0x0102030405, DEC 1520.
    const std::vector<std::uint8_t> expected = {
        0x32, 0x94, 0xf7, 0x44, 0xd8, 0xf9, 0x79, 0x05, 0x07, 0xe7, 0x0f, 0x62, 0xe5, 0xbb, 0xce, 0xea};
    // 1536 bytes are generated so that the last 16, at positions 1520 to 1535, are the vector.
    // This only matches if the state advances correctly through the first 1520 bytes.
    const std::vector<std::uint8_t> stream = keystream({0x01, 0x02, 0x03, 0x04, 0x05}, 1536);
    EXPECT_EQ(std::vector<std::uint8_t>(stream.begin() + 1520, stream.end()), expected);
}

// Both states get the same key and so produce the same keystream; one writes to a separate buffer
// as the reference. The other writes each output 13 bytes before its input, which matches only if
// every input byte is read before that position is overwritten.
TEST(Rc4Vector, DecipheringAheadInTheSameBufferMatchesASeparateBuffer) {
    // The receive path writes the plain text 13 bytes ahead of the cipher text.
    std::vector<std::uint8_t> buffer(13 + 64);
    // Fills the buffer with i * 7, wrapping modulo 256, so that neighbouring bytes differ and a
    // misplaced byte shows up.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> separate(64);
    Rc4State a;
    Rc4State b;
    const std::uint8_t key[] = {9, 8, 7};
    rc4_set_key(&a, 3, key);
    rc4_set_key(&b, 3, key);
    rc4_crypt(&a, 64, buffer.data() + 13, separate.data());
    rc4_crypt(&b, 64, buffer.data() + 13, buffer.data());
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 64), separate);
}

} // namespace
