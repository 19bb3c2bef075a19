/*
 * Implements the RC4 key schedule and keystream. rc4_set_key must run on a state before rc4_crypt.
 * x, y and the permutation m carry over between rc4_crypt calls, so encrypting 3 bytes and then 5
 * gives the same output as encrypting all 8 at once.
 */
#include "LogicLayer/source/rc4.h"

extern "C" {

void rc4_set_key(Rc4State* state, std::size_t key_length, const std::uint8_t* key) {
    static const std::uint8_t zero = 0;
    // A null key is handled like an empty one, so the loop below never reads through a null
    // pointer and k always has a key byte to index.
    if (key_length == 0 || key == nullptr) {
        key = &zero;
        key_length = 1;
    }
    state->x = 0;
    state->y = 0;
    for (std::uint32_t i = 0; i < 256; ++i) state->m[i] = i;
    std::uint32_t j = 0;
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t a = state->m[i];
        j = (j + a + key[k]) & 0xFF;
        state->m[i] = state->m[j];
        state->m[j] = a;
        if (++k >= key_length) k = 0;
    }
}

void rc4_crypt(Rc4State* state, std::size_t length, const std::uint8_t* input,
               std::uint8_t* output) {
    std::uint32_t x = state->x;
    std::uint32_t y = state->y;
    std::uint32_t* m = state->m;
    for (std::size_t i = 0; i < length; ++i) {
        x = (x + 1) & 0xFF;
        const std::uint32_t a = m[x];
        y = (y + a) & 0xFF;
        const std::uint32_t b = m[y];
        m[x] = b;
        m[y] = a;
        const std::uint8_t in = input[i];  // read before the write at a lower or equal address
        output[i] = static_cast<std::uint8_t>(in ^ m[(a + b) & 0xFF]);
    }
    state->x = x;
    state->y = y;
}
}
