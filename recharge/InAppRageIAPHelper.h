#pragma once
// The application's purchase handler: one for the run (made with the recharge tab), and the
// order server's answers to its receipt uploads.
#include "recharge/IAPHelper.h"

class InAppRageIAPHelper : public IAPHelper {
public:
    static std::shared_ptr<InAppRageIAPHelper> sharedHelper();
    // Tests: the next sharedHelper is a new handler (as in a new run).
    static void resetSharedHelper();

protected:
    void uploadAnswered(std::int64_t recordID, const platform::Value& reply) override;
    void uploadFailed(std::int64_t recordID) override;

private:
    void waitBehindTheOthers(std::int64_t recordID, const std::string& why);
};
