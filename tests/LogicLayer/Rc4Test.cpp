/*
 * Tests the RC4 routines rc4_set_key and rc4_crypt against published keystream vectors, and checks
 * that output stays the same when data is split across calls, that a round trip restores the text,
 * how an empty key is handled, and what happens when the buffers overlap. Keystream is read by
 * encrypting zeros. Each test keys its Rc4State before calling rc4_crypt, because rc4_crypt moves
 * the state forward with each byte it handles.
 */
#include "LogicLayer/source/rc4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two hex digits per byte and drops an odd trailing digit, so "abc" gives {0xab}. A non-hex
// pair makes std::stoul throw.
Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Each output byte is the input byte XOR the keystream byte, so encrypting zeros returns the raw
// keystream. For example, length 16 gives stream bytes 0 to 15.
Bytes keystream(const Bytes& key, std::size_t length) {
    Rc4State state{};
    rc4_set_key(&state, key.size(), key.data());
    const Bytes zeros(length, 0);
    Bytes out(length);
    rc4_crypt(&state, length, zeros.data(), out.data());
    return out;
}

struct KeystreamVector {
    const char* key;
    std::size_t offset;
    const char* bytes;  // 16 keystream bytes at the offset
};

// RFC 6229, test vectors for the 40-bit and the 128-bit key.
const KeystreamVector kVectors[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
    {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
};

TEST(Rc4, KeystreamMatchesPublishedVectors) {
    for (const auto& vector : kVectors) {
        // Generates offset + 16 bytes and keeps the last 16, so offset 4096 checks bytes 4096 to
        // 4111.
        const Bytes stream = keystream(fromHex(vector.key), vector.offset + 16);
        const Bytes window(stream.begin() + static_cast<long>(vector.offset), stream.end());
        EXPECT_EQ(window, fromHex(vector.bytes))
            << "key " << vector.key << " offset " << vector.offset;
    }
}

TEST(Rc4, KeystreamContinuesAcrossCalls) {
    const Bytes key = fromHex("0102030405060708090a0b0c0d0e0f10");
    Rc4State state{};
    rc4_set_key(&state, key.size(), key.data());
    const Bytes zeros(4112, 0);
    Bytes out(4112);
    // Uneven pieces must give the same stream as one call.
    std::size_t done = 0;
    // The running totals are 1, 16, 240, 256, 3256 and 4112, so the splits fall on several vector
    // offsets and the last one fills out exactly.
    for (std::size_t piece : {1u, 15u, 224u, 16u, 3000u, 856u}) {
        rc4_crypt(&state, piece, zeros.data() + done, out.data() + done);
        done += piece;
    }
    ASSERT_EQ(done, out.size());
    EXPECT_EQ(out, keystream(key, out.size()));
}

TEST(Rc4, DecipheringRestoresThePlainText) {
    const Bytes key = {'k', 'e', 'y'};
    const std::string plain = "INVITE sip:100@127.0.0.1 SIP/2.0\r\n";
    Rc4State state{};
    rc4_set_key(&state, key.size(), key.data());
    Bytes cipher(plain.size());
    rc4_crypt(&state, plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()),
              cipher.data());
    // Rekeying starts the stream again from byte 0. Without it, decryption would XOR with later
    // keystream bytes and would not restore the text.
    rc4_set_key(&state, key.size(), key.data());
    Bytes back(plain.size());
    rc4_crypt(&state, cipher.size(), cipher.data(), back.data());
    EXPECT_EQ(std::string(back.begin(), back.end()), plain);
}

TEST(Rc4, EmptyKeyIsKeyedAsOneZeroByte) {
    const Bytes zeroKey = {0};
    Rc4State state{};
    // A zero length with a null key must give the same 64 bytes as the one-byte key {0}.
    rc4_set_key(&state, 0, nullptr);
    const Bytes zeros(64, 0);
    Bytes out(64);
    rc4_crypt(&state, out.size(), zeros.data(), out.data());
    EXPECT_EQ(out, keystream(zeroKey, 64));
}

// Unwrapping a datagram writes the plain text up to 13 bytes ahead of the cipher text in the
// same buffer: output at the buffer's start, input k bytes further on.
TEST(Rc4, OutputAheadOfInputInOneBuffer) {
    const Bytes key = fromHex("0d0e0f1011121314151617181900");
    // The fixed seed makes the 1500 input bytes the same on every run.
    std::mt19937 random(6229);
    Bytes data(1500);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());

    Rc4State state{};
    rc4_set_key(&state, key.size(), key.data());
    Bytes expected(data.size());
    rc4_crypt(&state, data.size(), data.data(), expected.data());

    // k = 0 means the output and input occupy the same bytes. For larger k, each byte is written k
    // places before the input byte it comes from, so earlier input is overwritten only after it
    // has been read.
    for (std::size_t k = 0; k <= 13; ++k) {
        Bytes buffer(k + data.size());
        std::copy(data.begin(), data.end(), buffer.begin() + static_cast<long>(k));
        // Rekeying on each pass restarts the stream at position 0, so every k must reproduce
        // expected.
        rc4_set_key(&state, key.size(), key.data());
        rc4_crypt(&state, data.size(), buffer.data() + k, buffer.data());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(data.size())), expected)
            << "output " << k << " bytes ahead of the input";
    }
}

}  // namespace
