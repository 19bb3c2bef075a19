// Matching of received messages to transactions by Via branch, sent-by and method.
#include <gtest/gtest.h>

#include <string>

#include "voip/signalling/ua/TransactionIndex.h"

namespace {

// Parses a request whose Via carries sentBy and branch; cseqMethod lets the CSeq method differ
// from the request method and defaults to it.
ua::MessagePtr request(const std::string& method, const std::string& branch,
                       const std::string& sentBy, const std::string& cseqMethod = "") {
    const std::string text = method +
                             " sip:a@127.0.0.1 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP " +
                             sentBy + ";branch=" + branch +
                             "\r\n"
                             "From: <sip:b@127.0.0.1>;tag=f\r\n"
                             "To: <sip:a@127.0.0.1>\r\n"
                             "Call-ID: c\r\n"
                             "CSeq: 1 " +
                             (cseqMethod.empty() ? method : cseqMethod) +
                             "\r\n"
                             "Content-Length: 0\r\n\r\n";
    return ua::parse_message(text.data(), text.size());
}

ua::MessagePtr answer(const std::string& branch, const std::string& cseqMethod) {
    const std::string text =
        "SIP/2.0 200 OK\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=" +
        branch +
        "\r\n"
        "From: <sip:b@127.0.0.1>;tag=f\r\n"
        "To: <sip:a@127.0.0.1>;tag=t\r\n"
        "Call-ID: c\r\n"
        "CSeq: 1 " +
        cseqMethod +
        "\r\n"
        "Content-Length: 0\r\n\r\n";
    return ua::parse_message(text.data(), text.size());
}

class TransactionIndexTest : public ::testing::Test {
protected:
    // The oSIP library is prepared and a stack made before each test, since every transaction is
    // made against that stack.
    void SetUp() override {
        ua::osip_library_prepare();
        ASSERT_EQ(osip_init(&osip_), OSIP_SUCCESS);
    }
    // Every transaction made is freed before the stack it belongs to is released.
    void TearDown() override {
        for (osip_transaction_t* t : made_) osip_transaction_free(t);
        osip_release(osip_);
    }
    // Records each transaction for TearDown; a failed init fails the test, but t is still
    // recorded.
    osip_transaction_t* make(osip_fsm_type_t type, const ua::MessagePtr& message) {
        osip_transaction_t* t = nullptr;
        EXPECT_EQ(osip_transaction_init(&t, type, osip_, message.get()), OSIP_SUCCESS);
        made_.push_back(t);
        return t;
    }

    osip_t* osip_ = nullptr;
    std::vector<osip_transaction_t*> made_;
};

// A server transaction is found only by a message with the same branch and the same sent-by host
// and port. An ACK finds the INVITE's transaction, a CANCEL on the same branch does not, and after
// remove nothing is found.
TEST_F(TransactionIndexTest, ServerSideMatchesBranchSentByAndMethod) {
    ua::TransactionIndex index;
    const ua::MessagePtr invite = request("INVITE", "z9hG4bKone", "10.0.0.1:5070");
    osip_transaction_t* ist = make(IST, invite);
    index.addServer(ist, invite.get());
    const struct {
        const char* name;
        ua::MessagePtr message;
        bool found;
    } cases[] = {
        {"the INVITE again", request("INVITE", "z9hG4bKone", "10.0.0.1:5070"), true},
        {"the ACK of a failure answer", request("ACK", "z9hG4bKone", "10.0.0.1:5070"), true},
        {"a CANCEL has its own transaction", request("CANCEL", "z9hG4bKone", "10.0.0.1:5070"),
         false},
        {"another sender", request("INVITE", "z9hG4bKone", "10.0.0.2:5070"), false},
        {"another port", request("INVITE", "z9hG4bKone", "10.0.0.1:5071"), false},
        {"another branch", request("INVITE", "z9hG4bKtwo", "10.0.0.1:5070"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.message);
        EXPECT_EQ(index.find(c.message.get()), c.found ? ist : nullptr);
    }
    index.remove(ist);
    EXPECT_EQ(index.find(invite.get()), nullptr);
}

// The INVITE and the CANCEL share one branch, so the answer's CSeq method picks between the two
// client transactions; a method with no transaction, such as BYE, finds nothing.
TEST_F(TransactionIndexTest, ClientSideMatchesBranchAndCSeqMethod) {
    ua::TransactionIndex index;
    const ua::MessagePtr invite = request("INVITE", "z9hG4bKcall", "127.0.0.1:5060");
    const ua::MessagePtr cancel = request("CANCEL", "z9hG4bKcall", "127.0.0.1:5060");
    osip_transaction_t* ict = make(ICT, invite);
    osip_transaction_t* nict = make(NICT, cancel);
    index.addClient(ict, invite.get());
    index.addClient(nict, cancel.get());
    EXPECT_EQ(index.find(answer("z9hG4bKcall", "INVITE").get()), ict);
    EXPECT_EQ(index.find(answer("z9hG4bKcall", "CANCEL").get()), nict);
    EXPECT_EQ(index.find(answer("z9hG4bKother", "INVITE").get()), nullptr);
    EXPECT_EQ(index.find(answer("z9hG4bKcall", "BYE").get()), nullptr);
}

// A branch without the z9hG4bK prefix is not indexable: adding such a transaction stores nothing,
// so find returns null. Any branch with the prefix is indexable, whatever its sent-by.
TEST_F(TransactionIndexTest, BranchesWithoutTheCookieAreLeftToLibosip) {
    const ua::MessagePtr old = request("OPTIONS", "a1b2", "127.0.0.1:5060");
    EXPECT_FALSE(ua::TransactionIndex::indexable(old.get()));
    ua::TransactionIndex index;
    index.addServer(make(NIST, old), old.get());
    EXPECT_EQ(index.find(old.get()), nullptr);
    EXPECT_TRUE(ua::TransactionIndex::indexable(request("OPTIONS", "z9hG4bK1", "h:1").get()));
}

}  // namespace
