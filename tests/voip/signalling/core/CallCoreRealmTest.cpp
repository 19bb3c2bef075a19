// A challenge whose realm matches none of the account's credentials (the credential holds
// another realm, so the no-realm fallback does not apply either): the registration fails
// with the authentication-failure text at once instead of waiting for a credential.
#include "tests/voip/signalling/core/CallCoreHarness.h"

#include <set>

namespace {

using coretest::CallCoreHarness;
using coretest::Status;

class CallCoreRealmTest : public CallCoreHarness {
protected:
    std::string proxy() const { return "sip:" + serverText(); }
    // REGISTERs sent, retransmissions not counted.
    int registers() const {
        std::set<std::string> cseqs;
        for (const auto& request : server_.requests("REGISTER")) {
            const auto start = request.text.find("CSeq:");
            cseqs.insert(request.text.substr(start, request.text.find('\r', start) - start));
        }
        return static_cast<int>(cseqs.size());
    }
};

TEST_F(CallCoreRealmTest, ChallengeForAnotherRealmFailsInsteadOfWaiting) {
    const std::string user = "8613800000041";
    server_.setAccount(digestUser(user), "right-pw");
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    registrar.realm = "elsewhere.example";  // the credential's realm is the server host
    server_.setRegistrar(registrar);
    ASSERT_EQ(setAccount(user, "right-pw"), 0);
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterFailed; }))
        << log_.all();
    const std::string failure = "Registration on " + proxy() + " failed: Authentication failure";
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{{"Ready", 200}, {failure, 403}}));
    EXPECT_EQ(registers(), 1) << "no credential was sent for a realm we have none for";
    EXPECT_FALSE(log_.any("right-pw"));
}

}  // namespace
