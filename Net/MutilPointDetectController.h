#pragma once
// Checks at each activation that the API server answers (the default-configuration request)
// and, when it does not, looks for a way through: once per process the second server address,
// then a walk over the access points in the order their pings ended, and last a check whether
// the network itself works by pinging a list of hosts. Progress and results go to the delegate.
//
// Probes, their answers, the walk and every delegate call run on the main loop; each ping runs
// on a thread of its own and hands its report to the main loop.
//
// Settings: kServerAddress, kSubServerAddress, kMutilPointTestAddress (access-point hosts),
// kAddreddToPingIpDic (access-point host -> API server address), kPingNetWebAddress.
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "Net/AddressPingHelper.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MutilPointDetectControllerDelegate;
class NetPhoneServerController;

class MutilPointDetectController : public AddressPingHelperDelegate, public NetPhoneServerControllerDelegate {
public:
    static constexpr const char* kSubServerAddress = "kSubServerAddress";
    static constexpr const char* kMutilPointTestAddress = "kMutilPointTestAddress";
    static constexpr const char* kAddreddToPingIpDic = "kAddreddToPingIpDic";
    static constexpr const char* kPingNetWebAddress = "kPingNetWebAddress";

    // The single detector, created on first use; from then on every activation probes.
    static MutilPointDetectController& instance();
    // Tests: ends the detector (its pings and probe) and forgets the once-per-process fallback.
    static void resetForTesting();

    ~MutilPointDetectController() override;

    void setDelegate(MutilPointDetectControllerDelegate* delegate);  // not owned; main loop
    bool isDetectNetWebFlag() const { return isDetectNetWebFlag_.load(); }
    void setIsDetectNetWebFlag(bool flag) { isDetectNetWebFlag_.store(flag); }
    int netWorkDetectFailNumber() const { return netWorkDetectFailNumber_; }
    int netWorlDetectSuccessNumber() const { return netWorlDetectSuccessNumber_; }
    std::vector<std::string> sortedAddressArray() const { return sortedAddressArray_; }
    bool isAlreadySort() const { return isAlreadySort_; }
    int currentMutilPointIndex() const { return currentMutilPointIndex_; }

    // Main loop.
    void appActivedAction();
    void testHttpServerAction();
    void startMultilPointDetect();
    void startNetWorkDetect();
    void doThingWithDicData(const platform::Value& reply);

    // A ping's thread; its report is handed to the main loop.
    void pingEnd(const std::string& host, int currentPingtype, bool success) override;
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

private:
    MutilPointDetectController();
    void startPingControllerWithInfo(const std::string& hostAddress, const std::string& netType);
    void pingEnded(const std::string& host, int type, bool success);  // main loop
    void walkFailed(int index);
    std::string accessPointServer(const std::string& accessPoint) const;

    MutilPointDetectControllerDelegate* delegate_ = nullptr;
    std::atomic<bool> isDetectNetWebFlag_{false};
    int netWorkDetectFailNumber_ = 0;
    int netWorlDetectSuccessNumber_ = 0;
    std::vector<std::string> sortedAddressArray_;
    bool isAlreadySort_ = false;
    int currentMutilPointIndex_ = -1;
    std::unique_ptr<NetPhoneServerController> requestClient_;
    platform::ScopedObserver activeObserver_;
    std::shared_ptr<MutilPointDetectController*> alive_;  // cleared at destruction

    std::mutex pingMutex_;
    std::map<std::string, std::shared_ptr<AddressPingHelper>> mutilDataDic_;  // finished pings by host
    std::vector<std::shared_ptr<AddressPingHelper>> runningPings_;
    std::vector<std::thread> pingThreads_;
};
