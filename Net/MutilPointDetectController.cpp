/*
 * Decides which API server address to use, starting at each app activation. Each probe is posted
 * to the main loop and replaces the previous request. Its answer or failure reaches
 * doThingWithDicData, which confirms the server, tries the second address once per process, starts
 * network pings, or steps through the access points in the order their pings reported. Pings run
 * on their own threads. Their reports, like every queued task, reach the main loop through a weak
 * pointer to alive_ and are dropped once the detector is destroyed.
 */
#include "Net/MutilPointDetectController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/BizJsonWriter.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/CustomSetObject.h"
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/SettingKeys.h"
#include "Net/MutilPointDetectControllerDelegate.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>

using platform::Value;

namespace {

constexpr char kMutilPointDetectTag[] = "detect";
constexpr char kDidBecomeActive[] = "UIApplicationDidBecomeActiveNotification";
// A reply with this result code counts as answered even without a defaultconfig dictionary.
constexpr int kResultUnchanged = 101;
// Ping types set on each helper and read back in pingEnded to choose the access-point or the
// network branch.
constexpr int kAccessPointPing = 1;
constexpr int kNetworkPing = 0;
constexpr int kAccessPointEchoes = 3;
constexpr int kNetworkEchoes = 1;


// Any setting that is not an array gives an empty list. The setting is reread on each call, so the
// counts compared in pingEnded follow the current settings.
std::vector<std::string> settingList(const char* key) {
    std::vector<std::string> list;
    const Value value = CommonFunc::GetLocalDataValue(key);
    if (!value.isArray()) return list;
    for (const auto& entry : *value.array()) list.push_back(entry.asText());
    return list;
}

std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unique_ptr<MutilPointDetectController>& mutilPointDetectHolder() {
    static std::unique_ptr<MutilPointDetectController> detector;
    return detector;
}
// The one-time fallback to the second server, shared by the whole process.
std::atomic<bool>& secondServerTried() {
    static std::atomic<bool> tried{false};
    return tried;
}

}  // namespace

MutilPointDetectController& MutilPointDetectController::instance() {
    std::lock_guard lock(instanceMutex());
    if (!mutilPointDetectHolder()) mutilPointDetectHolder().reset(new MutilPointDetectController());
    return *mutilPointDetectHolder();
}

// The detector is swapped out under the lock but destroyed after the lock is released, so the
// destructor's thread joins never hold instanceMutex.
void MutilPointDetectController::resetForTesting() {
    std::unique_ptr<MutilPointDetectController> old;
    {
        std::lock_guard lock(instanceMutex());
        old.swap(mutilPointDetectHolder());
    }
    old.reset();
    secondServerTried().store(false);
}

// Posted tasks hold only a weak pointer to alive_ and run only if it exists and is non-null. The
// activation observer posts its work rather than acting inside the notification.
MutilPointDetectController::MutilPointDetectController()
    : alive_(std::make_shared<MutilPointDetectController*>(this)) {
    std::weak_ptr<MutilPointDetectController*> alive = alive_;
    activeObserver_ = platform::ScopedObserver(platform::NotificationCenter::defaultCenter(), kDidBecomeActive,
                                               [alive](const std::string&, const Value&) {
                                                   platform::RunLoop::main().post([alive] {
                                                       auto self = alive.lock();
                                                       if (self && *self) (*self)->appActivedAction();
                                                   });
                                               });
}

// The pointer is cleared first so queued tasks skip. Pings are cancelled under pingMutex_, but
// their threads are joined outside it, because each ping thread's last step locks that mutex.
MutilPointDetectController::~MutilPointDetectController() {
    *alive_ = nullptr;
    activeObserver_ = platform::ScopedObserver();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(pingMutex_);
        for (auto& ping : runningPings_) ping->cancel();
        threads.swap(pingThreads_);
    }
    for (auto& thread : threads) thread.join();
    requestClient_.reset();
}

void MutilPointDetectController::setDelegate(MutilPointDetectControllerDelegate* delegate) { delegate_ = delegate; }

// --- Probe and decision -------------------------------------------------------------------------

void MutilPointDetectController::appActivedAction() {
    // A net type of 0 means no network: the delegate hears appDidCloseWeb and no probe is sent.
    if (CommonFunc::GetCurrentPhoneNetType() != 0) {
        testHttpServerAction();
    } else if (delegate_) {
        delegate_->appDidCloseWeb();
    }
}

void MutilPointDetectController::testHttpServerAction() {
    auto text = [](const char* key) { return CommonFunc::GetLocalDataText(key); };
    const std::string biz =
        BizJsonWriter{{"brandid", text(setting_key::kBrandid)}, {"uid", text(setting_key::zqid)},
                      {"pwd", text(setting_key::zqpsw)}, {"v", text(setting_key::kVersion)},
                      {"pv", text(setting_key::kPhoneType)}, {"flag", text("kDefaultSameFlag")}}
            .text();
    Value info{Value::Dictionary{}};
    customSetObject(info, "biz_str", Value(biz));
    customSetObject(info, "bid", Value("appserver"));
    customSetObject(info, "fid", Value("default_config"));
    customSetObject(info, "ver", Value("1.0"));
    // Sent from the loop, never from inside the previous probe's answer (which replacing the
    // client would destroy mid-call).
    std::weak_ptr<MutilPointDetectController*> alive = alive_;
    platform::RunLoop::main().post([alive, info = std::move(info)] {
        auto self = alive.lock();
        if (!self || !*self) return;
        MutilPointDetectController& detector = **self;
        detector.requestClient_ = std::make_unique<NetPhoneServerController>();  // the previous probe is dropped
        detector.requestClient_->setDelegate(&detector);
        detector.requestClient_->requestHttpServerType(NetPhoneHttpTypePost, NetPhoneServerTypeDefaultConfigPost, info);
        platform::Logger::shared().debug(kMutilPointDetectTag, "probe sent to the API server");
    });
}

void MutilPointDetectController::requestNetPhoneServerFinish(const Value& reply, const std::string&, int) {
    doThingWithDicData(reply);
}

// A failed request becomes a reply with no defaultconfig, so it goes through the same decision as
// an answer.
void MutilPointDetectController::requestNetPhoneServerFailed(int) {
    Value reply{Value::Dictionary{}};
    reply.set("result", "1");
    doThingWithDicData(reply);
}

void MutilPointDetectController::doThingWithDicData(const Value& reply) {
    const Value& defaults = reply["defaultconfig"];
    // A reply counts as answered when its result is kResultUnchanged or it carries a non-empty
    // defaultconfig dictionary.
    const bool answered = server_answer::resultOf(reply) == kResultUnchanged || (defaults.isDictionary() && defaults.size() > 0);
    platform::Logger::shared().info(kMutilPointDetectTag, std::string("probe ") + (answered ? "answered" : "failed"));

    // Before an access-point order exists, an answer confirms the current server. The first
    // failure in the process switches to the second server and probes again; later failures start
    // the network pings.
    if (!isAlreadySort_) {
        if (answered) {
            if (delegate_) delegate_->currentServerAddressRight();
            return;
        }
        // exchange sets the flag even when no second server is stored; that failure then ends here
        // and the next goes to the network check.
        if (!secondServerTried().exchange(true)) {
            const std::string second = CommonFunc::GetLocalDataText(kSubServerAddress);
            if (!second.empty()) {
                CommonFunc::SetLocalDataString(second, setting_key::kServerAddress);
                testHttpServerAction();
            }
            return;
        }
        // The flag keeps network pings from starting twice; only an access point's success clears
        // it.
        if (!isDetectNetWebFlag()) {
            startNetWorkDetect();
            setIsDetectNetWebFlag(true);
        }
        return;
    }

    // Once the order is known, each result belongs to the access point at currentMutilPointIndex_;
    // an index outside the list is ignored.
    const int index = currentMutilPointIndex_;
    if (index < 0 || index >= static_cast<int>(sortedAddressArray_.size())) return;
    if (answered) {
        const std::string& accessPoint = sortedAddressArray_[index];
        const std::string server = accessPointServer(accessPoint);
        CommonFunc::SetLocalDataString(server, setting_key::kServerAddress);
        CommonFunc::SetLocalDataString(server, kSubServerAddress);
        if (delegate_) delegate_->detectMutilPointSucess(index, accessPoint);
        setIsDetectNetWebFlag(false);
        return;
    }
    walkFailed(index);
}

// With three access points, a failure at index 0 reports (0, false), moves to 1, stores that
// point's server and probes it. A failure at index 2 reports (2, true) and the walk stops.
void MutilPointDetectController::walkFailed(int index) {
    if (index >= static_cast<int>(sortedAddressArray_.size()) - 1) {
        if (delegate_) delegate_->detectMutilPointFailed(index, true);
        return;
    }
    if (delegate_) delegate_->detectMutilPointFailed(index, false);
    currentMutilPointIndex_ = index + 1;
    CommonFunc::SetLocalDataString(accessPointServer(sortedAddressArray_[currentMutilPointIndex_]),
                                   setting_key::kServerAddress);
    // The probe is only posted here, so detectMutilPointStart reaches the delegate before the
    // request is sent.
    testHttpServerAction();
    if (delegate_) delegate_->detectMutilPointStart(currentMutilPointIndex_);
}

std::string MutilPointDetectController::accessPointServer(const std::string& accessPoint) const {
    return CommonFunc::GetLocalDataValue(kAddreddToPingIpDic)[accessPoint].asText();
}

// --- Pings --------------------------------------------------------------------------------------

void MutilPointDetectController::startMultilPointDetect() {
    for (const auto& host : settingList(kMutilPointTestAddress)) startPingControllerWithInfo(host, "1");
}

void MutilPointDetectController::startNetWorkDetect() {
    for (const auto& host : settingList(kPingNetWebAddress)) startPingControllerWithInfo(host, "0");
}

void MutilPointDetectController::startPingControllerWithInfo(const std::string& hostAddress, const std::string& netType) {
    // Any nonzero netType text counts as an access point.
    const bool accessPoint = std::atoi(netType.c_str()) != 0;
    auto helper = std::make_shared<AddressPingHelper>();
    helper->setDelegate(this);
    helper->setCurrentPingtype(accessPoint ? kAccessPointPing : kNetworkPing);
    // The helper is listed as running before its thread starts, so the destructor can cancel it.
    // The thread uses this, and the destructor joins it first.
    std::lock_guard lock(pingMutex_);
    runningPings_.push_back(helper);
    pingThreads_.emplace_back([this, helper, hostAddress, accessPoint] {
        helper->pingHostName(hostAddress, accessPoint ? kAccessPointEchoes : kNetworkEchoes);
        // After the ping returns, the helper moves from running to finished, keyed by host; a
        // later ping of the same host replaces the entry.
        std::lock_guard lock(pingMutex_);
        mutilDataDic_[hostAddress] = helper;
        std::erase(runningPings_, helper);
    });
}

// Runs on the ping thread; the report is copied into a main-loop task, where all decision state
// lives.
void MutilPointDetectController::pingEnd(const std::string& host, int currentPingtype, bool success) {
    std::weak_ptr<MutilPointDetectController*> alive = alive_;
    platform::RunLoop::main().post([alive, host, currentPingtype, success] {
        auto self = alive.lock();
        if (self && *self) (*self)->pingEnded(host, currentPingtype, success);
    });
}

void MutilPointDetectController::pingEnded(const std::string& host, int type, bool success) {
    platform::Logger::shared().info(kMutilPointDetectTag, "ping of " + host + (success ? " answered" : " unanswered"));
    // Reports are appended in arrival order. Once their count equals the current access-point list
    // size, the walk starts at index 0 (for three hosts, at the third report).
    if (type == kAccessPointPing) {
        sortedAddressArray_.push_back(host);
        if (sortedAddressArray_.size() != settingList(kMutilPointTestAddress).size()) return;
        currentMutilPointIndex_ = 0;
        isAlreadySort_ = true;
        CommonFunc::SetLocalDataString(accessPointServer(sortedAddressArray_.front()), setting_key::kServerAddress);
        testHttpServerAction();
        if (delegate_) delegate_->detectMutilPointStart(0);
        return;
    }
    if (success) {
        ++netWorlDetectSuccessNumber_;
    } else {
        ++netWorkDetectFailNumber_;
    }
    // After one success, every later network report repeats detectNetworkSucess. Failure is
    // reported only when all listed hosts failed: with two hosts both unanswered, the second
    // report makes the count 2.
    if (netWorlDetectSuccessNumber_ >= 1) {
        if (delegate_) delegate_->detectNetworkSucess();
    } else if (netWorkDetectFailNumber_ == static_cast<int>(settingList(kPingNetWebAddress).size())) {
        if (delegate_) delegate_->detectNetworkFailed();
    }
}
