/*
 * Turns the recharge records into archived platform::Value dictionaries and back. Each node type
 * lists its text members with their archive keys in a static TextFields table. The shared
 * templates walk that table through member pointers, and overloads of putText and readText pick
 * plain or optional handling by the member's type. Unarchiving gives nullopt unless the bytes hold
 * an archived dictionary.
 */
#include "recharge/RechargeRecords.h"

#include <utility>

using platform::Value;

namespace {

// The archived dictionary, or nullopt when the value holds no archive of a dictionary.
std::optional<Value> archivedDictionary(const Value& archived) {
    // A value without bytes and an archive that decodes to something other than a dictionary both
    // give nullopt.
    const auto* bytes = archived.bytes();
    if (!bytes) return std::nullopt;
    auto value = Value::unarchive(*bytes);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

void putText(Value::Dictionary& dictionary, const char* key, const std::string& text) {
    // emplace keeps the first value if a key repeats; each field table here uses distinct keys.
    dictionary.emplace(key, text);
}
// A field without a value leaves its key out.
void putText(Value::Dictionary& dictionary, const char* key, const std::optional<std::string>& text) {
    if (text) dictionary.emplace(key, *text);
}

void readText(const Value& dictionary, const char* key, std::string& text) { text = dictionary[key].asText(); }
void readText(const Value& dictionary, const char* key, std::optional<std::string>& text) {
    // The presence of the key decides, not its text. A stored empty string comes back as an empty
    // value and an absent key as nullopt, so an archive keeps that difference.
    if (dictionary.contains(key)) text = dictionary[key].asText();
    else text.reset();
}

// Both records archive as a dictionary of their text fields under the archive keys.
template <typename Node, typename Text>
Value::Bytes archiveTexts(const Node& node, const TextFields<Node, Text>& fields) {
    Value::Dictionary dictionary;
    // node.*member reads the field named in the table, and the field's type picks the putText
    // overload.
    for (const auto& [key, member] : fields) putText(dictionary, key, node.*member);
    return Value(std::move(dictionary)).archive();
}

template <typename Node, typename Text>
std::optional<Node> unarchiveTexts(const Value& archived, const TextFields<Node, Text>& fields) {
    auto value = archivedDictionary(archived);
    if (!value) return std::nullopt;
    // Starts from a default node, then overwrites every listed field; plain fields take asText of
    // the entry, and optional fields without a key are reset.
    Node node;
    for (const auto& [key, member] : fields) readText(*value, key, node.*member);
    return node;
}

}  // namespace

const TextFields<PayTypeNode>& PayTypeNode::archiveFields() {
    static const TextFields<PayTypeNode> fields{{"payCodeStr", &PayTypeNode::payCodeStr_},
            {"payNameStr", &PayTypeNode::payNameStr_},
            {"payIconImageName", &PayTypeNode::payIconImageName_},
            {"payDescriptText", &PayTypeNode::payDescriptText_},
            {"payKindStr", &PayTypeNode::payKindStr_}};
    return fields;
}

bool PayTypeNode::isequalData(const PayTypeNode& a, const PayTypeNode& b) {
    return a.payCodeStr_ == b.payCodeStr_ && a.payNameStr_ == b.payNameStr_ &&
           a.payDescriptText_ == b.payDescriptText_ && a.payKindStr_ == b.payKindStr_;
}

Value::Bytes PayTypeNode::archive() const { return archiveTexts(*this, archiveFields()); }

std::optional<PayTypeNode> PayTypeNode::unarchive(const Value& archived) {
    return unarchiveTexts<PayTypeNode>(archived, archiveFields());
}

const std::string& RechargeListNode::textOf(const OptionalText& text) {
    // A static empty string gives the getters a reference that stays valid when a field has no
    // value.
    static const std::string kNoText;
    return text ? *text : kNoText;
}

const TextFields<RechargeListNode, RechargeListNode::OptionalText>& RechargeListNode::archiveFields() {
    static const TextFields<RechargeListNode, OptionalText> fields{{"moneyStr", &RechargeListNode::moneyStr_},
            {"leftIconText", &RechargeListNode::leftIconText_},
            {"descriptText", &RechargeListNode::descriptText_},
            {"goodIDStr", &RechargeListNode::goodIDStr_},
            {"rechargeFlagStr", &RechargeListNode::rechargeFlagStr_},
            {"apple_rechargeID", &RechargeListNode::apple_rechargeID_},
            {"moneyNameStr", &RechargeListNode::moneyNameStr_}};
    return fields;
}

// A field without a value equals only another without one: an entry that again lacks a key
// is no change, but a key gone or newly sent is.
bool RechargeListNode::isequalData(const RechargeListNode& a, const RechargeListNode& b) {
    return a.moneyStr_ == b.moneyStr_ && a.leftIconText_ == b.leftIconText_ &&
           a.rechargeFlagStr_ == b.rechargeFlagStr_ && a.moneyNameStr_ == b.moneyNameStr_ &&
           a.apple_rechargeID_ == b.apple_rechargeID_;
}

Value::Bytes RechargeListNode::archive() const { return archiveTexts(*this, archiveFields()); }

std::optional<RechargeListNode> RechargeListNode::unarchive(const Value& archived) {
    return unarchiveTexts<RechargeListNode>(archived, archiveFields());
}

Value::Bytes RechargeListSectionNode::archive() const {
    // The cells go into the archive as the Value array they are held in.
    Value value{Value::Dictionary{{"cellArray", cellArray_}, {"sectionTitle", sectionTitle_}}};
    return value.archive();
}

std::optional<RechargeListSectionNode> RechargeListSectionNode::unarchive(const Value& archived) {
    auto value = archivedDictionary(archived);
    if (!value) return std::nullopt;
    RechargeListSectionNode node;
    // A missing cellArray entry, or one that is not an array, leaves the list empty instead of
    // failing the read.
    if (const auto* cells = (*value)["cellArray"].array()) node.cellArray_ = *cells;
    node.sectionTitle_ = (*value)["sectionTitle"].asText();
    return node;
}
