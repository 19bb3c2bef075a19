#pragma once
// The goods entry and pay type the user has chosen, carried from the recharge tab to the
// pay-type screen and on to the payment screens. Never archived.
#include <string>

class MoneyInfoNode {
public:
    void setPaytypeStr(std::string text) { paytypeStr_ = std::move(text); }
    void setPayCodeStr(std::string text) { payCodeStr_ = std::move(text); }
    void setMoneyStr(std::string text) { moneyStr_ = std::move(text); }
    // "2" also sets the type's label to "直充", "1" to "包月"; any other value leaves it.
    void setGoodTypesStr(std::string text);
    void setGoodIDStr(std::string text) { goodIDStr_ = std::move(text); }
    void setGoodTypesDescriptStr(std::string text) { goodTypesDescriptStr_ = std::move(text); }
    void setPayKindStr(std::string text) { payKindStr_ = std::move(text); }
    void setMoneyDescriptStr(std::string text) { moneyDescriptStr_ = std::move(text); }
    void setMoneyBuyNumber(std::string text) { moneyBuyNumber_ = std::move(text); }
    void setMoneyNameStr(std::string text) { moneyNameStr_ = std::move(text); }

    const std::string& paytypeStr() const { return paytypeStr_; }
    const std::string& payCodeStr() const { return payCodeStr_; }
    const std::string& moneyStr() const { return moneyStr_; }
    const std::string& goodTypesStr() const { return goodTypesStr_; }
    const std::string& goodIDStr() const { return goodIDStr_; }
    const std::string& goodTypesDescriptStr() const { return goodTypesDescriptStr_; }
    const std::string& payKindStr() const { return payKindStr_; }
    const std::string& moneyDescriptStr() const { return moneyDescriptStr_; }
    const std::string& moneyBuyNumber() const { return moneyBuyNumber_; }
    const std::string& moneyNameStr() const { return moneyNameStr_; }

private:
    std::string paytypeStr_, payCodeStr_, moneyStr_, goodTypesStr_, goodIDStr_, goodTypesDescriptStr_, payKindStr_,
        moneyDescriptStr_, moneyBuyNumber_, moneyNameStr_;
};
