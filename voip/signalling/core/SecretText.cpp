/*
 * Keeps an optional string and sends every replacement, clear and destruction through clear(),
 * which zeroes the characters before dropping them. Copies duplicate the text, and a move first
 * copies the text and then wipes the source.
 */
#include "voip/signalling/core/SecretText.h"

#include <string.h>

namespace {
// A shared empty string lets value() return a reference when the text is absent.
const std::string kEmpty;
}

SecretText::SecretText(const char* text) { assign(text); }

SecretText::SecretText(std::string_view text) { assign(text); }

SecretText::SecretText(const SecretText& other) : value_(other.value_) {}

// Moving hands the heap buffer over; a short text lives inside the object and is copied,
// so the source is wiped in any case.
SecretText::SecretText(SecretText&& other) noexcept : value_(other.value_) { other.clear(); }

SecretText& SecretText::operator=(const SecretText& other) {
    if (this != &other) {
        clear();
        value_ = other.value_;
    }
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        // The old text is wiped before the new one replaces it.
        clear();
        value_ = other.value_;
        other.clear();
    }
    return *this;
}

SecretText::~SecretText() { clear(); }

const std::string& SecretText::value() const { return value_ ? *value_ : kEmpty; }

void SecretText::assign(const char* text) {
    clear();
    // A null pointer leaves the text absent, unlike "", which is present and empty.
    if (text != nullptr) value_.emplace(text);
}

void SecretText::assign(std::string_view text) {
    clear();
    value_.emplace(text);
}

void SecretText::clear() {
    if (value_) wipe(*value_);
    value_.reset();
}

void SecretText::wipe(std::string& text) {
    // explicit_bzero is used because a plain memset of memory about to be freed may be optimised
    // away.
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}
