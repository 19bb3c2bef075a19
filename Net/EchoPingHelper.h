#pragma once
// Pings one host N times and reports its numeric address when the N echoes are done,
// answered or not. A pinger failure ends the ping without a report.
#include "Net/PingSession.h"

#include <mutex>
#include <string>

class EchoPingHelperDelegate {
public:
    virtual ~EchoPingHelperDelegate() = default;
    virtual void pingEnd(const std::string& host) = 0;
};

class EchoPingHelper : public PingSession {
public:
    EchoPingHelper() : PingSession(FailureRule::EndSilently) {}

    void setDelegate(EchoPingHelperDelegate* delegate) { delegate_ = delegate; }  // not owned
    // Returns when the ping has ended (on the calling thread, whose loop it turns meanwhile).
    void pingHostName(const std::string& hostName, int count) { ping(hostName, count); }
    // The numeric address, once the pinger has resolved the name.
    std::string host() const;

private:
    void started(const std::string& numericAddress) override;
    void ended(bool lastAnswered) override;

    mutable std::mutex mutex_;
    std::string host_;
    EchoPingHelperDelegate* delegate_ = nullptr;
};
