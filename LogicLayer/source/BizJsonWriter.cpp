/*
 * Turns the stored key/value pairs into one compact JSON object through nlohmann::ordered_json.
 * Each platform::Value kind is mapped recursively, so nested arrays and dictionaries keep their
 * shape and members keep their insertion order.
 */
#include "LogicLayer/source/BizJsonWriter.h"

#include <nlohmann/json.hpp>

namespace {

nlohmann::ordered_json toJson(const platform::Value& value) {
    using Kind = platform::Value::Kind;
    switch (value.kind()) {
    case Kind::Null: return nullptr;
    case Kind::Bool: return value.asBool();
    case Kind::Integer: return value.asInt();
    case Kind::Double: return value.asDouble();
    case Kind::Text: return *value.text();
    // A Bytes value is rendered as the Value's own JSON text and parsed again with exceptions
    // turned off, so malformed text does not throw here.
    case Kind::Bytes: return nlohmann::ordered_json::parse(value.toJson(), nullptr, false);
    case Kind::Array: {
        auto array = nlohmann::ordered_json::array();
        for (const auto& element : *value.array()) array.push_back(toJson(element));
        return array;
    }
    case Kind::Dictionary: {
        auto object = nlohmann::ordered_json::object();
        for (const auto& [key, element] : *value.dictionary()) object[key] = toJson(element);
        return object;
    }
    }
    // Reached only for a kind outside the listed cases, which then becomes JSON null.
    return nullptr;
}

} // namespace

BizJsonWriter::BizJsonWriter(std::initializer_list<std::pair<std::string, platform::Value>> members)
    : members_(members) {}

BizJsonWriter& BizJsonWriter::add(std::string key, platform::Value value) {
    members_.emplace_back(std::move(key), std::move(value));
    return *this;
}

std::string BizJsonWriter::text() const {
    auto object = nlohmann::ordered_json::object();
    // On ordered_json, operator[] with a key already present replaces the value in place, so a key
    // added twice keeps its first position and its last value.
    for (const auto& [key, value] : members_) object[key] = toJson(value);
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
