#pragma once
// A password or password digest held in memory: absent or a text, overwritten with zeros
// whenever it is replaced, cleared or destroyed so that it does not linger in freed memory.
// It is never printed: there is no stream operator and no conversion to a log text.
#include <optional>
#include <string>
#include <string_view>

class SecretText {
public:
    SecretText() = default;
    // Absent for none.
    explicit SecretText(const char* text);
    explicit SecretText(std::string_view text);
    SecretText(const SecretText& other);
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText();

    bool has_value() const { return value_.has_value(); }
    // The text; "" when absent.
    const std::string& value() const;
    // The text, or nullptr when absent (for plain-function interfaces).
    const char* c_str() const { return value_ ? value_->c_str() : nullptr; }

    // Replaces the text; none makes it absent.
    void assign(const char* text);
    void assign(std::string_view text);
    void clear();

    bool operator==(const SecretText& other) const { return value_ == other.value_; }

    // Overwrites the characters of `text` with zeros, then empties it.
    static void wipe(std::string& text);

private:
    std::optional<std::string> value_;
};
