#include "recharge/RechargeRecords.h"

#include <utility>

using platform::Value;

namespace {

// The archived dictionary, or nullopt when the value holds no archive of a dictionary.
std::optional<Value> archivedDictionary(const Value& archived) {
    const auto* bytes = archived.bytes();
    if (!bytes) return std::nullopt;
    auto value = Value::unarchive(*bytes);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

// Both records archive as a dictionary of their text fields under the archive keys.
template <typename Node>
Value::Bytes archiveTexts(const Node& node, const TextFields<Node>& fields) {
    Value::Dictionary dictionary;
    for (const auto& [key, member] : fields) dictionary.emplace(key, node.*member);
    return Value(std::move(dictionary)).archive();
}

template <typename Node>
std::optional<Node> unarchiveTexts(const Value& archived, const TextFields<Node>& fields) {
    auto value = archivedDictionary(archived);
    if (!value) return std::nullopt;
    Node node;
    for (const auto& [key, member] : fields) node.*member = (*value)[key].asText();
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

const TextFields<RechargeListNode>& RechargeListNode::archiveFields() {
    static const TextFields<RechargeListNode> fields{{"moneyStr", &RechargeListNode::moneyStr_},
            {"leftIconText", &RechargeListNode::leftIconText_},
            {"descriptText", &RechargeListNode::descriptText_},
            {"goodIDStr", &RechargeListNode::goodIDStr_},
            {"rechargeFlagStr", &RechargeListNode::rechargeFlagStr_},
            {"apple_rechargeID", &RechargeListNode::apple_rechargeID_},
            {"moneyNameStr", &RechargeListNode::moneyNameStr_}};
    return fields;
}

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
    Value value{Value::Dictionary{{"cellArray", cellArray_}, {"sectionTitle", sectionTitle_}}};
    return value.archive();
}

std::optional<RechargeListSectionNode> RechargeListSectionNode::unarchive(const Value& archived) {
    auto value = archivedDictionary(archived);
    if (!value) return std::nullopt;
    RechargeListSectionNode node;
    if (const auto* cells = (*value)["cellArray"].array()) node.cellArray_ = *cells;
    node.sectionTitle_ = (*value)["sectionTitle"].asText();
    return node;
}
