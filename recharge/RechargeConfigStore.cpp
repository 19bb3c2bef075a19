/*
 * Turns the service's pay-type and goods answers into archived nodes, stores them under their
 * local-data keys and reports whether the screen must reload. Each save first reads what is
 * stored, compares the new nodes with it position by position, then overwrites the store. The
 * stored readers give back the archives, skipping any that fail to unarchive.
 */
#include "recharge/RechargeConfigStore.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Logger.h"

#include <cmath>
#include <cstdlib>
#include <map>

using platform::Value;

namespace recharge_config {

namespace {

std::int64_t priceOf(const Value& price) {
    // Prices come as whole numbers or as doubles rounded to the nearest; moneyText reads both as
    // hundredths.
    if (price.isInteger()) return price.asInt();
    return static_cast<std::int64_t>(std::llround(price.asDouble()));
}

template <typename Node>
std::vector<Node> unarchiveAll(const Value& archives) {
    std::vector<Node> nodes;
    if (const auto* list = archives.array()) {
        for (const auto& archived : *list) {
            // A value that is not an array gives an empty list. Archives that fail to unarchive
            // are dropped, so later positions shift.
            if (auto node = Node::unarchive(archived)) nodes.push_back(std::move(*node));
        }
    }
    return nodes;
}

// The entry's text under the key; no value at all when the key is missing.
std::optional<std::string> textIfSent(const Value& entry, const char* key) {
    if (!entry.contains(key)) return std::nullopt;
    // Keeps absent apart from present-but-empty, so the node gets no value rather than an empty
    // text.
    return entry[key].asText();
}

// Whether the stored cell `index` of `section` is missing or differs from `node`.
bool cellDiffers(const RechargeListSectionNode* section, std::size_t index, const RechargeListNode& node) {
    // A missing section, a position past its cells or an unreadable stored cell all count as a
    // difference.
    if (!section || index >= section->getAllCell().size()) return true;
    auto stored = RechargeListNode::unarchive(section->getAllCell()[index]);
    return !stored || !RechargeListNode::isequalData(node, *stored);
}

}  // namespace

std::string payIconForKind(const std::string& kind) {
    static const std::map<std::string, std::string> icons{{"701", "yd.png"}, {"702", "lt.png"},
                                                          {"703", "dx.png"}, {"704", "zfb.png"},
                                                          {"705", "yl.png"}, {"708", "helplogo.png"}};
    auto found = icons.find(kind);
    // Unknown kinds get no icon name.
    return found == icons.end() ? std::string() : found->second;
}

PayTypeNode payTypeNodeFromEntry(const Value& entry) {
    PayTypeNode node;
    // The entry's desc serves as both the name and the description.
    node.setPayNameStr(entry["desc"].asText());
    node.setPayCodeStr(entry["paytype"].asText());
    node.setPayDescriptText(entry["desc"].asText());
    node.setPayKindStr(entry["paykind"].asText());
    node.setPayIconImageName(payIconForKind(node.payKindStr()));
    return node;
}

bool savePayTypes(const Value& paytypes, bool reloadFlag) {
    const auto stored = storedPayTypes();
    Value::Array archives;
    if (const auto* entries = paytypes.array()) {
        for (std::size_t i = 0; i < entries->size(); ++i) {
            PayTypeNode node = payTypeNodeFromEntry((*entries)[i]);
            // The flag is set by the caller's flag, by an entry past the stored count, or by any
            // entry that differs from the stored one at its position. Fewer new entries that all
            // match leave it as passed.
            reloadFlag = reloadFlag || i >= stored.size() || !PayTypeNode::isequalData(stored[i], node);
            archives.emplace_back(node.archive());
        }
    }
    // A non-array answer stores an empty list.
    CommonFunc::SetLocalDataValue(Value(std::move(archives)), kPayTypeConfigeInfo);
    return reloadFlag;
}

std::vector<PayTypeNode> storedPayTypes() {
    return unarchiveAll<PayTypeNode>(CommonFunc::GetLocalDataValue(kPayTypeConfigeInfo));
}

std::string moneyText(std::int64_t hundredths) {
    const bool negative = hundredths < 0;
    // Negating through unsigned keeps the most negative value in range. Example: 1050 gives
    // "10.5", 1000 gives "10", -5 gives "-0.05".
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(hundredths) : hundredths;
    const std::uint64_t cents = magnitude % 100;
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 100) + "." +
                       static_cast<char>('0' + cents / 10) + static_cast<char>('0' + cents % 10);
    // Two rounds strip at most the two decimals and then the point, never integer digits: "10.00"
    // becomes "10.0", then "10".
    for (int round = 0; round < 2; ++round) {
        if (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

RechargeListNode rechargeNodeFromEntry(const Value& entry) {
    RechargeListNode node;
    const std::string money = moneyText(priceOf(entry["price"]));
    node.setMoneyStr(money);
    node.setLeftIconText(money);
    node.setGoodIDStr(std::to_string(entry["goods_id"].asInt()));
    node.setRechargeFlagStr(textIfSent(entry, "goods_type"));
    node.setDescriptText(textIfSent(entry, "des"));
    node.setMoneyNameStr(textIfSent(entry, "name"));
    node.setApple_rechargeID(textIfSent(entry, "apple_id"));
    return node;
}

std::optional<bool> saveGoodsList(const Value& goodsList, bool reloadFlag) {
    const auto* entries = goodsList.array();
    // An absent or empty list saves nothing and returns no value, so the caller can tell it apart
    // from "no reload needed".
    if (!entries || entries->empty()) {
        platform::Logger::shared().info("recharge", "goods list answer without goods; the stored list is kept");
        return std::nullopt;
    }
    const auto stored = storedGoodsSections();
    const RechargeListSectionNode* storedFeatured = stored.empty() ? nullptr : &stored[0];
    const RechargeListSectionNode* storedOthers = stored.size() < 2 ? nullptr : &stored[1];

    RechargeListSectionNode featured;
    // The first goods entry forms the featured section and the rest form the second. Example:
    // three entries give featured [e0] and others [e1, e2], with e2 compared against stored others
    // cell 1.
    RechargeListNode first = rechargeNodeFromEntry(entries->front());
    reloadFlag = reloadFlag || cellDiffers(storedFeatured, 0, first);
    featured.addRechargeCellInfo(Value(first.archive()));

    RechargeListSectionNode others;
    for (std::size_t j = 1; j < entries->size(); ++j) {
        RechargeListNode node = rechargeNodeFromEntry((*entries)[j]);
        reloadFlag = reloadFlag || cellDiffers(storedOthers, j - 1, node);
        others.addRechargeCellInfo(Value(node.archive()));
    }
    // Always two sections, the second possibly empty.
    CommonFunc::SetLocalDataValue(Value(Value::Array{Value(featured.archive()), Value(others.archive())}),
                                  kRechargeConfigeInfo);
    return reloadFlag;
}

std::vector<RechargeListSectionNode> storedGoodsSections() {
    return unarchiveAll<RechargeListSectionNode>(CommonFunc::GetLocalDataValue(kRechargeConfigeInfo));
}

}  // namespace recharge_config
