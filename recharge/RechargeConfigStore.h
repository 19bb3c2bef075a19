#pragma once
// The pay types and the goods list as the default configuration and the goods-list answers
// bring them: built into records, compared with what the settings hold (whether the recharge
// screen must reload) and stored as arrays of keyed archives.
#include "recharge/RechargeRecords.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recharge_config {

inline constexpr char kPayTypeConfigeInfo[] = "pay_type_confige_info";
inline constexpr char kRechargeConfigeInfo[] = "recharge_confige_info";

// The icon image of a pay kind ("701" -> "yd.png", ...); empty for kinds without one.
std::string payIconForKind(const std::string& kind);
// One entry of "paytypes" (desc, paytype, paykind).
PayTypeNode payTypeNodeFromEntry(const platform::Value& entry);
// Stores the pay types (an empty list when absent) and returns the new reload flag.
bool savePayTypes(const platform::Value& paytypes, bool reloadFlag);
std::vector<PayTypeNode> storedPayTypes();

// A price in hundredths as the screen shows it: 990 -> "9.9", 1000 -> "10", 1 -> "0.01".
std::string moneyText(std::int64_t hundredths);
// One entry of "goods_list" (price, goods_id, goods_type, des, name, apple_id).
RechargeListNode rechargeNodeFromEntry(const platform::Value& entry);
// Stores the goods list as two sections (the first entry, then the others) and returns the
// new reload flag; nullopt (nothing stored, flag unchanged) when the list is empty or absent.
std::optional<bool> saveGoodsList(const platform::Value& goodsList, bool reloadFlag);
std::vector<RechargeListSectionNode> storedGoodsSections();

}  // namespace recharge_config
