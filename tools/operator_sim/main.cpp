// operator_sim: the operator's servers on 127.0.0.1 for local runs of the client.
//   operator_sim [--config FILE] [--http-port N] [--sip-port N] [--media voice|echo|none]
//                [--play WAV] [--record-dir DIR] [--contact-backup-port N] [--social-port N]
//                [--app-store FILE] [--answer-payload PT] [--verbose] [--help]
//                [--register answer|silent|refuse|unavailable] [--refuse-calls "STATUS [TEXT]"]
//                [--no-trial] [--text-messages FILE]
// (--help lists each option with its default.) The default files are those of the source tree
// the program was built from, whatever folder it runs in; paths given on the command line are
// taken from the folder it runs in.
// The HTTP API listens on the port of the configuration's kServerAddress unless --http-port
// says otherwise (0: an ephemeral port). The SIP server listens on UDP 5060 (the port the
// default server configuration hands out) unless --sip-port says otherwise. The SIP side
// challenges REGISTER with digest and knows the HTTP side's test account under its uid and its
// phone number, with the password the client registers with (the MD5 hex of the account
// password), kept in step when the account's password changes. Calls are answered 100, 180,
// then 200 with SDP. An answered call gets real media: an RTP peer that plays a speech file
// into the call over and over (--play, default tests/data/voice/speech8k.wav; one that cannot
// be read ends the program, and the start line names the one it plays by its absolute path)
// and records what it hears to DIR/call-<n>.wav with --record-dir (n numbered on past the
// recordings already there, which it never writes over); --media echo sends the
// client's packets straight back, --media none leaves calls without media. Runs until SIGINT
// or SIGTERM. The contact-backup service listens on port 2011 (--contact-backup-port) and
// knows the HTTP side's accounts; the social networks' pages listen on port 18062
// (--social-port), the ports the client configuration names. Every port may be 0: an
// ephemeral one, which the start lines say. A port that is taken ends the program (exit code
// 1): a second local operator would otherwise leave the client talking to the first one's
// services. Receipts of in-app purchases are checked with the app store of --app-store
// (default resources/AppStoreSimulator.json, the store the client's local runs buy from),
// whose products the goods list offers.
// --http-answer ROUTE=STATUS[:BODY] (repeatable) makes the HTTP side answer every request of
// ROUTE ("/mobile/search_balance", "/common_interface/order/charge", "*") with that status and
// body (text/html when it begins with '<'): error pages and bodies that are not JSON.
// --register silent leaves every REGISTER unanswered (a SIP server that is down), --register
// refuse answers every one 403 (a password the operator no longer takes), --register
// unavailable 503 (a server that cannot serve now); calls are then never reached.
// --refuse-calls answers every call with that failure status and reason phrase ("486",
// "403 Forbidden caller binding number").
// --no-trial: the test account is past the new user's free trial; the service configuration
// sent to it offers none ("reg_award_switch" "false"), so the client shows no trial notice.
// Text messages the operator "sends" to a subscriber's phone (a new account's password, a
// forgotten one, the code that confirms a new number) reach no phone: each is written, number
// and text, to the --text-messages FILE (begun anew at the start), the log saying so, or
// without that option into the log itself.
#include "tools/operator_sim/http/ApiConfig.h"
#include "tools/operator_sim/http/ContactBackupServer.h"
#include "tools/operator_sim/http/HttpApiServer.h"
#include "tools/operator_sim/social/SocialService.h"
#include "tools/operator_sim/media/CallMediaBridge.h"
#include "tools/operator_sim/media/RecordingNames.h"
#include "tools/operator_sim/sip/SipDigest.h"
#include "tools/operator_sim/sip/SipServer.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef OPERATOR_SIM_BUNDLE_DIR
#define OPERATOR_SIM_BUNDLE_DIR "resources"
#endif
#ifndef OPERATOR_SIM_TEST_DATA_DIR
#define OPERATOR_SIM_TEST_DATA_DIR "tests/data"
#endif

namespace {

// The default files, where the build put them (the client's bundle finds its files the same way).
const std::string kDefaultConfig = std::string(OPERATOR_SIM_BUNDLE_DIR) + "/vasoClientConfigureFile.json";
const std::string kDefaultAppStore = std::string(OPERATOR_SIM_BUNDLE_DIR) + "/AppStoreSimulator.json";
const std::string kDefaultWav = std::string(OPERATOR_SIM_TEST_DATA_DIR) + "/voice/speech8k.wav";

// The social networks' server of the client configuration.
constexpr int kDefaultSocialPort = 18062;

struct Options {
    std::string configPath = kDefaultConfig;
    std::optional<int> httpPort;
    int sipPort = 5060;
    int contactBackupPort = operator_sim::ContactBackupServer::kDefaultPort;
    int socialPort = kDefaultSocialPort;
    std::string media = "voice";
    std::string playWav = kDefaultWav;
    std::string recordDir;
    std::string appStorePath = kDefaultAppStore;
    bool verbose = false;
    bool help = false;
    int answerPayload = -1;  // -1: calls run with the client's first offered codec
    std::vector<std::pair<std::string, operator_sim::HttpServerReply>> httpAnswers;  // --http-answer
    std::string registration = "answer";  // answer, silent, refuse or unavailable
    std::optional<std::pair<int, std::string>> callRefusal;  // status, reason phrase
    bool freeTrial = true;  // --no-trial: false
    std::string textMessagesPath;  // --text-messages; empty: into the log
};

// "ROUTE=STATUS[:BODY]": a standing answer of the HTTP side.
std::optional<std::pair<std::string, operator_sim::HttpServerReply>> scriptedAnswer(
    const std::optional<std::string>& value) {
    static const std::regex pattern(R"(^(\*|/[^=]*)=([1-5][0-9][0-9])(?::([\s\S]*))?$)");
    std::smatch match;
    if (!value || !std::regex_match(*value, match, pattern)) return std::nullopt;
    const std::string body = match[3].str();
    const bool page = !body.empty() && body.front() == '<';
    return std::make_pair(match[1].str(),
                          operator_sim::HttpServerReply::text(std::stoi(match[2].str()), body,
                                                              page ? "text/html; charset=utf-8"
                                                                   : "text/plain; charset=utf-8"));
}

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

// Each option with what it is when not given. Paths given are taken from the working folder;
// the default files are the source tree's, wherever the program runs.
void usage(std::ostream& out) {
    out << "usage: operator_sim [OPTION...]\n"
           "  --config FILE            the client configuration whose keys and server port it takes\n"
           "                           (default " << kDefaultConfig << ")\n"
           "  --http-port N            the HTTP API (default: the port of the configuration's\n"
           "                           kServerAddress, 18060 without one)\n"
           "  --sip-port N             the SIP server, UDP (default 5060)\n"
           "  --contact-backup-port N  the contact-backup service (default 2011)\n"
           "  --social-port N          the social networks' pages (default 18062)\n"
           "  --media voice|echo|none  what answers a call's media (default voice)\n"
           "  --play WAV               what the voice peer plays into calls\n"
           "                           (default " << kDefaultWav << ")\n"
           "  --record-dir DIR         where the voice peer records each call, as call-<n>.wav\n"
           "                           numbered past those there (default: nowhere)\n"
           "  --no-trial               the test account is past its free trial: the service\n"
           "                           configuration sent to it offers none (default: it offers\n"
           "                           the new user's trial)\n"
           "  --app-store FILE         the app store whose receipts are credited\n"
           "                           (default " << kDefaultAppStore << ")\n"
           "  --answer-payload PT      the payload type calls are answered with (default: the\n"
           "                           client's first offered codec)\n"
           "  --http-answer ROUTE=STATUS[:BODY]\n"
           "                           answer every request of ROUTE (or * for all) with that\n"
           "                           status and body; repeatable (default: none)\n"
           "  --register answer|silent|refuse|unavailable\n"
           "                           how REGISTER is met: the registrar, no answer, 403 or 503\n"
           "                           (default answer)\n"
           "  --refuse-calls \"STATUS [TEXT]\"\n"
           "                           answer every call with that failure status and reason\n"
           "                           phrase (default: calls are answered)\n"
           "  --text-messages FILE     where each text message sent to a subscriber's phone is\n"
           "                           written, number and text, begun anew at the start\n"
           "                           (default: into the log)\n"
           "  --verbose                log every request (default off)\n"
           "  --help                   this text\n"
           "A port of 0 takes a free one; the start lines say which. Paths given are taken from\n"
           "the working folder; the default files are those of the source tree it was built from.\n";
}

// A port argument: 0 (ephemeral) to 65535.
std::optional<int> portNumber(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    char* end = nullptr;
    const long port = std::strtol(value->c_str(), &end, 10);
    if (*end != '\0' || port < 0 || port > 65535) return std::nullopt;
    return static_cast<int>(port);
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (argument == "--config") {
            auto value = next();
            if (!value) return std::nullopt;
            options.configPath = *value;
        } else if (argument == "--http-port") {
            auto port = portNumber(next());
            if (!port) return std::nullopt;
            options.httpPort = *port;
        } else if (argument == "--sip-port") {
            auto port = portNumber(next());
            if (!port) return std::nullopt;
            options.sipPort = *port;
        } else if (argument == "--contact-backup-port") {
            auto port = portNumber(next());
            if (!port) return std::nullopt;
            options.contactBackupPort = *port;
        } else if (argument == "--social-port") {
            auto port = portNumber(next());
            if (!port) return std::nullopt;
            options.socialPort = *port;
        } else if (argument == "--media") {
            auto value = next();
            if (!value || (*value != "voice" && *value != "echo" && *value != "none"))
                return std::nullopt;
            options.media = *value;
        } else if (argument == "--answer-payload") {
            const auto payload = portNumber(next());
            if (!payload || *payload > 127) return std::nullopt;
            options.answerPayload = *payload;
        } else if (argument == "--play") {
            auto value = next();
            if (!value) return std::nullopt;
            options.playWav = *value;
        } else if (argument == "--record-dir") {
            auto value = next();
            if (!value) return std::nullopt;
            options.recordDir = *value;
        } else if (argument == "--no-trial") {
            options.freeTrial = false;
        } else if (argument == "--app-store") {
            auto value = next();
            if (!value) return std::nullopt;
            options.appStorePath = *value;
        } else if (argument == "--http-answer") {
            auto answer = scriptedAnswer(next());
            if (!answer) return std::nullopt;
            options.httpAnswers.push_back(std::move(*answer));
        } else if (argument == "--register") {
            auto value = next();
            if (!value || (*value != "answer" && *value != "silent" && *value != "refuse" &&
                           *value != "unavailable"))
                return std::nullopt;
            options.registration = *value;
        } else if (argument == "--refuse-calls") {
            auto value = next();
            static const std::regex refusalPattern(R"(^([3-6][0-9][0-9])(?: (.+))?$)");
            std::smatch match;
            if (!value || !std::regex_match(*value, match, refusalPattern)) return std::nullopt;
            options.callRefusal = std::make_pair(std::stoi(match[1].str()), match[2].str());
        } else if (argument == "--text-messages") {
            auto value = next();
            if (!value || value->empty()) return std::nullopt;
            options.textMessagesPath = *value;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--help") {
            options.help = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The port of the configuration's kServerAddress ("http://127.0.0.1:18060"), if any.
std::optional<int> configuredHttpPort(const std::string& configPath) {
    std::ifstream file(configPath);
    const auto json = nlohmann::json::parse(file, nullptr, false);
    if (!json.is_object() || !json.contains("kServerAddress") ||
        !json["kServerAddress"].is_string())
        return std::nullopt;
    static const std::regex portPattern(R"(^https?://[^/:]+:(\d+))");
    std::smatch match;
    const std::string address = json["kServerAddress"].get<std::string>();
    if (!std::regex_search(address, match, portPattern)) return std::nullopt;
    return std::stoi(match[1].str());
}

// The services log from threads of their own: each line goes out whole, in one write, so two
// threads' lines never run into each other.
void logLine(const char* service, const std::string& line) {
    static std::mutex writing;
    std::string whole = std::string(service) + ": " + line;
    while (!whole.empty() && (whole.back() == '\n' || whole.back() == '\r')) whole.pop_back();
    whole += '\n';
    const std::lock_guard lock(writing);
    std::cerr.flush();
    for (std::size_t written = 0; written < whole.size();) {
        const ssize_t n = ::write(STDERR_FILENO, whole.data() + written, whole.size() - written);
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

// Where the text messages the operator sends are read, since no phone receives them: each one,
// number and text, a line of the file (begun anew here), or of the log without a file. False
// when the file cannot be written.
bool deliverTextMessages(const Options& options, operator_sim::HttpApiServer& http) {
    const std::string path = options.textMessagesPath;
    if (path.empty()) {
        http.dataSet().setSmsListener([](const operator_sim::DefaultDataSet::SentSms& sms) {
            logLine("sms", "to " + sms.phone + ": " + sms.text);
        });
        return true;
    }
    if (!std::ofstream(path, std::ios::trunc)) {
        std::cerr << "operator_sim: cannot write the text messages to " << path << "\n";
        return false;
    }
    http.dataSet().setSmsListener([path](const operator_sim::DefaultDataSet::SentSms& sms) {
        std::ofstream(path, std::ios::app) << sms.phone << ": " << sms.text << "\n";
        logLine("sms", "text message to " + sms.phone + " written to " + path);
    });
    std::cout << "operator_sim: text messages to subscribers' phones written to " << path
              << std::endl;
    return true;
}

// After a service's bind error: how to run beside whatever holds its port.
std::string withFreePortHint(const char* option, int port) {
    if (port == 0) return {};
    return std::string(" (") + option + " 0 takes a free port)";
}

std::unique_ptr<operator_sim::HttpApiServer> startHttpSide(const Options& options,
                                                           const operator_sim::ApiConfig& config) {
    auto server = std::make_unique<operator_sim::HttpApiServer>(config);
    if (options.verbose)
        server->setLog([](const std::string& line) { logLine("http", line); });
    const int port =
        options.httpPort.value_or(configuredHttpPort(options.configPath).value_or(18060));
    std::string error;
    if (!server->start(static_cast<std::uint16_t>(port), "127.0.0.1", &error)) {
        std::cerr << "operator_sim: HTTP side: " << error << withFreePortHint("--http-port", port) << "\n";
        return nullptr;
    }
    std::cout << "operator_sim: HTTP API on " << server->baseUrl() << std::endl;
    for (const auto& [route, reply] : options.httpAnswers) {
        server->scriptAlways(route, reply);
        std::cout << "operator_sim: " << route << " answers HTTP " << reply.status << std::endl;
    }
    return server;
}

// Without a readable store the rest still serves; in-app purchases are then refused.
void useAppStore(const Options& options, operator_sim::HttpApiServer& http) {
    std::ifstream file(options.appStorePath);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string error = file ? std::string() : "cannot be read";
    if (file && http.dataSet().setAppStore(text, &error)) {
        std::cout << "operator_sim: app store of " << options.appStorePath << std::endl;
    } else {
        std::cerr << "operator_sim: no app store: " << options.appStorePath << ": " << error << "\n";
    }
}

std::unique_ptr<operator_sim::ContactBackupServer> startContactBackupSide(
    const Options& options, const operator_sim::ApiConfig& config, operator_sim::HttpApiServer& http) {
    auto server = std::make_unique<operator_sim::ContactBackupServer>(config, &http.dataSet());
    if (options.verbose)
        server->setLog([](const std::string& line) { logLine("contact backup", line); });
    std::string error;
    if (!server->start(static_cast<std::uint16_t>(options.contactBackupPort), "127.0.0.1", &error)) {
        std::cerr << "operator_sim: contact backup: " << error
                  << withFreePortHint("--contact-backup-port", options.contactBackupPort) << "\n";
        return nullptr;
    }
    std::cout << "operator_sim: contact backup on " << server->baseUrl() << std::endl;
    return server;
}

std::unique_ptr<operator_sim::SipServer> startSipSide(const Options& options) {
    auto server = std::make_unique<operator_sim::SipServer>();
    if (options.verbose)
        server->setLog([](const std::string& line) { logLine("sip", line); });
    std::string error;
    if (!server->start(static_cast<std::uint16_t>(options.sipPort), "127.0.0.1", &error)) {
        std::cerr << "operator_sim: SIP side: " << error << withFreePortHint("--sip-port", options.sipPort) << "\n";
        return nullptr;
    }
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    server->setRegistrar(registrar);
    if (options.registration != "answer") {
        // Before the challenge: the client hears nothing, or the refusal, from its first try.
        operator_sim::SipScript registerScript;
        registerScript.beforeChallenge = true;
        if (options.registration == "refuse") registerScript.answers = {operator_sim::sipFailure(403)};
        if (options.registration == "unavailable") registerScript.answers = {operator_sim::sipFailure(503)};
        server->scriptAlways("REGISTER", registerScript);
    }
    if (options.callRefusal) {
        operator_sim::SipScript refusal;
        refusal.answers = {operator_sim::sipFailure(options.callRefusal->first, options.callRefusal->second)};
        server->scriptAlways("INVITE", refusal);
    }
    operator_sim::SipCallSettings calls = server->calls();
    calls.preferredPayload = options.answerPayload;
    server->setCalls(calls);
    std::cout << "operator_sim: SIP server on " << server->uri() << " (realm " << server->realm()
              << ")" << std::endl;
    return server;
}

// The WAV the voice peer plays, as an absolute path: every call opens it again, and the
// start line names the very file (a relative default names nothing from another folder).
// Empty, with the reason on the error stream, when it is no sound file that can be read.
std::string playableWav(const std::string& given) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(given, error).lexically_normal();
    SF_INFO info{};
    SNDFILE* file = error ? nullptr : sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        std::cerr << "operator_sim: media side: cannot play " << (error ? given : path.string()) << ": "
                  << (error ? error.message() : sf_strerror(nullptr))
                  << " (--play WAV names another; --media echo or none plays none)\n";
        return {};
    }
    sf_close(file);
    return path.string();
}

// Answered calls get an RTP peer at the address the SIP server's SDP hands out.
// `wav`: what the voice peer plays (playableWav).
std::unique_ptr<operator_sim::CallMediaBridge> startMediaSide(const Options& options, const std::string& wav,
                                                              operator_sim::SipServer& sip) {
    if (options.media == "none") return nullptr;
    operator_sim::CallMediaOptions media;
    media.peer.mode = options.media == "echo" ? operator_sim::RtpPeerMode::Echo
                                              : operator_sim::RtpPeerMode::Voice;
    media.peer.localIp = sip.host();
    media.peer.playWav = wav;
    if (!options.recordDir.empty()) {
        media.recordPath = [names = operator_sim::RecordingNames(options.recordDir)](int callNumber) {
            return names.forCall(callNumber);
        };
    }
    // Call lines always go to the log: they say where a call's media went.
    media.log = [](const std::string& line) { logLine("media", line); };
    auto bridge = std::make_unique<operator_sim::CallMediaBridge>(sip, std::move(media));
    std::string error;
    if (!bridge->start(&error)) {
        std::cerr << "operator_sim: media side: " << error << "\n";
        return nullptr;
    }
    std::cout << "operator_sim: call media: " << options.media
              << (options.media == "voice" ? " playing " + wav : std::string())
              << std::endl;
    return bridge;
}

// The SIP accounts follow the HTTP side's test account: the client registers with its user
// id (or phone number) and the MD5 hex of the account password.
void syncSipAccounts(operator_sim::HttpApiServer& http, operator_sim::SipServer& sip,
                     std::string& lastPassword) {
    const operator_sim::TestAccount account = http.dataSet().account();
    if (account.password == lastPassword) return;
    lastPassword = account.password;
    const std::string sipPassword = operator_sim::SipDigest::md5Hex(account.password);
    // The client's digest user name carries the server's host ("10001@127.0.0.1").
    for (const std::string& user : {account.uid, account.phone}) {
        sip.setAccount(user, sipPassword);
        sip.setAccount(user + "@" + sip.host(), sipPassword);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        usage(std::cerr);
        return 2;
    }
    if (options->help) {
        usage(std::cout);
        return 0;
    }
    std::string error;
    const auto config =
        operator_sim::ApiConfig::fromClientConfiguration(options->configPath, &error);
    if (!config) {
        std::cerr << "operator_sim: " << error << "\n";
        return 1;
    }

    // Before any service starts: a run whose calls would have no voice ends at once.
    const std::string wav = options->media == "voice" ? playableWav(options->playWav) : std::string();
    if (options->media == "voice" && wav.empty()) return 1;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    auto http = startHttpSide(*options, *config);
    if (!http) return 1;
    useAppStore(*options, *http);
    if (!deliverTextMessages(*options, *http)) return 1;
    if (!options->freeTrial) {
        operator_sim::TestAccount account = http->dataSet().account();
        account.freeTrial = false;
        http->dataSet().setAccount(account);
        std::cout << "operator_sim: account " << account.uid << " is past its free trial: offered none" << std::endl;
    }
    auto contactBackup = startContactBackupSide(*options, *config, *http);
    if (!contactBackup) return 1;
    auto sip = startSipSide(*options);
    if (!sip) return 1;
    // The configuration hands out the SIP server this run listens on.
    http->dataSet().setDirectCallServer(sip->host(), sip->port());
    auto media = startMediaSide(*options, wav, *sip);
    if (options->media != "none" && !media) return 1;

    operator_sim::SocialService social;
    if (!social.start(static_cast<std::uint16_t>(options->socialPort), "127.0.0.1", &error)) {
        std::cerr << "operator_sim: social networks: " << error
                  << withFreePortHint("--social-port", options->socialPort) << "\n";
        return 1;
    }
    std::cout << "operator_sim: social networks on " << social.baseUrl() << std::endl;

    std::string lastPassword;
    syncSipAccounts(*http, *sip, lastPassword);
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        syncSipAccounts(*http, *sip, lastPassword);
    }
    if (media) media->stop();
    social.stop();
    sip->stop();
    if (contactBackup) contactBackup->stop();
    http->stop();
    return 0;
}
