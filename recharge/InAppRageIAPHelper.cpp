#include "recharge/InAppRageIAPHelper.h"

#include "Common/DB_UnComfirmIAPOrderForm.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

std::shared_ptr<InAppRageIAPHelper>& inAppRageIAPHelperSingle() {
    static std::shared_ptr<InAppRageIAPHelper> helper;
    return helper;
}

}  // namespace

std::shared_ptr<InAppRageIAPHelper> InAppRageIAPHelper::sharedHelper() {
    if (!inAppRageIAPHelperSingle()) {
        inAppRageIAPHelperSingle() = std::make_shared<InAppRageIAPHelper>();
        inAppRageIAPHelperSingle()->start();
    }
    return inAppRageIAPHelperSingle();
}

void InAppRageIAPHelper::resetSharedHelper() { inAppRageIAPHelperSingle().reset(); }

void InAppRageIAPHelper::uploadAnswered(std::int64_t recordID, const platform::Value& reply) {
    auto keepAlive = shared_from_this();
    const platform::Value& result = reply["result"];
    const bool accepted = result.isInteger() && result.asInt() == 0;
    // The answer is for the row this upload sent; its echo is only checked.
    const platform::Value& echo = reply["transacton_id"];
    const std::string echoed = echo.isText() || echo.isInteger() ? echo.asText() : std::string();
    if (echoed != std::to_string(recordID)) {
        platform::Logger::shared().warning("iap", "receipt answer echoes " + (echoed.empty() ? "nothing" : echoed) +
                                                      " for record " + std::to_string(recordID));
    }
    platform::Logger::shared().info("iap", "receipt " + std::to_string(recordID) + (accepted ? " accepted" : " refused"));
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    if (accepted) {
        store.deleteReceipWithID(recordID);
    } else {
        store.updateRecharge_resultWithRecordID(recordID, DB_UnComfirmIAPOrderForm::kWaiting);
    }
    endUpload(recordID);
    platform::NotificationCenter::defaultCenter().post(accepted ? kSucceedRecharge : kFailedRecharge);
}

void InAppRageIAPHelper::uploadFailed(std::int64_t recordID) {
    auto keepAlive = shared_from_this();
    // No answer: the receipt waits in line again for the timer.
    DB_UnComfirmIAPOrderForm::shareInstance().updateRecharge_resultWithRecordID(recordID,
                                                                               DB_UnComfirmIAPOrderForm::kWaiting);
    endUpload(recordID);
    platform::NotificationCenter::defaultCenter().post(kFailedRecharge);
}
