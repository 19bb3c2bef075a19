/*
 * Stores the goods-type code, deriving its display label for known codes.
 */
#include "recharge/MoneyInfoNode.h"

void MoneyInfoNode::setGoodTypesStr(std::string text) {
    if (text == "2") goodTypesDescriptStr_ = "直充";
    if (text == "1") goodTypesDescriptStr_ = "包月";
    goodTypesStr_ = std::move(text);
}
