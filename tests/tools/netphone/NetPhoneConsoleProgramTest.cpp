// The console program `netphone phone` as a person runs it, against the local operator's SIP
// server: commands typed (or piped) together run one after the other, and the program's end
// finishes what the last of them started.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "tools/operator_sim/sip/SipServer.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output and error
};

class NetPhoneConsoleProgramTest : public ::testing::Test {
protected:
    static constexpr const char* kUser = "8613800000051";
    static constexpr const char* kPassword = "console-pw";

    void SetUp() override {
        // The server's thread must find libosip2's parser tables set up.
        operator_sim::SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");
        std::string error;
        ASSERT_TRUE(server_.start(0, "127.0.0.1", &error)) << error;
        server_.setAccount(std::string(kUser) + "@127.0.0.1", kPassword);
        operator_sim::SipRegistrarSettings registrar;
        registrar.challenge = true;
        server_.setRegistrar(registrar);
    }
    void TearDown() override { server_.stop(); }

    // Runs `netphone phone` at the server with the lines on its standard input (each ended
    // by a line break), bounded in time, in a home of the test's own.
    ProgramRun runPhone(const std::vector<std::string>& lines) {
        std::string input;
        for (const auto& line : lines) input += line + "\\n";
        const std::string command =
            "printf '" + input + "' | NETPHONE_HOME='" + sandbox_.root().string() +
            "' NETPHONE_SIP_PASSWORD='" + kPassword + "' timeout 60 " + NETPHONE_CONSOLE +
            " phone --server 127.0.0.1:" + std::to_string(server_.port()) + " --user " + kUser +
            " 2>&1";
        ProgramRun run;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return run;
        char buffer[512];
        while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
            run.output.append(buffer, read);
        const int status = ::pclose(pipe);
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        return run;
    }

    // The user's un-REGISTERs, one per transaction, in the order they came.
    std::vector<operator_sim::SipDatagramRecord> unregisters() const {
        std::vector<operator_sim::SipDatagramRecord> found;
        for (const auto& request : server_.transactionRequests("REGISTER"))
            if (request.fromUser == kUser && request.text.find("Expires: 0") != std::string::npos)
                found.push_back(request);
        return found;
    }

    netphone::test::TestSandbox sandbox_;
    operator_sim::SipServer server_;
};

// "unregister" and "quit" together: the server challenges the un-REGISTER, here a moment
// late, and the program answers with the credentials before it ends, so the server holds no
// registration.
TEST_F(NetPhoneConsoleProgramTest, UnregisterAndQuitTogetherLeaveNoRegistrationOnTheServer) {
    // The registration as the registrar does it (challenge, then accepted), then the late
    // challenge to the un-REGISTER; the un-REGISTER with credentials goes to the registrar.
    operator_sim::SipAnswerScript challenge;
    challenge.status = 401;
    operator_sim::SipAnswerScript accepted;
    accepted.headers = {{"Expires", "3600"}};
    operator_sim::SipAnswerScript lateChallenge = challenge;
    lateChallenge.delay = std::chrono::milliseconds(300);
    for (const auto& answer : {challenge, accepted, lateChallenge}) {
        operator_sim::SipScript script;
        script.user = kUser;
        script.answers = {answer};
        script.beforeChallenge = true;
        server_.scriptOnce("REGISTER", script);
    }
    const ProgramRun run = runPhone({"unregister", "quit"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("registered as " + std::string(kUser)), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("result unregister 0"), std::string::npos) << run.output;
    EXPECT_FALSE(server_.binding(kUser).has_value()) << run.output;
    const auto sent = unregisters();
    ASSERT_EQ(sent.size(), 2u) << run.output;
    EXPECT_EQ(sent[1].digest, operator_sim::SipDatagramRecord::Digest::Valid);
}

}  // namespace
