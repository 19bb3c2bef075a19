#pragma once
// A property-list style value: what the settings store keeps, what JSON replies parse into,
// and what records are archived as.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class Value {
public:
    enum class Kind { Null, Bool, Integer, Double, Text, Bytes, Array, Dictionary };
    using Bytes = std::vector<std::uint8_t>;
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int i) : data_(static_cast<std::int64_t>(i)) {}
    Value(long i) : data_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : data_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : data_(static_cast<std::int64_t>(i)) {}
    Value(double d) : data_(d) {}
    Value(const char* s) : data_(std::string(s ? s : "")) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(Bytes b) : data_(std::move(b)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Dictionary d) : data_(std::move(d)) {}

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isNumber() const { return isInteger() || isDouble() || isBool(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Conversions in the manner of the platform's number and text objects: numbers convert
    // between each other, a text holding a number reads as that number ("12" -> 12), and
    // anything else gives the fallback. asBool also reads "true"/"yes" and "false"/"no" in
    // any case; doubles convert to integers by truncation, clamped to the integer range.
    bool asBool(bool fallback = false) const;
    std::int64_t asInt(std::int64_t fallback = 0) const;
    double asDouble(double fallback = 0.0) const;
    // Texts as they are; numbers as their decimal text; anything else gives the fallback.
    std::string asText(const std::string& fallback = {}) const;

    // Direct access; nullptr when the value is of another kind.
    const std::string* text() const { return std::get_if<std::string>(&data_); }
    const Bytes* bytes() const { return std::get_if<Bytes>(&data_); }
    const Array* array() const { return std::get_if<Array>(&data_); }
    Array* array() { return std::get_if<Array>(&data_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&data_); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&data_); }

    // Dictionary lookup: a null value when this is no dictionary or the key is absent.
    const Value& operator[](const std::string& key) const;
    bool contains(const std::string& key) const;
    // Stores under the key, making this value a dictionary first if it is null.
    // Returns false (and changes nothing) when this value is of another kind.
    bool set(const std::string& key, Value value);
    // Appends, making this value an array first if it is null; false for other kinds.
    bool append(Value value);
    // Element count of an array or dictionary, byte count of bytes, else 0.
    std::size_t size() const;

    // Equal when of the same kind with equal contents: Integer 1, Double 1.0 and true are
    // three different values. Doubles compare as numbers (a NaN equals nothing).
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // JSON: bytes are written as base64 text (JSON has no bytes), NaN and infinities as null,
    // and text that is not UTF-8 with U+FFFD in place of the bad bytes. Parsing keeps
    // integers as integers and numbers with a fraction or exponent as doubles; malformed
    // input (or nesting deeper than 256) gives nullopt and the reason in `error`.
    std::string toJson(bool pretty = false) const;
    static std::optional<Value> fromJson(std::string_view json, std::string* error = nullptr);

    // Keyed archive: a self-describing binary form that round-trips every kind exactly.
    // Decoding checks every length against the bytes left, so truncated, damaged or hostile
    // input gives nullopt and the reason in `error`, never a crash or a huge allocation.
    Bytes archive() const;
    static std::optional<Value> unarchive(const std::uint8_t* data, std::size_t size,
                                          std::string* error = nullptr);
    static std::optional<Value> unarchive(const Bytes& data, std::string* error = nullptr) {
        return unarchive(data.data(), data.size(), error);
    }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, Array, Dictionary>
        data_;
};

} // namespace platform
