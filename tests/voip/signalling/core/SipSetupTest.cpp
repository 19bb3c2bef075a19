/*
 * Checks the SipLogin setup manager: finding it by name in any letter case, building a display
 * name from an address's user part, and logging an account in and out. The fixture calls
 * sip_setup_register_all when it is built and sip_setup_unregister_all when it is destroyed, so
 * each test starts with the managers registered. A context is made from a looked-up manager and an
 * account, and the manager then drives the account through setIdentity, addAuthInfo,
 * enableRegister and done. RecordingProxyConfig writes each of those calls down as text, so whole
 * call sequences can be compared in order.
 */
#include "voip/signalling/core/SipLogin.h"
#include "voip/signalling/core/SipSetupContext.h"
#include "voip/signalling/core/SipSetupRegistry.h"

#include "tests/voip/signalling/CoreLogLines.h"
#include "voip/signalling/core/CoreAuthInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corebasetest::CoreLogLines;

// Records what a setup manager asks of the account it serves.
class RecordingProxyConfig : public SipSetupProxyConfig {
public:
    void enableRegister(bool enable) override {
        steps.push_back(enable ? "register on" : "register off");
    }
    int setIdentity(const std::string& identity) override {
        steps.push_back("identity " + identity);
        return 0;
    }
    void addAuthInfo(const CoreAuthInfo& info) override {
        // passwd.value() throws std::bad_optional_access when no password is set; the login below
        // without a password expects no auth step at all.
        steps.push_back("auth " + info.username.value_or("-") + " realm " +
                        info.realm.value_or("-") + " pw " + info.passwd.value());
    }
    int done() override {
        steps.push_back("done");
        return 0;
    }
    std::vector<std::string> steps;
};

class SipSetupTest : public ::testing::Test {
protected:
    SipSetupTest() { sip_setup_register_all(); }
    ~SipSetupTest() override { sip_setup_unregister_all(); }
    CoreLogLines log_;
};

TEST_F(SipSetupTest, SipLoginIsFoundInAnyLetterCase) {
    for (const char* name : {"SipLogin", "siplogin", "SIPLOGIN", "sIpLoGiN"}) {
        SCOPED_TRACE(name);
        SipSetup* setup = sip_setup_lookup(name);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->name, "SipLogin");
        EXPECT_EQ(setup->capabilities, static_cast<unsigned>(SIP_SETUP_CAP_LOGIN));
        EXPECT_TRUE(setup->initialized);
    }
    // An unknown name gives null and exactly one warning.
    EXPECT_EQ(sip_setup_lookup("SipLogin2"), nullptr);
    EXPECT_EQ(log_.count(CoreLogWarning, "no SipLogin2 setup manager declared."), 1);
    sip_setup_unregister_all();
    EXPECT_EQ(sip_setup_lookup("SipLogin"), nullptr);
}

TEST_F(SipSetupTest, DisplayNameFromTheUserPart) {
    struct Case {
        const char* user;
        const char* name;
    };
    // The first two dot-separated parts of the user each get a capital first letter and are joined
    // by a space: "john.smith.x" drops "x" and gives "John Smith", "a." gives "A ", and text
    // without dots or letters is only capitalised or kept.
    for (const Case& test : std::vector<Case>{{"john.smith.x", "John Smith"},
                                              {"alice", "Alice"},
                                              {"mary.ann", "Mary Ann"},
                                              {"", ""},
                                              {"a.", "A "},
                                              {".b", " B"},
                                              {"8613800000000", "8613800000000"}}) {
        EXPECT_EQ(sip_login_display_name(test.user), test.name) << test.user;
    }
}

TEST_F(SipSetupTest, SipLoginLogsTheAccountIn) {
    SipSetup* setup = sip_setup_lookup("siplogin");
    ASSERT_NE(setup, nullptr);
    RecordingProxyConfig account;
    auto context = sip_setup_context_new(setup, &account);
    ASSERT_NE(context, nullptr);
    // Creating the context turns registration off before anything else.
    EXPECT_EQ(account.steps, (std::vector<std::string>{"register off"}));

    account.steps.clear();
    EXPECT_EQ(
        sip_setup_context_login_account(context.get(), "Someone <sip:mary.ann@10.0.0.1>", "pw1"),
        0);
    // The given display name "Someone" is replaced by one derived from the user part; the realm
    // stays unset and registration is enabled only after identity and credential.
    EXPECT_EQ(account.steps,
              (std::vector<std::string>{"identity \"Mary Ann\" <sip:mary.ann@10.0.0.1>",
                                        "auth mary.ann realm - pw pw1", "register on", "done"}));
    EXPECT_EQ(context->domain(), "10.0.0.1");
    EXPECT_EQ(context->username(), "mary.ann");
    EXPECT_EQ(log_.count(CoreLogMessage, "SipLogin: done"), 1);

    // Without display name and password: identity unchanged, no credential.
    account.steps.clear();
    EXPECT_EQ(sip_setup_context_login_account(context.get(), "sip:bob@10.0.0.1", nullptr), 0);
    EXPECT_EQ(account.steps,
              (std::vector<std::string>{"identity <sip:bob@10.0.0.1>", "register on", "done"}));

    account.steps.clear();
    // An unparsable address fails with -1 and leaves the account untouched.
    EXPECT_EQ(sip_setup_context_login_account(context.get(), "no address", "pw"), -1);
    EXPECT_EQ(log_.count(CoreLogWarning, "Fail to parse no address"), 1);
    EXPECT_TRUE(account.steps.empty());

    sip_setup_context_logout_account(context.get());
    EXPECT_EQ(account.steps, (std::vector<std::string>{"register off", "done"}));
    std::string proxy;
    // SipLogin offers neither a proxy nor a buddy lookup request, so both calls fail.
    EXPECT_EQ(sip_setup_context_get_proxy(context.get(), nullptr, proxy), -1);
    EXPECT_EQ(sip_setup_context_create_buddy_lookup_request(context.get()), nullptr);
}

}  // namespace
