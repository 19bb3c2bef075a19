#pragma once
// The recharge records the settings keep as keyed archives: a pay type, one goods entry and a
// section of goods. Each record archives as a dictionary of its texts (platform::Value).
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The text members of a record with their archive keys, in archive order.
template <typename Node, typename Text = std::string>
using TextFields = std::vector<std::pair<const char*, Text Node::*>>;

class PayTypeNode {
public:
    void setPayNameStr(std::string text) { payNameStr_ = std::move(text); }
    void setPayCodeStr(std::string text) { payCodeStr_ = std::move(text); }
    void setPayDescriptText(std::string text) { payDescriptText_ = std::move(text); }
    void setPayKindStr(std::string text) { payKindStr_ = std::move(text); }
    void setPayIconImageName(std::string text) { payIconImageName_ = std::move(text); }
    const std::string& payNameStr() const { return payNameStr_; }
    const std::string& payCodeStr() const { return payCodeStr_; }
    const std::string& payDescriptText() const { return payDescriptText_; }
    const std::string& payKindStr() const { return payKindStr_; }
    const std::string& payIconImageName() const { return payIconImageName_; }

    // Equal code, name, description and kind; the icon is not compared.
    static bool isequalData(const PayTypeNode& a, const PayTypeNode& b);

    platform::Value::Bytes archive() const;
    // nullopt for bytes that are no archive of a pay type.
    static std::optional<PayTypeNode> unarchive(const platform::Value& archived);

private:
    static const TextFields<PayTypeNode>& archiveFields();

    std::string payCodeStr_, payNameStr_, payIconImageName_, payDescriptText_, payKindStr_;
};

class RechargeListNode {
public:
    // A field may be without a value (std::nullopt): its archive then has no key for it, and
    // the getter gives the empty text. A new record has every field set to the empty text.
    using OptionalText = std::optional<std::string>;

    void setMoneyStr(OptionalText text) { moneyStr_ = std::move(text); }
    void setLeftIconText(OptionalText text) { leftIconText_ = std::move(text); }
    void setDescriptText(OptionalText text) { descriptText_ = std::move(text); }
    void setGoodIDStr(OptionalText text) { goodIDStr_ = std::move(text); }
    void setRechargeFlagStr(OptionalText text) { rechargeFlagStr_ = std::move(text); }
    void setApple_rechargeID(OptionalText text) { apple_rechargeID_ = std::move(text); }
    void setMoneyNameStr(OptionalText text) { moneyNameStr_ = std::move(text); }
    const std::string& moneyStr() const { return textOf(moneyStr_); }
    const std::string& leftIconText() const { return textOf(leftIconText_); }
    const std::string& descriptText() const { return textOf(descriptText_); }
    const std::string& goodIDStr() const { return textOf(goodIDStr_); }
    const std::string& rechargeFlagStr() const { return textOf(rechargeFlagStr_); }
    const std::string& apple_rechargeID() const { return textOf(apple_rechargeID_); }
    const std::string& moneyNameStr() const { return textOf(moneyNameStr_); }

    // Equal money, left icon text, recharge flag, money name and store product id; the
    // description and the goods id are not compared.
    static bool isequalData(const RechargeListNode& a, const RechargeListNode& b);

    platform::Value::Bytes archive() const;
    static std::optional<RechargeListNode> unarchive(const platform::Value& archived);

private:
    static const TextFields<RechargeListNode, OptionalText>& archiveFields();
    static const std::string& textOf(const OptionalText& text);

    OptionalText moneyStr_{""}, leftIconText_{""}, descriptText_{""}, goodIDStr_{""}, rechargeFlagStr_{""},
        apple_rechargeID_{""}, moneyNameStr_{""};
};

class RechargeListSectionNode {
public:
    // The shell appends archived goods records.
    void addRechargeCellInfo(platform::Value cell) { cellArray_.push_back(std::move(cell)); }
    const platform::Value::Array& getAllCell() const { return cellArray_; }
    // Nothing sets the title but a reader keeps what an archive held, empty included.
    void setSectionTitle(std::string title) { sectionTitle_ = std::move(title); }
    const std::string& sectionTitle() const { return sectionTitle_; }

    platform::Value::Bytes archive() const;
    static std::optional<RechargeListSectionNode> unarchive(const platform::Value& archived);

private:
    platform::Value::Array cellArray_;
    std::string sectionTitle_;
};
