#pragma once
// RC4 as published: the key schedule and the keystream XOR. Used by the SIP datagram wrapping
// and by the hex text cipher of vaso_rc4.
#include <cstddef>
#include <cstdint>

extern "C" {

struct Rc4State {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t m[256];
};

// Key schedule over key_length bytes; indices reset to 0. A zero-length key is treated as a
// single zero byte, so the state is always defined.
void rc4_set_key(Rc4State* state, std::size_t key_length, const std::uint8_t* key);

// XORs length bytes of input with the keystream into output. Input and output may be the same
// buffer, and output may start before input in one buffer: each byte is read before the byte
// at the same position is written.
void rc4_crypt(Rc4State* state, std::size_t length, const std::uint8_t* input,
               std::uint8_t* output);
}
