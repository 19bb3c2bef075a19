/*
 * Implements Value's conversions, its container helpers and its two serialised forms. JSON goes
 * through an nlohmann::json tree: toJsonTree maps each kind across, with bytes as base64 text, and
 * fromJsonTree maps back under a depth limit. The binary archive is produced by Writer, which
 * emits a kind tag and a payload for each value recursively. Reader reads it back, checking every
 * length and count against the bytes left and recording the first reason for failure. parseDouble
 * and clampToInteger back the text and double conversions in asBool, asInt and asDouble.
 */
#include "platform/foundation/Value.h"
#include "platform/foundation/NumberText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Deeper structures are refused: decoding recurses once per level, and no record of ours
// comes anywhere near this.
constexpr int kMaxDepth = 256;

std::optional<double> parseDouble(std::string_view s) {
    // Strips one leading '+', which std::from_chars alone would reject, and requires the whole
    // rest to parse to a finite number. So "+1.5" gives 1.5, while "1.5x" and the out-of-range
    // "1e400" give nullopt, and "-inf" passes the first-character test but fails isfinite.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // Only decimal notation: "inf", "nan" and hex floats are no numbers here.
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '-' ||
                       s.front() == '.'))
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// 2^63 is exactly representable as a double, so d >= 2^63 saturates to the maximum and d < -2^63
// to the minimum, while -2^63 itself converts exactly. Inside the range the cast truncates toward
// zero, so -3.9 gives -3. NaN must be excluded by the caller, as asInt does.
std::int64_t clampToInteger(double d) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (d >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (d < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// Standard base64 with '=' padding: each group of up to three bytes becomes a 24-bit chunk read
// six bits at a time. A group of n bytes writes n+1 characters and pads the rest, so 5 bytes give
// 4 characters plus 3 and one '=', 8 in all, matching the reserve of (5+2)/3*4 = 8.
std::string base64(const Value::Bytes& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        // The byte is promoted to int before the shift; a value of at most 255 shifted by 16 stays
        // within 24 bits.
        std::uint32_t chunk = bytes[i] << 16;
        if (n > 1) chunk |= bytes[i + 1] << 8;
        if (n > 2) chunk |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[(chunk >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// Integers and doubles become JSON numbers as they are; nlohmann writes a non-finite double as
// null when dumping.
nlohmann::json toJsonTree(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null: return nullptr;
        case Value::Kind::Bool: return v.asBool();
        case Value::Kind::Integer: return v.asInt();
        case Value::Kind::Double: return v.asDouble();
        case Value::Kind::Text: return *v.text();
        case Value::Kind::Bytes: return base64(*v.bytes());
        case Value::Kind::Array: {
            auto out = nlohmann::json::array();
            for (const auto& item : *v.array()) out.push_back(toJsonTree(item));
            return out;
        }
        case Value::Kind::Dictionary: {
            auto out = nlohmann::json::object();
            for (const auto& [key, item] : *v.dictionary()) out[key] = toJsonTree(item);
            return out;
        }
    }
    return nullptr;
}

// depth counts levels from the root at 0; anything deeper than kMaxDepth makes the whole
// conversion fail rather than being cut off.
std::optional<Value> fromJsonTree(const nlohmann::json& j, int depth) {
    using T = nlohmann::json::value_t;
    if (depth > kMaxDepth) return std::nullopt;
    switch (j.type()) {
        case T::boolean: return Value(j.get<bool>());
        case T::number_integer: return Value(static_cast<long long>(j.get<std::int64_t>()));
        // nlohmann keeps non-negative integers as unsigned. Those up to INT64_MAX stay Integer,
        // while larger ones such as 18446744073709551615 become a Double and lose exactness beyond
        // 2^53.
        case T::number_unsigned: {
            const auto u = j.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Value(static_cast<long long>(u));
            return Value(static_cast<double>(u));
        }
        case T::number_float: return Value(j.get<double>());
        case T::string: return Value(j.get<std::string>());
        case T::array: {
            Value::Array out;
            out.reserve(j.size());
            for (const auto& item : j) {
                auto v = fromJsonTree(item, depth + 1);
                if (!v) return std::nullopt;
                out.push_back(std::move(*v));
            }
            return Value(std::move(out));
        }
        case T::object: {
            Value::Dictionary out;
            for (const auto& [key, item] : j.items()) {
                auto v = fromJsonTree(item, depth + 1);
                if (!v) return std::nullopt;
                out.emplace(key, std::move(*v));
            }
            return Value(std::move(out));
        }
        // JSON null, and any other tree type, gives a null Value.
        default: return Value();
    }
}

// Archive layout: "NPVA", version byte, then one encoded value. A value is a kind tag byte
// followed by: nothing (null), one byte 0/1 (bool), 8 bytes little-endian (integer, IEEE
// double), a 64-bit length and the raw bytes (text, bytes), a 64-bit count and the elements
// (array), a 64-bit count and (length, key bytes, value) entries (dictionary).
constexpr char kMagic[4] = {'N', 'P', 'V', 'A'};
// unarchive refuses every version byte but this one.
constexpr std::uint8_t kVersion = 1;

class Writer {
public:
    void put8(std::uint8_t b) { out_.push_back(b); }
    // Little-endian, low byte first: put64(0x0102) writes 02, 01 and then six zero bytes.
    void put64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void putBlob(const void* data, std::size_t size) {
        put64(size);
        const auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    void value(const Value& v) {
        // The tag is the variant index taken through kind(), so the archive format depends on the
        // order of Kind and of the variant's alternatives; reordering either changes what stored
        // files decode to.
        put8(static_cast<std::uint8_t>(v.kind()));
        switch (v.kind()) {
            case Value::Kind::Null: break;
            case Value::Kind::Bool: put8(v.asBool() ? 1 : 0); break;
            // Negative integers are stored as their two's-complement bit pattern and the reader
            // casts back, so -1 round-trips as eight 0xFF bytes.
            case Value::Kind::Integer: put64(static_cast<std::uint64_t>(v.asInt())); break;
            case Value::Kind::Double: {
                const double d = v.asDouble();
                std::uint64_t bits;
                // memcpy copies the exact bit pattern, so -0.0 and NaN payloads survive a round
                // trip.
                std::memcpy(&bits, &d, sizeof bits);
                put64(bits);
                break;
            }
            case Value::Kind::Text: putBlob(v.text()->data(), v.text()->size()); break;
            case Value::Kind::Bytes: putBlob(v.bytes()->data(), v.bytes()->size()); break;
            case Value::Kind::Array:
                put64(v.array()->size());
                for (const auto& item : *v.array()) value(item);
                break;
            // std::map iterates in key order, so equal dictionaries always archive to identical
            // bytes.
            case Value::Kind::Dictionary:
                put64(v.dictionary()->size());
                for (const auto& [key, item] : *v.dictionary()) {
                    putBlob(key.data(), key.size());
                    value(item);
                }
                break;
        }
    }
    Value::Bytes take() { return std::move(out_); }

private:
    Value::Bytes out_;
};

// Every read checks the remaining length first; nothing is allocated beyond the input size.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    // Only the first reason is kept, since the innermost failure is recorded before the callers
    // that return false after it.
    bool fail(const char* why) {
        if (error_.empty()) error_ = why;
        return false;
    }
    std::nullopt_t refuse(const char* why) {
        fail(why);
        return std::nullopt;
    }
    const std::string& error() const { return error_; }
    std::size_t left() const { return left_; }

    bool get8(std::uint8_t& b) {
        if (left_ < 1) return fail("archive truncated");
        b = *p_++;
        --left_;
        return true;
    }
    bool get64(std::uint64_t& v) {
        if (left_ < 8) return fail("archive truncated");
        v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p_[i]) << (8 * i);
        p_ += 8;
        left_ -= 8;
        return true;
    }
    // The length is compared with left_ before the cast to size_t, so a huge 64-bit length is
    // refused. The returned pointer aims into the input buffer, and callers copy the bytes out at
    // once.
    bool getBlob(const std::uint8_t*& data, std::size_t& size) {
        std::uint64_t n = 0;
        if (!get64(n)) return false;
        if (n > left_) return fail("archive length exceeds the remaining data");
        data = p_;
        size = static_cast<std::size_t>(n);
        p_ += size;
        left_ -= size;
        return true;
    }
    bool getCount(std::uint64_t& n) {
        if (!get64(n)) return false;
        // Every element takes at least one byte, so a larger count cannot be genuine.
        if (n > left_) return fail("archive count exceeds the remaining data");
        return true;
    }

    std::optional<Value> value(int depth) {
        if (depth > kMaxDepth) return refuse("archive nested too deeply");
        std::uint8_t tag = 0;
        if (!get8(tag)) return std::nullopt;
        // A tag past the last Kind matches no case and falls through to the refusal at the end.
        switch (static_cast<Value::Kind>(tag)) {
            case Value::Kind::Null: return Value();
            case Value::Kind::Bool: {
                std::uint8_t b = 0;
                if (!get8(b)) return std::nullopt;
                // Only 0 and 1 are accepted, so each bool has exactly one encoding.
                if (b > 1) return refuse("archive holds a bad flag");
                return Value(b == 1);
            }
            case Value::Kind::Integer: {
                std::uint64_t v = 0;
                if (!get64(v)) return std::nullopt;
                return Value(static_cast<long long>(static_cast<std::int64_t>(v)));
            }
            case Value::Kind::Double: {
                std::uint64_t bits = 0;
                if (!get64(bits)) return std::nullopt;
                double d;
                std::memcpy(&d, &bits, sizeof d);
                return Value(d);
            }
            case Value::Kind::Text: {
                const std::uint8_t* data = nullptr;
                std::size_t size = 0;
                if (!getBlob(data, size)) return std::nullopt;
                return Value(std::string(reinterpret_cast<const char*>(data), size));
            }
            case Value::Kind::Bytes: {
                const std::uint8_t* data = nullptr;
                std::size_t size = 0;
                if (!getBlob(data, size)) return std::nullopt;
                return Value(Value::Bytes(data, data + size));
            }
            case Value::Kind::Array: {
                std::uint64_t count = 0;
                if (!getCount(count)) return std::nullopt;
                Value::Array items;
                // items grows only as elements actually decode, so a false count cannot reserve
                // memory beyond what is parsed.
                for (std::uint64_t i = 0; i < count; ++i) {
                    auto item = value(depth + 1);
                    if (!item) return std::nullopt;
                    items.push_back(std::move(*item));
                }
                return Value(std::move(items));
            }
            case Value::Kind::Dictionary: {
                std::uint64_t count = 0;
                if (!getCount(count)) return std::nullopt;
                Value::Dictionary entries;
                for (std::uint64_t i = 0; i < count; ++i) {
                    const std::uint8_t* key = nullptr;
                    std::size_t keySize = 0;
                    // The key is read before its value, matching the Writer's order of key blob
                    // and then value.
                    if (!getBlob(key, keySize)) return std::nullopt;
                    auto item = value(depth + 1);
                    if (!item) return std::nullopt;
                    std::string name(reinterpret_cast<const char*>(key), keySize);
                    // A repeated key is refused rather than letting one of the entries silently
                    // win.
                    if (!entries.emplace(std::move(name), std::move(*item)).second)
                        return refuse("archive repeats a dictionary key");
                }
                return Value(std::move(entries));
            }
        }
        return refuse("archive holds an unknown kind");
    }

private:
    const std::uint8_t* p_;
    std::size_t left_;
    std::string error_;
};

}  // namespace

// Texts are stripped by withoutBlanks and lowercased, then tried as the four words, as an integer
// and as a decimal. So "Yes" is true, "No" is false and a numeric text is true when nonzero; kinds
// other than the three numbers give the fallback.
bool Value::asBool(bool fallback) const {
    switch (kind()) {
        case Kind::Bool: return std::get<bool>(data_);
        case Kind::Integer: return std::get<std::int64_t>(data_) != 0;
        case Kind::Double: return std::get<double>(data_) != 0.0;
        case Kind::Text: {
            std::string t(withoutBlanks(*text()));
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) {
                return static_cast<char>(std::tolower(c));
            });
            if (t == "true" || t == "yes") return true;
            if (t == "false" || t == "no") return false;
            if (auto i = integerInText(t)) return *i != 0;
            if (auto d = parseDouble(t)) return *d != 0.0;
            return fallback;
        }
        default: return fallback;
    }
}

std::int64_t Value::asInt(std::int64_t fallback) const {
    switch (kind()) {
        case Kind::Bool: return std::get<bool>(data_) ? 1 : 0;
        case Kind::Integer: return std::get<std::int64_t>(data_);
        case Kind::Double: {
            const double d = std::get<double>(data_);
            // NaN has no integer counterpart, so it gives the fallback; infinities saturate
            // through clampToInteger, and 1e30 gives INT64_MAX.
            return std::isnan(d) ? fallback : clampToInteger(d);
        }
        case Kind::Text: {
            const auto t = withoutBlanks(*text());
            // The integer reading comes first so that large whole numbers keep full precision;
            // only when it yields nothing is the text read as a double and truncated.
            if (auto i = integerInText(t)) return *i;
            if (auto d = parseDouble(t)) return clampToInteger(*d);
            return fallback;
        }
        default: return fallback;
    }
}

double Value::asDouble(double fallback) const {
    switch (kind()) {
        case Kind::Bool: return std::get<bool>(data_) ? 1.0 : 0.0;
        case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(data_));
        case Kind::Double: return std::get<double>(data_);
        // Texts are read only through parseDouble, which also accepts whole numbers such as "12".
        case Kind::Text: return parseDouble(withoutBlanks(*text())).value_or(fallback);
        default: return fallback;
    }
}

std::string Value::asText(const std::string& fallback) const {
    switch (kind()) {
        case Kind::Text: return *text();
        // Booleans become "1" and "0", not "true" and "false".
        case Kind::Bool: return std::get<bool>(data_) ? "1" : "0";
        case Kind::Integer: return std::to_string(std::get<std::int64_t>(data_));
        case Kind::Double: {
            char buffer[64];
            // std::to_chars without a format gives the shortest text that reads back to the same
            // double, so 0.1 gives "0.1".
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(data_));
            return ec == std::errc() ? std::string(buffer, end) : fallback;
        }
        default: return fallback;
    }
}

// A missing key or a non-dictionary returns a reference to one static null, so lookups can chain
// as v["a"]["b"] without copying or throwing.
const Value& Value::operator[](const std::string& key) const {
    static const Value kNull;
    const auto* d = dictionary();
    if (!d) return kNull;
    auto it = d->find(key);
    return it == d->end() ? kNull : it->second;
}

bool Value::contains(const std::string& key) const {
    const auto* d = dictionary();
    return d && d->count(key) > 0;
}

bool Value::set(const std::string& key, Value value) {
    // Only a null is promoted; an existing empty array stays an array and the call returns false.
    if (isNull()) data_ = Dictionary();
    auto* d = dictionary();
    if (!d) return false;
    (*d)[key] = std::move(value);
    return true;
}

bool Value::append(Value value) {
    if (isNull()) data_ = Array();
    auto* a = array();
    if (!a) return false;
    a->push_back(std::move(value));
    return true;
}

// Texts are not counted and give 0, like every other scalar kind.
std::size_t Value::size() const {
    if (const auto* a = array()) return a->size();
    if (const auto* d = dictionary()) return d->size();
    if (const auto* b = bytes()) return b->size();
    return 0;
}

// std::variant compares the index first, so values of different kinds are never equal, and then
// compares the held alternatives with their own ==.
bool Value::operator==(const Value& other) const { return data_ == other.data_; }

// The indent is 2 when pretty, else -1 for a single line; ensure_ascii is false, so non-ASCII text
// is written as raw UTF-8.
std::string Value::toJson(bool pretty) const {
    // Invalid UTF-8 in a text becomes U+FFFD rather than failing the whole document.
    return toJsonTree(*this).dump(pretty ? 2 : -1, ' ', false,
                                  nlohmann::json::error_handler_t::replace);
}

std::optional<Value> Value::fromJson(std::string_view json, std::string* error) {
    nlohmann::json tree;
    try {
        tree = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    // Parse errors arrive as exceptions above, so a nullopt from the tree walk can only come from
    // the depth limit, and that is the message given.
    auto value = fromJsonTree(tree, 0);
    if (!value && error) *error = "JSON nested too deeply";
    return value;
}

// For example, Value(true) archives to the four magic bytes, version 1, tag 1 for Bool and the
// byte 1, eight bytes in all.
Value::Bytes Value::archive() const {
    Writer w;
    for (char c : kMagic) w.put8(static_cast<std::uint8_t>(c));
    w.put8(kVersion);
    w.value(*this);
    return w.take();
}

std::optional<Value> Value::unarchive(const std::uint8_t* data, std::size_t size,
                                      std::string* error) {
    const auto failed = [&](const std::string& why) -> std::optional<Value> {
        if (error) *error = why;
        return std::nullopt;
    };
    // The magic and the version byte must both be present, so fewer than five bytes, or a null
    // pointer, count as no archive.
    if (!data || size < sizeof kMagic + 1 || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return failed("not an archive");
    if (data[sizeof kMagic] != kVersion) return failed("unsupported archive version");
    Reader r(data + sizeof kMagic + 1, size - sizeof kMagic - 1);
    auto value = r.value(0);
    if (!value) return failed(r.error());
    // Bytes left over after the one top-level value mark the input as damaged, so a padded or
    // concatenated file is refused rather than partly read.
    if (r.left() != 0) return failed("archive has trailing data");
    return value;
}

}  // namespace platform
