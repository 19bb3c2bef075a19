#pragma once
// Pings one host name N times and reports the name, the caller's ping type and whether the
// last echo was answered. A pinger failure counts as an unanswered echo, so a host that cannot
// be pinged still reports (with NO) after its N echoes.
#include "Net/PingSession.h"

#include <string>

class AddressPingHelperDelegate {
public:
    virtual ~AddressPingHelperDelegate() = default;
    virtual void pingEnd(const std::string& host, int currentPingtype, bool success) = 0;
};

class AddressPingHelper : public PingSession {
public:
    AddressPingHelper() : PingSession(FailureRule::CountAsUnanswered) {}

    void setDelegate(AddressPingHelperDelegate* delegate) { delegate_ = delegate; }  // not owned
    void setCurrentPingtype(int type) { currentPingtype_ = type; }
    int currentPingtype() const { return currentPingtype_; }
    void pingHostName(const std::string& hostName, int count) {
        host_ = hostName;
        ping(hostName, count);
    }
    const std::string& host() const { return host_; }

private:
    void ended(bool lastAnswered) override {
        if (delegate_) delegate_->pingEnd(host_, currentPingtype_, lastAnswered);
    }

    std::string host_;
    int currentPingtype_ = 0;
    AddressPingHelperDelegate* delegate_ = nullptr;
};
