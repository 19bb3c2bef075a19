// The console program `netphone phone` as a person runs it, against the local operator's SIP
// server: commands typed (or piped) together run one after the other, and the program's end
// finishes what the last of them started, whatever the library holds open; it says each thing
// once, and what it says is its own, the library's log and raw call reports kept apart; options
// it cannot honour are refused saying why.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "tools/operator_sim/sip/SipServer.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output, and standard error unless it was sent elsewhere
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t countLinesStartingWith(const std::string& text, const std::string& start) {
    std::size_t count = 0;
    for (const auto& line : linesOf(text))
        if (line.rfind(start, 0) == 0) ++count;
    return count;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The forms of the library's own lines: its log ("INFO [SoftPhone] ..."), the session log
// ("12:16-15:24:13 warning-..."), the raw block of a call report.
bool hasLibraryLine(const std::string& text) {
    for (const auto& line : linesOf(text)) {
        if (line.find(" INFO [") != std::string::npos || line.find("warning-") != std::string::npos ||
            line.rfind("-----", 0) == 0 || line.rfind("Level:", 0) == 0 ||
            line.rfind("Details:", 0) == 0)
            return true;
    }
    return false;
}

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
    // by a line break), bounded in time, in a home of the test's own; `options` follow its
    // own, and its standard error goes where `errorTo` says ("&1": with its output).
    ProgramRun runPhone(const std::vector<std::string>& lines, const std::string& options = "",
                        const std::string& errorTo = "&1") {
        std::string input;
        for (const auto& line : lines) input += line + "\\n";
        const std::string command =
            "printf '" + input + "' | NETPHONE_HOME='" + sandbox_.root().string() +
            "' NETPHONE_SIP_PASSWORD='" + password_ + "' timeout 60 " + NETPHONE_CONSOLE +
            " phone --server 127.0.0.1:" + std::to_string(server_.port()) + " --user " + kUser +
            " " + options + " 2>" + errorTo;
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

    std::string serverAddress() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    std::string pathInSandbox(const std::string& name) const {
        return (sandbox_.root() / name).string();
    }

    netphone::test::TestSandbox sandbox_;
    operator_sim::SipServer server_;
    std::string password_ = kPassword;
};

// The media engine's trace line of a call's start: written into the library's log file.
constexpr const char* kTraceLine = "local receiver on";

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

// The library says it is unregistered at once without naming the server, and again when the
// server answers; the console says it once, naming the server, before a quit that follows.
TEST_F(NetPhoneConsoleProgramTest, AnUnregistrationIsToldOnceNamingTheServer) {
    const ProgramRun run = runPhone({"unregister", "wait 500", "quit"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(countLinesStartingWith(run.output, "event 2 "), 1u) << run.output;
    EXPECT_EQ(countLinesStartingWith(run.output, "event 2 state 0 reason 200: Unregistration on sip:" +
                                                     serverAddress() + " done."),
              1u)
        << run.output;
    const ProgramRun quitAtOnce = runPhone({"unregister", "quit"});
    EXPECT_EQ(countLinesStartingWith(quitAtOnce.output, "event 2 state 0 reason 200: Unregistration on sip:" +
                                                            serverAddress() + " done."),
              1u)
        << quitAtOnce.output;
}

// A refused option says which and why, before anything registers.
TEST_F(NetPhoneConsoleProgramTest, VerboseWithoutALogFileIsRefusedSayingWhy) {
    const ProgramRun run = runPhone({"quit"}, "--verbose");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_EQ(countLinesStartingWith(run.output, "netphone: --verbose needs --log PATH"), 1u)
        << run.output;
    EXPECT_TRUE(server_.transactionRequests("REGISTER").empty()) << run.output;
}

// The console's own complaints are in the --log file too, where they stand among the library's
// lines that explain them: a registration refused, a command refused, keys that did not go.
TEST_F(NetPhoneConsoleProgramTest, TheConsolesOwnErrorLinesAreInTheLogFile) {
    const std::string log = pathInSandbox("netphone.log");
    const ProgramRun run = runPhone({"dtmf 1#", "bogus", "quit"}, "--log '" + log + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    password_ = "not-the-password";
    const ProgramRun refused = runPhone({"quit"}, "--log '" + log + "'");
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    const std::string logText = fileText(log);
    for (const std::string& line :
         {std::string("netphone: dtmf none of 1# sent: no call is connected"),
          std::string("error unknown command bogus"),
          "netphone: not registered at " + serverAddress()}) {
        EXPECT_EQ(countLinesStartingWith(run.output + refused.output, line), 1u)
            << line << "\n" << run.output << refused.output;
        EXPECT_EQ(countLinesStartingWith(logText, line), 1u) << line << "\n" << logText;
    }
}

// Each quality report of a call is one line, the loss-level event's with the report's MOS,
// rather than the E-Model report, the loss-level event and a report per direction's loss rate
// all telling the same loss.
TEST_F(NetPhoneConsoleProgramTest, EachQualityReportIsOneLine) {
    const ProgramRun run = runPhone({"call 13800138000", "wait 6500", "hangup", "quit"},
                                    "--log '" + pathInSandbox("netphone.log") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto reports = countLinesStartingWith(run.output, "event 7 state 4 reason ");
    EXPECT_GE(reports, 1u) << run.output;
    EXPECT_EQ(reports, countLinesStartingWith(run.output, "event 7 ")) << run.output;
    std::size_t withMos = 0;
    for (const auto& line : linesOf(run.output))
        if (line.rfind("event 7 ", 0) == 0 && line.find("_Lostrate=0, MOS ") != std::string::npos)
            ++withMos;
    EXPECT_EQ(withMos, reports) << run.output;
    for (const char* repeated :
         {"report level 2048: E-Model", "report level 1: uplink lostrate",
          "report level 1: dnlink lostrate"})
        EXPECT_EQ(countLinesStartingWith(run.output, repeated), 0u) << repeated << "\n" << run.output;
}

// `log LEVEL PATH` hands the library a log file it keeps open; /dev/stderr and /dev/stdout
// are then further writing ends of the pipe the console reads the library's output from. The
// program still ends at quit, and what the library wrote before is where it belongs: the --log
// file, or the terminal's standard error without one, or the file named.
struct LibraryLogRow {
    const char* name;
    const char* path;  // nullptr: a file of the test's own
    bool logFile;
};

class NetPhoneConsoleLibraryLogTest : public NetPhoneConsoleProgramTest,
                                      public ::testing::WithParamInterface<LibraryLogRow> {};

TEST_P(NetPhoneConsoleLibraryLogTest, TheProgramEndsAtQuitWithNothingWrittenLost) {
    const LibraryLogRow row = GetParam();
    const std::string log = pathInSandbox("netphone.log");
    const std::string errors = pathInSandbox("errors.txt");
    const std::string libraryLog = row.path ? row.path : pathInSandbox("library.log");
    const ProgramRun run =
        runPhone({"log 7 " + libraryLog, "call 13800138000", "wait 1000", "hangup", "quit"},
                 row.logFile ? "--log '" + log + "'" : "", "'" + errors + "'");
    // `timeout` ends a program that hangs with 124.
    ASSERT_EQ(run.exitCode, 0) << run.output << fileText(errors);
    EXPECT_EQ(countLinesStartingWith(run.output, "result hangup 0"), 1u) << run.output;
    EXPECT_EQ(run.output.find(kTraceLine), std::string::npos) << run.output;
    std::string whereItBelongs = row.logFile ? log : errors;
    if (!row.path) whereItBelongs = libraryLog;
    const std::string written = fileText(whereItBelongs);
    EXPECT_NE(written.find(kTraceLine), std::string::npos) << whereItBelongs << ":\n" << written;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NetPhoneConsoleLibraryLogTest,
    ::testing::Values(LibraryLogRow{"StandardErrorWithLogFile", "/dev/stderr", true},
                      LibraryLogRow{"StandardErrorAlone", "/dev/stderr", false},
                      LibraryLogRow{"StandardOutputWithLogFile", "/dev/stdout", true},
                      LibraryLogRow{"StandardOutputAlone", "/dev/stdout", false},
                      LibraryLogRow{"RegularFileWithLogFile", nullptr, true},
                      LibraryLogRow{"RegularFileAlone", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the library's own output goes, by the options given: --log, --verbose.
struct LibraryOutputRow {
    const char* name;
    bool logFile;
    bool verbose;
};

class NetPhoneConsoleLibraryOutputTest : public NetPhoneConsoleProgramTest,
                                         public ::testing::WithParamInterface<LibraryOutputRow> {};

// A call's report is told once, as the console's "report level N: ..." line; the library's log
// and its raw block of the report are not among the console's lines on standard output: they go
// to standard error, or to the --log file (with the console's lines), and with --verbose to
// standard error as well.
TEST_P(NetPhoneConsoleLibraryOutputTest, TheConsoleSaysEachReportOnceAndTheLibraryLogGoesApart) {
    const LibraryOutputRow row = GetParam();
    const std::string log = pathInSandbox("netphone.log");
    const std::string errors = pathInSandbox("errors.txt");
    std::string options;
    if (row.logFile) options += " --log '" + log + "'";
    if (row.verbose) options += " --verbose";
    const ProgramRun run = runPhone({"call 13800138000", "wait 1000", "hangup", "wait 500", "quit"},
                                    options, "'" + errors + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output << fileText(errors);
    EXPECT_EQ(countLinesStartingWith(run.output, "report level 1: Call ended -- "), 1u)
        << run.output;
    EXPECT_FALSE(hasLibraryLine(run.output)) << run.output;
    const std::string errorText = fileText(errors);
    EXPECT_EQ(hasLibraryLine(errorText), !row.logFile || row.verbose) << errorText;
    EXPECT_EQ(errorText.find("report level"), std::string::npos) << errorText;
    if (row.logFile) {
        const std::string logText = fileText(log);
        EXPECT_TRUE(hasLibraryLine(logText)) << logText;
        EXPECT_NE(logText.find("\nLevel:1\nReason:Call ended\n"), std::string::npos) << logText;
        EXPECT_EQ(countLinesStartingWith(logText, "report level 1: Call ended -- "), 1u) << logText;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, NetPhoneConsoleLibraryOutputTest,
                         ::testing::Values(LibraryOutputRow{"OnStandardError", false, false},
                                           LibraryOutputRow{"InTheLogFile", true, false},
                                           LibraryOutputRow{"InTheLogFileAndOnStandardError", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
