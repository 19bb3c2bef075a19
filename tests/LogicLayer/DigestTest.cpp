/*
 * Checks the three helpers against fixed input and output tables: vaso_md5 for lowercase hex MD5
 * and uppercase hex SHA-1, vaso_rc4 for uppercase hex cipher text in both directions, and
 * vaso_base64 in a text form and a byte-vector form. The RC4 and base64 decoders return optionals
 * that are empty on input they refuse, so several tests check refusal as well as success.
 */
#include "LogicLayer/source/vaso_base64.h"
#include "LogicLayer/source/vaso_md5.h"
#include "LogicLayer/source/vaso_rc4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(VasoMd5, Rfc1321Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : vectors) {
        // The quoted input is printed on failure, which is what makes the empty-string row
        // identifiable.
        EXPECT_EQ(vaso_md5::shareUtility().md5(text), digest) << '"' << text << '"';
    }
}

TEST(VasoMd5, HashesUtf8BytesUpToTheFirstZeroByte) {
    auto& md5 = vaso_md5::shareUtility();
    EXPECT_EQ(md5.md5("é"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
    EXPECT_EQ(md5.md5("密码"), "a8105204604a0b11e916f3879aae3b0b");
    // Of the 7 bytes of "abc\0def", hashing stops at the zero byte, so the digest equals that of
    // "abc".
    EXPECT_EQ(md5.md5(std::string("abc\0def", 7)), md5.md5("abc"));
    // shareUtility() hands out one shared instance on every call.
    EXPECT_EQ(&md5, &vaso_md5::shareUtility());
}

TEST(VasoMd5, Fips180Sha1Vectors) {
    auto& md5 = vaso_md5::shareUtility();
    EXPECT_EQ(md5.getShaString(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(md5.getShaString("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(md5.getShaString("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
    // A million bytes spans many 64-byte blocks, exercising the chaining across blocks.
    EXPECT_EQ(md5.getShaString(std::string(1000000, 'a')),
              "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
    // SHA-1 takes every byte, zero bytes included.
    EXPECT_NE(md5.getShaString(std::string("abc\0", 4)), md5.getShaString("abc"));
}

TEST(VasoRc4, KnownCipherTextsAsUpperCaseHex) {
    EXPECT_EQ(vaso_rc4::encrypt_rc4("Plaintext", "Key"), "BBF316E8D940AF0AD3");
    EXPECT_EQ(vaso_rc4::encrypt_rc4("pedia", "Wiki"), "1021BF0420");
    EXPECT_EQ(vaso_rc4::encrypt_rc4("Attack at dawn", "Secret"), "459448701A190F4FA514250A38D4");
    // Empty plain text gives an empty string, not an empty optional.
    EXPECT_EQ(vaso_rc4::encrypt_rc4("", "Key"), "");
    const auto six = vaso_rc4::encrypt_rc4("123456", "local-public-key");
    ASSERT_TRUE(six);
    // Two hex digits per input byte: the six bytes of "123456" give 12 uppercase digits.
    EXPECT_EQ(six->size(), 12u);
    EXPECT_EQ(six->find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(VasoRc4, Latin1CharactersAreOneByteOthersAreRefused) {
    // "é" is U+00E9: one Latin-1 byte, two hex digits.
    const auto accented = vaso_rc4::encrypt_rc4("café", "Key");
    ASSERT_TRUE(accented);
    // "café" is four Latin-1 bytes, so 8 hex digits, although its UTF-8 form has five bytes.
    EXPECT_EQ(accented->size(), 8u);
    EXPECT_EQ(vaso_rc4::decrypt_rc4(*accented, "Key"), "café");

    EXPECT_FALSE(vaso_rc4::encrypt_rc4("密码", "Key"));
    EXPECT_FALSE(vaso_rc4::encrypt_rc4("abc", "钥匙"));
    EXPECT_FALSE(vaso_rc4::encrypt_rc4("\xff\xfe", "Key"));  // not UTF-8
    // Decryption refuses a key outside Latin-1, lowercase hex, and an odd number of hex digits.
    EXPECT_FALSE(vaso_rc4::decrypt_rc4("BBF316E8D940AF0AD3", "钥匙"));
    EXPECT_FALSE(vaso_rc4::decrypt_rc4("bbf316", "Key"));
    EXPECT_FALSE(vaso_rc4::decrypt_rc4("BBF", "Key"));
}

TEST(VasoRc4, SameKeyGivesSameKeystreamAndDecrypts) {
    EXPECT_EQ(vaso_rc4::decrypt_rc4("BBF316E8D940AF0AD3", "Key"), "Plaintext");
    EXPECT_EQ(vaso_rc4::encrypt_rc4("Plaintext", "Key"), vaso_rc4::encrypt_rc4("Plaintext", "Key"));
    // An empty key is keyed as one zero byte rather than left undefined.
    const auto emptyKey = vaso_rc4::encrypt_rc4("abc", "");
    ASSERT_TRUE(emptyKey);
    // The empty key and a one-byte zero key give the same cipher text.
    EXPECT_EQ(emptyKey, vaso_rc4::encrypt_rc4("abc", std::string(1, '\0')));
}

TEST(VasoBase64, Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [text, base64] : vectors) {
        // Each row is checked in both directions, so encoder and decoder agree on padding for
        // lengths 0 to 6.
        EXPECT_EQ(vaso_base64::encrypt_base64(text), base64);
        EXPECT_EQ(vaso_base64::decrypt_Base64(base64), text);
    }
    // Non-ASCII text is encoded by its UTF-8 bytes, and decoding gives back the same text.
    EXPECT_EQ(vaso_base64::encrypt_base64("你好, world"), "5L2g5aW9LCB3b3JsZA==");
    EXPECT_EQ(vaso_base64::decrypt_Base64("5L2g5aW9LCB3b3JsZA=="), "你好, world");
}

TEST(VasoBase64, BytesWithZerosRoundTrip) {
    const std::pair<Bytes, std::string> vectors[] = {
        {{0x00}, "AA=="},
        {{0x00, 0x00}, "AAA="},
        {{0x00, 0x00, 0x00, 0x00}, "AAAAAA=="},
        {{0x00, 'a', 0x00}, "AGEA"},
        {{0xFF, 0x00, 0xFE}, "/wD+"},
    };
    for (const auto& [bytes, base64] : vectors) {
        // The byte form returns the base64 characters themselves as a byte vector, and zero bytes
        // survive in both directions.
        const Bytes encoded = vaso_base64::encrypt_Base64Data(bytes);
        EXPECT_EQ(std::string(encoded.begin(), encoded.end()), base64);
        EXPECT_EQ(vaso_base64::decrypt_Base64Data(encoded), bytes);
    }
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    // All 256 byte values in one input make sure no byte value is mapped wrongly.
    EXPECT_EQ(vaso_base64::decrypt_Base64Data(vaso_base64::encrypt_Base64Data(all)), all);
}

TEST(VasoBase64, InvalidInputGivesNothing) {
    // Refused forms include missing padding, padding in the middle, a character after '=',
    // characters outside the alphabet, embedded whitespace or newline, and two padded groups
    // joined together.
    const char* invalid[] = {"Zg",   "Zg=",    "Zg=a",  "Z===",     "=Zg=",     "Zm=v",
                             "Zm9!", "Zm9v\n", "Zm 9v", "Zg==Zg==", "Zm9vYg=\n"};
    for (const char* text : invalid) {
        EXPECT_FALSE(vaso_base64::decrypt_Base64(text)) << '"' << text << '"';
        const std::string s(text);
        EXPECT_FALSE(vaso_base64::decrypt_Base64Data(Bytes(s.begin(), s.end())))
            << '"' << text << '"';
    }
    // Valid base64 of bytes that are not UTF-8.
    EXPECT_FALSE(vaso_base64::decrypt_Base64("//4="));
    EXPECT_TRUE(vaso_base64::decrypt_Base64Data(Bytes{'/', '/', '4', '='}));
}

}  // namespace
