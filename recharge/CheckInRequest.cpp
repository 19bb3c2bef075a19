/*
 * Builds the check-in business text from settings and the user's credentials, and wraps it in the
 * request dictionary under biz_str. bizText runs first, and its output is requestInfo's input.
 */
#include "recharge/CheckInRequest.h"

#include "LogicLayer/source/BizJsonWriter.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/SettingKeys.h"

namespace check_in {

std::string bizText(const std::string& userId, const std::string& password) {
    // Missing settings become empty values.
    auto setting = [](const char* key) { return CommonFunc::GetLocalDataString(key).value_or(""); };
    return BizJsonWriter{{"brandid", setting(setting_key::kBrandid)},
                         {"uid", userId},
                         {"pwd", NetPhoneServerController::md5_encryString(password)},
                         {"sign_mode", "normal"},
                         {"v", setting(setting_key::kVersion)},
                         {"pv", setting(setting_key::kPhoneType)}}
        .text();
}

platform::Value requestInfo(const std::string& bizText) {
    return platform::Value{platform::Value::Dictionary{
        {"bid", "appserver"}, {"fid", "checkin"}, {"ver", "1.0"}, {"biz_str", bizText}}};
}

}  // namespace check_in
