/*
 * Resets the process-wide shared objects the client keeps between application runs, one after
 * another: device info, account country, the message and contact databases, analytics and
 * messaging kits, screens and tabs, the call wrapper, the purchase chain and store queue, the
 * softphone controller, and the detection and bug-report controllers and counters. A test calls it
 * before starting the client afresh, so nothing from an earlier run carries over.
 */
#include "tests/support/app/AppProcessState.h"

#include "Common/ContactDataCollection.h"
#include "Common/DB_SystemMessage.h"
#include "Common/DB_UnComfirmIAPOrderForm.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "Net/BugReportController.h"
#include "Net/MutilPointDetectController.h"
#include "app/AppScreens.h"
#include "app/DetectionAlerts.h"
#include "dial/call/CallWrapper.h"
#include "more/MoreViewController.h"
#include "platform/device/DeviceInfo.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/kits/messaging/MessagingAppKit.h"
#include "platform/kits/storekit/StoreKit.h"
#include "recharge/InAppRageIAPHelper.h"
#include "recharge/RechargeMoneyListViewController.h"
#include "recharge/RechargePurchase.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

namespace netphone::test {

void forgetAppProcessState() {
    platform::DeviceInfo::resetShared();
    PublicFunc::resetAccountCountry();
    DB_SystemMessage::resetInstance();
    DB_CallContacts::resetInstance();
    platform::AnalyticsKit::reset();
    platform::MessagingAppKit::resetShared();
    AppScreens::reset();
    MoreViewController::resetShare();
    // The call wrapper is cleared by setting its shared pointer to null instead of through a reset
    // call.
    CallWrapper::setShared(nullptr);
    ContactDataCollection::resetShare();
    // The purchase side: its handler, the store's queue as this process saw it, the tab.
    RechargePurchase::resetShared();
    InAppRageIAPHelper::resetSharedHelper();
    platform::storekit::PaymentQueue::defaultQueue().reset();
    RechargeMoneyListViewController::resetShareInstance();
    DB_UnComfirmIAPOrderForm::resetSharedInstance();
    SoftPhoneController::share().reset();
    MutilPointDetectController::resetForTesting();
    BugReportController::resetForTesting();
    DetectionAlerts::resetCounters();
}

}  // namespace netphone::test
