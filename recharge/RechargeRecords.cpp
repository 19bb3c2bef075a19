#include "recharge/RechargeRecords.h"

using platform::Value;

namespace {

// The archived dictionary, or nullptr when the value holds no archive of a dictionary.
std::optional<Value> archivedDictionary(const Value& archived) {
    const auto* bytes = archived.bytes();
    if (!bytes) return std::nullopt;
    auto value = Value::unarchive(*bytes);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

std::string textOf(const Value& dictionary, const char* key) { return dictionary[key].asText(); }

}  // namespace

bool PayTypeNode::isequalData(const PayTypeNode& a, const PayTypeNode& b) {
    return a.payCodeStr_ == b.payCodeStr_ && a.payNameStr_ == b.payNameStr_ &&
           a.payDescriptText_ == b.payDescriptText_ && a.payKindStr_ == b.payKindStr_;
}

Value::Bytes PayTypeNode::archive() const {
    Value value{Value::Dictionary{{"payCodeStr", payCodeStr_},
                                  {"payNameStr", payNameStr_},
                                  {"payIconImageName", payIconImageName_},
                                  {"payDescriptText", payDescriptText_},
                                  {"payKindStr", payKindStr_}}};
    return value.archive();
}

std::optional<PayTypeNode> PayTypeNode::unarchive(const Value& archived) {
    auto value = archivedDictionary(archived);
    if (!value) return std::nullopt;
    PayTypeNode node;
    node.payCodeStr_ = textOf(*value, "payCodeStr");
    node.payNameStr_ = textOf(*value, "payNameStr");
    node.payIconImageName_ = textOf(*value, "payIconImageName");
    node.payDescriptText_ = textOf(*value, "payDescriptText");
    node.payKindStr_ = textOf(*value, "payKindStr");
    return node;
}

bool RechargeListNode::isequalData(const RechargeListNode& a, const RechargeListNode& b) {
    return a.moneyStr_ == b.moneyStr_ && a.leftIconText_ == b.leftIconText_ &&
           a.rechargeFlagStr_ == b.rechargeFlagStr_ && a.moneyNameStr_ == b.moneyNameStr_ &&
           a.apple_rechargeID_ == b.apple_rechargeID_;
}

Value::Bytes RechargeListNode::archive() const {
    Value value{Value::Dictionary{{"moneyStr", moneyStr_},
                                  {"leftIconText", leftIconText_},
                                  {"descriptText", descriptText_},
                                  {"goodIDStr", goodIDStr_},
                                  {"rechargeFlagStr", rechargeFlagStr_},
                                  {"apple_rechargeID", apple_rechargeID_},
                                  {"moneyNameStr", moneyNameStr_}}};
    return value.archive();
}

std::optional<RechargeListNode> RechargeListNode::unarchive(const Value& archived) {
    auto value = archivedDictionary(archived);
    if (!value) return std::nullopt;
    RechargeListNode node;
    node.moneyStr_ = textOf(*value, "moneyStr");
    node.leftIconText_ = textOf(*value, "leftIconText");
    node.descriptText_ = textOf(*value, "descriptText");
    node.goodIDStr_ = textOf(*value, "goodIDStr");
    node.rechargeFlagStr_ = textOf(*value, "rechargeFlagStr");
    node.apple_rechargeID_ = textOf(*value, "apple_rechargeID");
    node.moneyNameStr_ = textOf(*value, "moneyNameStr");
    return node;
}

Value::Bytes RechargeListSectionNode::archive() const {
    Value value{Value::Dictionary{{"cellArray", cellArray_}, {"title", title_}}};
    return value.archive();
}

std::optional<RechargeListSectionNode> RechargeListSectionNode::unarchive(const Value& archived) {
    auto value = archivedDictionary(archived);
    if (!value) return std::nullopt;
    RechargeListSectionNode node;
    if (const auto* cells = (*value)["cellArray"].array()) node.cellArray_ = *cells;
    node.title_ = textOf(*value, "title");
    return node;
}
