#include "recharge/InAppRageIAPHelper.h"

#include "Common/DB_UnComfirmIAPOrderForm.h"
#include "LogicLayer/source/ServerAnswerResult.h"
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

// A receipt that did not go through waits again, behind every other waiting one: the timer
// sends the first in line, so one the server keeps refusing (or never answers for) would
// otherwise be sent at every tick and hold back the others, paid for too, for good.
void InAppRageIAPHelper::waitBehindTheOthers(std::int64_t recordID, const std::string& why) {
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    const std::string receipt = "receipt " + std::to_string(recordID) + " " + why;
    if (const auto moved = store.sendToBackOfLine(recordID)) {
        platform::Logger::shared().info("iap", receipt + "; it waits behind the others as receipt " +
                                                   std::to_string(*moved));
    } else if (store.updateRecharge_resultWithRecordID(recordID, DB_UnComfirmIAPOrderForm::kWaiting)) {
        platform::Logger::shared().warning("iap", receipt + "; it waits again in its old place");
    } else {
        platform::Logger::shared().info("iap", receipt + "; it is no longer kept");
    }
}

void InAppRageIAPHelper::uploadAnswered(std::int64_t recordID, const platform::Value& reply) {
    auto keepAlive = shared_from_this();
    const bool accepted = server_answer::accepted(reply);
    // The answer is for the row this upload sent; its echo is only checked.
    const platform::Value& echo = reply["transacton_id"];
    const std::string echoed = echo.isText() || echo.isInteger() ? echo.asText() : std::string();
    if (echoed != std::to_string(recordID)) {
        platform::Logger::shared().warning("iap", "receipt answer echoes " + (echoed.empty() ? "nothing" : echoed) +
                                                      " for record " + std::to_string(recordID));
    }
    if (accepted) {
        platform::Logger::shared().info("iap", "receipt " + std::to_string(recordID) + " accepted");
        DB_UnComfirmIAPOrderForm::shareInstance().deleteReceipWithID(recordID);
    } else {
        waitBehindTheOthers(recordID, "refused");
    }
    endUpload(recordID);
    platform::NotificationCenter::defaultCenter().post(accepted ? kSucceedRecharge : kFailedRecharge);
}

void InAppRageIAPHelper::uploadFailed(std::int64_t recordID) {
    auto keepAlive = shared_from_this();
    waitBehindTheOthers(recordID, "got no answer");
    endUpload(recordID);
    platform::NotificationCenter::defaultCenter().post(kFailedRecharge);
}
