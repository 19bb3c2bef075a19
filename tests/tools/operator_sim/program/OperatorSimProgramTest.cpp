// The operator_sim program beside something that holds one of its ports (another copy, a test
// run, another user's program): it ends at once with exit code 1 and says which service's port
// is taken and how to take a free one, instead of serving without that service and leaving the
// client to talk to whatever holds it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

namespace {

// A socket on a free 127.0.0.1 port, held for the test's length.
class HeldPort {
public:
    explicit HeldPort(int type) : fd_(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        if (type == SOCK_STREAM && ::listen(fd_, 1) != 0) return;
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) port_ = ntohs(address.sin_port);
    }
    ~HeldPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

struct OperatorRun {
    int exitCode = -1;
    std::string output;  // standard output and error
};

// Runs a shell command, bounded in time, and collects its output and exit code.
OperatorRun runCommand(const std::string& command) {
    OperatorRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, read);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// Runs the operator with every port free but `option`'s, which is `port`; bounded in time, so
// an operator that keeps serving fails the test instead of hanging it. `media` and the folder
// it runs in as given.
OperatorRun runOperator(const std::string& option, int port, const std::string& media = "--media none",
                        const std::string& folder = ".") {
    const std::string source = NETPHONE_SOURCE_DIR;
    std::string command = "cd '" + folder + "' && timeout 60 " + OPERATOR_SIM + " --config " + source +
                          "/resources/vasoClientConfigureFile.json --app-store " + source +
                          "/resources/AppStoreSimulator.json " + media;
    for (const char* service : {"--http-port", "--sip-port", "--contact-backup-port", "--social-port"})
        command += std::string(" ") + service + " " + (option == service ? std::to_string(port) : "0");
    return runCommand(command);
}

struct TakenPortCase {
    const char* option;
    int socketType;
    const char* service;  // as the error line names it
};

class OperatorSimTakenPortTest : public ::testing::TestWithParam<TakenPortCase> {};

TEST_P(OperatorSimTakenPortTest, EndsWithAnErrorNamingTheServiceAndTheWayOut) {
    const TakenPortCase& c = GetParam();
    HeldPort held(c.socketType);
    ASSERT_NE(held.port(), 0);
    const OperatorRun run = runOperator(c.option, held.port());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string expected = std::string("operator_sim: ") + c.service + ": bind 127.0.0.1:" +
                                 std::to_string(held.port()) + ": Address already in use (" + c.option +
                                 " 0 takes a free port)";
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Services, OperatorSimTakenPortTest,
                         ::testing::Values(TakenPortCase{"--http-port", SOCK_STREAM, "HTTP side"},
                                           TakenPortCase{"--sip-port", SOCK_DGRAM, "SIP side"},
                                           TakenPortCase{"--contact-backup-port", SOCK_STREAM, "contact backup"},
                                           TakenPortCase{"--social-port", SOCK_STREAM, "social networks"}),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.option))
                                 if (std::isalpha(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });

}  // namespace

namespace {

// --help: every option with what it is when it is not given.
TEST(OperatorSimHelp, ShowsEachOptionWithItsDefault) {
    const OperatorRun run = runCommand(std::string("timeout 60 ") + OPERATOR_SIM + " --help");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string source = NETPHONE_SOURCE_DIR;
    const struct {
        const char* option;
        std::string defaultText;
    } options[] = {
        {"--config FILE", "default " + source + "/resources/vasoClientConfigureFile.json"},
        {"--http-port N", "18060 without one"},
        {"--sip-port N", "default 5060"},
        {"--contact-backup-port N", "default 2011"},
        {"--social-port N", "default 18062"},
        {"--media voice|echo|none", "default voice"},
        {"--play WAV", "default " + source + "/tests/data/voice/speech8k.wav"},
        {"--record-dir DIR", "default: nowhere"},
        {"--no-trial", "default: it offers"},
        {"--app-store FILE", "default " + source + "/resources/AppStoreSimulator.json"},
        {"--answer-payload PT", "default: the"},
        {"--http-answer ROUTE=STATUS[:BODY]", "default: none"},
        {"--register answer|silent|refuse|unavailable", "default answer"},
        {"--refuse-calls \"STATUS [TEXT]\"", "default: calls are answered"},
        {"--text-messages FILE", "default: into the log"},
        {"--verbose", "default off"},
    };
    for (std::size_t i = 0; i < std::size(options); ++i) {
        SCOPED_TRACE(options[i].option);
        const auto at = run.output.find(options[i].option);
        ASSERT_NE(at, std::string::npos) << run.output;
        // The default stands in the option's own entry, before the next option.
        const auto next = i + 1 < std::size(options) ? run.output.find(options[i + 1].option) : run.output.size();
        const auto defaultAt = run.output.find(options[i].defaultText, at);
        EXPECT_LT(defaultAt, next) << run.output;
    }
}

// The voice peer's WAV is opened by the path given, from the folder the operator runs in, and
// the start line names it by that path made absolute. One that is not there ends the program
// before any service starts, naming the file it looked for.
TEST(OperatorSimMedia, TheStartLineNamesTheWavByThePathItOpened) {
    const std::filesystem::path data = std::filesystem::path(NETPHONE_SOURCE_DIR) / "tests" / "data";
    // The social side starts last: a port held there ends the run after the media line.
    HeldPort held(SOCK_STREAM);
    ASSERT_NE(held.port(), 0);
    OperatorRun run = runOperator("--social-port", held.port(), "--play voice/speech8k.wav", data.string());
    EXPECT_NE(run.output.find("operator_sim: call media: voice playing " + (data / "voice" / "speech8k.wav").string() +
                              "\n"),
              std::string::npos)
        << run.output;

    const std::filesystem::path elsewhere = std::filesystem::temp_directory_path();
    run = runOperator("--social-port", held.port(), "--play voice/speech8k.wav", elsewhere.string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("operator_sim: media side: cannot play " +
                              (elsewhere / "voice" / "speech8k.wav").lexically_normal().string()),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find(" on http://"), std::string::npos) << "no service started: " << run.output;
}

// Without a path of its own, each file is the source tree's, whatever folder the operator is
// started from: the voice it plays, the app store and the client configuration.
TEST(OperatorSimDefaults, StartsFromAnyFolderWithTheSourceTreesFiles) {
    const std::string source = NETPHONE_SOURCE_DIR;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("operator_sim_defaults_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The social side starts last: a port held there ends the run once the others have started.
    HeldPort held(SOCK_STREAM);
    ASSERT_NE(held.port(), 0);
    const OperatorRun run = runCommand("cd '" + folder.string() + "' && timeout 60 " + OPERATOR_SIM +
                                       " --http-port 0 --sip-port 0 --contact-backup-port 0 --social-port " +
                                       std::to_string(held.port()));
    std::filesystem::remove_all(folder);
    EXPECT_NE(run.output.find("operator_sim: HTTP API on http://"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("operator_sim: app store of " + source + "/resources/AppStoreSimulator.json\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("operator_sim: call media: voice playing " + source + "/tests/data/voice/speech8k.wav\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("operator_sim: social networks: bind"), std::string::npos) << run.output;
}


// --http-answer: a scripted route answers with the status and body given, as an error page of
// a failing operator would; the other routes answer as ever.
TEST(OperatorSimHttpAnswer, AScriptedRouteAnswersWithItsStatusAndBody) {
    const std::string source = NETPHONE_SOURCE_DIR;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("operator_sim_http_answer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The operator in the background; its start line names the HTTP port, curl asks it twice.
    std::ofstream(folder / "run.sh")
        << "timeout 60 " << OPERATOR_SIM << " --config " << source
        << "/resources/vasoClientConfigureFile.json --app-store " << source
        << "/resources/AppStoreSimulator.json --media none --http-port 0 --sip-port 0"
           " --contact-backup-port 0 --social-port 0"
           " --http-answer '/mobile/search_balance=500:<html>down</html>' >operator.log 2>&1 &\n"
           "pid=$!\n"
           "for i in $(seq 200); do grep -q 'HTTP API on' operator.log && break; sleep 0.1; done\n"
           "url=$(sed -n 's/^operator_sim: HTTP API on \\(http:[^ ]*\\).*/\\1/p' operator.log)\n"
           "curl -s -w ' status=%{http_code} type=%{content_type}\\n' \"$url/mobile/search_balance\"\n"
           "curl -s -o /dev/null -w 'other=%{http_code}\\n' \"$url/mobile/login\"\n"
           "kill $pid; wait $pid\n";
    const OperatorRun run = runCommand("cd '" + folder.string() + "' && bash run.sh");
    std::filesystem::remove_all(folder);
    EXPECT_NE(run.output.find("<html>down</html> status=500 type=text/html"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("other=200"), std::string::npos) << run.output;
}


// --verbose: the services log from threads of their own (the HTTP side a thread a connection,
// the SIP and media sides theirs); each line stands whole on a line of its own, never run into
// another thread's, and no empty line is left where one was cut off. Two hundred requests at once
// (one curl, in parallel) have the HTTP side's threads log together, while a REGISTER (a datagram
// of several lines, as the client sends it) has the SIP side log what it received and the
// challenge it sent, each in one line.
TEST(OperatorSimVerbose, EachLogLineStandsWholeOnItsOwnLine) {
    const std::string source = NETPHONE_SOURCE_DIR;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("operator_sim_verbose_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "run.sh")
        << "timeout 60 " << OPERATOR_SIM << " --config " << source
        << "/resources/vasoClientConfigureFile.json --app-store " << source
        << "/resources/AppStoreSimulator.json --media none --http-port 0 --sip-port 0"
           " --contact-backup-port 0 --social-port 0 --verbose >operator.log 2>&1 &\n"
           "pid=$!\n"
           "for i in $(seq 200); do grep -q 'HTTP API on' operator.log && break; sleep 0.1; done\n"
           "url=$(sed -n 's/^operator_sim: HTTP API on \\(http:[^ ]*\\).*/\\1/p' operator.log)\n"
           "urls=(); for i in $(seq 200); do urls+=(-o /dev/null \"$url/sysmsg/\"); done\n"
           "for i in $(seq 200); do grep -q 'SIP server on' operator.log && break; sleep 0.1; done\n"
           "sip=$(sed -n 's/^operator_sim: SIP server on sip:127\\.0\\.0\\.1:\\([0-9]*\\).*/\\1/p' operator.log)\n"
           "printf 'REGISTER sip:127.0.0.1 SIP/2.0\\r\\nVia: SIP/2.0/UDP 127.0.0.1:5999;branch=z9hG4bK-v1\\r\\n"
           "From: <sip:10001@127.0.0.1>;tag=v1\\r\\nTo: <sip:10001@127.0.0.1>\\r\\nCall-ID: verbose-1\\r\\n"
           "CSeq: 1 REGISTER\\r\\nContact: <sip:10001@127.0.0.1:5999>\\r\\nContent-Length: 0\\r\\n\\r\\n'"
           " >register.txt\n"
           // One write, one datagram (the shell's printf would write it line by line).
           "cat register.txt >/dev/udp/127.0.0.1/$sip &\n"
           "curl -s --parallel --parallel-immediate --parallel-max 200 \"${urls[@]}\" >/dev/null 2>&1\n"
           "for i in $(seq 100); do grep -q '^sip: sent' operator.log && break; sleep 0.1; done\n"
           "kill $pid; wait $pid\n"
           "cat operator.log\n";
    const OperatorRun run = runCommand("cd '" + folder.string() + "' && bash run.sh");
    std::filesystem::remove_all(folder);
    std::istringstream lines(run.output);
    int requests = 0, sipReceived = 0, sipSent = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("operator_sim: ") || line.starts_with("http: ") || line.starts_with("sip: "))
            << "[" << line << "]";
        if (line.starts_with("http: GET /sysmsg/ ")) ++requests;
        if (line.starts_with("sip: recv REGISTER from 127.0.0.1:") && line.ends_with(" plain")) ++sipReceived;
        if (line.starts_with("sip: sent SIP/2.0 401 Unauthorized to 127.0.0.1:")) ++sipSent;
    }
    EXPECT_EQ(requests, 200) << run.output;
    EXPECT_EQ(sipReceived, 1) << run.output;
    EXPECT_EQ(sipSent, 1) << run.output;
}

// --no-trial: the service configuration the client asks for (the common interface's
// service_config, signed as the client signs it) offers the test account no free trial; without
// the option it offers the trial. The start line alone says nothing of what is answered.
struct TrialCase {
    const char* name;
    const char* option;
    bool offered;
};

class OperatorSimTrialTest : public ::testing::TestWithParam<TrialCase> {};

TEST_P(OperatorSimTrialTest, TheServiceConfigurationOffersTheTrialOrNone) {
    const std::string source = NETPHONE_SOURCE_DIR;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("operator_sim_trial_" + std::string(GetParam().name) + "_" +
                                          std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "run.sh")
        << "config=" << source << "/resources/vasoClientConfigureFile.json\n"
        << "timeout 60 " << OPERATOR_SIM << " --config \"$config\" --app-store " << source
        << "/resources/AppStoreSimulator.json --media none --http-port 0 --sip-port 0"
           " --contact-backup-port 0 --social-port 0 "
        << GetParam().option
        << " >operator.log 2>&1 &\n"
           "pid=$!\n"
           "for i in $(seq 200); do grep -q 'HTTP API on' operator.log && break; sleep 0.1; done\n"
           "url=$(sed -n 's/^operator_sim: HTTP API on \\(http:[^ ]*\\).*/\\1/p' operator.log)\n"
           "secret=$(sed -n 's/^ *\"kAppSignSecret\": *\"\\(.*\\)\",*$/\\1/p' \"$config\")\n"
           "biz='{\"uid\":\"10001\"}'\n"
           "sign=$(printf '%s' \"1appserverservice_config1$biz$secret\" | md5sum | cut -d' ' -f1)\n"
           "curl -s --data-urlencode ver=1 --data-urlencode bid=appserver --data-urlencode fid=service_config"
           " --data-urlencode pid=1 --data-urlencode \"biz=$biz\" --data-urlencode \"sign=$sign\""
           " \"$url/common_interface\"\n"
           "kill $pid; wait $pid\n";
    const OperatorRun run = runCommand("cd '" + folder.string() + "' && bash run.sh");
    std::filesystem::remove_all(folder);
    // The answer was the configuration (not a refused signature).
    ASSERT_NE(run.output.find("\"serviceconfig\":"), std::string::npos) << run.output;
    const bool offered = run.output.find("\"reg_award_switch\":\"true\"") != std::string::npos &&
                         run.output.find("\"surplus\":") != std::string::npos;
    EXPECT_EQ(offered, GetParam().offered) << run.output;
    if (!GetParam().offered) {
        EXPECT_NE(run.output.find("\"reg_award_tip\":{\"reg_award_switch\":\"false\"}"), std::string::npos)
            << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, OperatorSimTrialTest,
                         ::testing::Values(TrialCase{"on_its_trial", "", true},
                                           TrialCase{"past_its_trial", "--no-trial", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// --text-messages FILE: the text messages the operator sends reach no phone; each one, number
// and text, is a line of the file, begun anew at the start (an earlier run's accounts are gone
// with that run), and the log says where it went. A number registered by phone logs in with
// the password its message carries.
TEST(OperatorSimTextMessages, EachTextMessageIsWrittenWhereTheLogSays) {
    const std::string source = NETPHONE_SOURCE_DIR;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("operator_sim_texts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path texts = folder / "text-messages.log";
    std::ofstream(texts) << "13900000000: an earlier run's\n";
    std::ofstream(folder / "run.sh")
        << "config=" << source << "/resources/vasoClientConfigureFile.json\n"
        << "timeout 60 " << OPERATOR_SIM << " --config \"$config\" --app-store " << source
        << "/resources/AppStoreSimulator.json --media none --http-port 0 --sip-port 0"
           " --contact-backup-port 0 --social-port 0 --text-messages '"
        << texts.string()
        << "' >operator.log 2>&1 &\n"
           "pid=$!\n"
           "for i in $(seq 200); do grep -q 'HTTP API on' operator.log && break; sleep 0.1; done\n"
           "url=$(sed -n 's/^operator_sim: HTTP API on \\(http:[^ ]*\\).*/\\1/p' operator.log)\n"
           "key=$(sed -n 's/^ *\"kPublicKey\": *\"\\(.*\\)\",*$/\\1/p' \"$config\")\n"
           "number=13912340000\n"
           "sign=$(printf '%s' \"$number$key\" | md5sum | cut -d' ' -f1)\n"
           "curl -s \"$url/mobile/register?phone=$number&sign=$sign\"; echo\n"
           "password=$(sed -n 's/^13912340000: .*密码是\\([0-9]*\\).*/\\1/p' '"
        << texts.string()
        << "')\n"
           "digest=$(printf '%s' \"$password\" | md5sum | cut -d' ' -f1)\n"
           "curl -s \"$url/mobile/login?account=$number&pwd=$digest&sign=$sign\"; echo\n"
           "kill $pid; wait $pid\n"
           "cat operator.log\n";
    const OperatorRun run = runCommand("cd '" + folder.string() + "' && bash run.sh");
    std::ifstream file(texts);
    const std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::filesystem::remove_all(folder);
    EXPECT_NE(run.output.find("operator_sim: text messages to subscribers' phones written to " +
                              texts.string() + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("sms: text message to 13912340000 written to " + texts.string() + "\n"),
              std::string::npos)
        << run.output;
    const std::regex message("^13912340000: 您的网络电话密码是[0-9]{6}，请登录后修改\n$");
    EXPECT_TRUE(std::regex_match(written, message)) << written;
    // The registration, then the login with the password the message carried.
    EXPECT_NE(run.output.find("\"uid\":\"10003\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("{\"result\":0,\"reason\":\"登录成功\""), std::string::npos) << run.output;
}

}  // namespace
