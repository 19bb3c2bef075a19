#pragma once
// The application delegate's talk with the operator's API server outside the screens: the
// default, service and template configurations and the goods list (stored as settings and
// archived lists, with the same-flag that lets the server answer "unchanged"), the activation
// tasks (installation report, system messages), the caller-number display reconciliation and
// the service-configuration retries after a login.
//
// Every request client is replaced and sent on the main loop, so activation work started on
// other threads never races a client being replaced; an answer of a replaced client is
// abandoned with it.
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class NetPhoneServerController;

class ServerConfigure : public NetPhoneServerControllerDelegate {
public:
    // What the answers ask of the rest of the shell (all on the main loop).
    struct Host {
        std::function<void()> reloadRechargeView;    // the recharge tab's reloadViewData
        std::function<void(int tag)> displayView;    // 22223: the dial pad's free-trial banner
        std::function<void()> displayUpdateView;     // the new-version prompt
        std::function<bool()> isNeedReloadRechargeData;
        std::function<void(bool)> setIsNeedReloadRechargeData;
        std::function<bool()> bShowUpdateView;
        std::function<void(bool)> setBUploadMacFlag;  // the activation upload has settled
    };

    explicit ServerConfigure(Host host);
    ~ServerConfigure() override;
    ServerConfigure(const ServerConfigure&) = delete;
    ServerConfigure& operator=(const ServerConfigure&) = delete;

    // Requests 28, 29, 30 and 33 (any thread).
    void getDefaultConfige();
    void getDynamicConfigure();
    void getTempletConfigure();
    void getRecharegeListData();
    // The activation work (any thread): configurations, installation report, system messages.
    void initActiveSetting();
    void passInstallNum();
    void getSysMessage();
    void dealWithAutoBackup();
    // Activation upload, request 31 (any thread): the device's hardware address. Nothing in
    // the client starts it; the registration screen never waits for it.
    void uploadMacAddress();
    // Caller-number display request 14: 0 search, 1 open, 2 stop.
    void setDisplayPhoneServer(int operation);
    static std::string getOperateString(int operation);
    int displayPhoneOperate() const { return displayPhoneOperate_; }

    // Store an answer (main loop).
    void saveServiceDefaultConfig(const platform::Value& reply);
    void saveServiceDynamicConfigure(const platform::Value& reply);
    void saveServiceTempletConfigure(const platform::Value& reply);
    void saveRechargeListData(const platform::Value& reply);

    // Service-configuration retries (main loop): a one-shot 6-second timer that sends request
    // 29 while the counter is below the limit.
    void setNeedCountRequest(int limit) { needCountRequest_ = limit; }
    void setICountRequest(int count) { iCountRequest_ = count; }
    int NeedCountRequest() const { return needCountRequest_; }
    int iCountRequest() const { return iCountRequest_; }
    void requestOutTimer();
    void dismissRequestServerConfig();

    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

private:
    using Client = std::unique_ptr<NetPhoneServerController>;
    // Replaces the client and sends, on the main loop.
    void sendOnMain(Client ServerConfigure::*member, int httpKind, int type, platform::Value info);
    void handleConfigAnswer(const platform::Value& reply, const char* flagKey,
                            void (ServerConfigure::*save)(const platform::Value&));
    void storeFreeTrialOffer(const platform::Value& award);
    void saveActivationAnswer(const platform::Value& reply);
    // Whether the bounds refused the member at that path of the answer being stored.
    bool refused(std::string_view path) const;
    // Whether the list at that path lost an entry to the bounds, or was refused whole.
    bool listCut(std::string_view path) const;
    void activationUploadSettled();

    Host host_;
    std::shared_ptr<ServerConfigure*> alive_;  // cleared at destruction: posted sends then do nothing
    Client defaultConfigServer_, serviceConfigServerController_, templateConfigServerController_,
        rechargeListConfigServer_, displayPhoneServerController_, getSysMessageServerController_,
        updataInstallNumServerController_, uploadMacAddressServerController_;
    int displayPhoneOperate_ = 3;
    int iCountRequest_ = 0;
    int needCountRequest_ = 0;
    platform::TimerHandle dynamicRequestTimer_;
    // What the bounds refused of the answer being stored: such a member is kept as stored,
    // where a member the answer leaves out may clear what is stored; and the answer's flag is
    // not kept.
    std::vector<std::string> refusedInAnswer_;
};
