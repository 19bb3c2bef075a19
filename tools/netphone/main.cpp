// The client's main program, for the console.
//   netphone                 copies the bundle's client configuration into the settings
//                            store and shows the sandbox and the stored settings;
//   netphone phone OPTIONS   registers and takes commands from standard input, one a line
//                            (call NUMBER, dtmf KEYS, mute on|off, handsfree on|off, hangup,
//                            register [SERVER USER], unregister, registered, log LEVEL PATH,
//                            wait MS, quit; see PhoneSession.h);
//   netphone call OPTIONS --number N [--seconds S] [--dtmf KEYS]
//                            registers, places one call of S seconds, hangs up and prints the
//                            call's quality report (R, MOS, loss).
// Every soft-phone callback is printed as one line. OPTIONS: --server HOST:PORT --user ID
// [--display NAME]; the SIP password in NETPHONE_SIP_PASSWORD (never on the command line,
// where other users could read it); --play WAV (what the microphone says, looped; default
// silence); --record WAV (what the loudspeaker plays, 16 kHz mono); --log PATH (the library's
// own output, its log and raw call reports, appended there with the console's lines, instead
// of on standard error); --verbose (with --log, on standard error too).
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/voice/AudioDeviceFactory.h"
#include "platform/voice/FileAudioDevice.h"
#include "tools/netphone/CallQuality.h"
#include "tools/netphone/ConsolePhone.h"
#include "tools/netphone/LibraryOutput.h"
#include "tools/netphone/PhoneSession.h"
#include "voip/media/SardoEngine.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Keys whose values are never shown: the account password, the request signing key and
// whatever the logger treats as sensitive.
bool isHidden(std::string_view key) {
    return CommonFunc::IsSecretSetting(key) || key == setting_key::kPublicKey ||
           platform::Logger::isSensitiveKey(key);
}

std::string display(const std::string& key, const platform::Value& value) {
    if (isHidden(key)) return "***";
    if (value.isText()) return *value.text();
    return value.toJson();
}

bool loadClientConfiguration() {
    const auto configuration = CommonFunc::clientConfigureFromBundle();
    if (!configuration) {
        std::cerr << "netphone: no client configuration \"vasoClientConfigureFile\" in the bundle "
                  << platform::Bundle::main().folder() << "\n";
        return false;
    }
    CommonFunc::setClientConfigureData(*configuration);
    return true;
}

void printSettings() {
    auto& defaults = platform::UserDefaults::standard();
    std::cout << "Sandbox:   " << platform::Sandbox::current().root().string() << "\n"
              << "Bundle:    " << platform::Bundle::main().folder().string() << "\n"
              << "Settings:  " << defaults.file().string() << "\n";
    for (const auto& key : defaults.keys()) {
        std::cout << "  " << key << " = " << display(key, defaults.objectForKey(key)) << "\n";
    }
    if (platform::SecretStore::shared().get(setting_key::zqpsw)) {
        std::cout << "  " << setting_key::zqpsw << " = *** (secret store)\n";
    }
}

using namespace std::chrono_literals;

constexpr auto kStartWait = 10s;

void usage(std::ostream& out) {
    out << "usage: netphone\n"
           "       netphone phone --server HOST:PORT --user ID [--display NAME] [--play WAV]\n"
           "                      [--record WAV] [--log PATH [--verbose]]\n"
           "       netphone call --server HOST:PORT --user ID [--display NAME] --number N\n"
           "                     [--seconds S] [--dtmf KEYS] [--play WAV] [--record WAV]\n"
           "                     [--log PATH [--verbose]]\n"
           "Without a command: loads the bundle's client configuration into the settings\n"
           "store and prints the sandbox and the stored settings (secrets as ***).\n"
           "The console's own lines go to standard output; the library's log and raw call\n"
           "reports to standard error, or with --log appended to PATH (with the console's\n"
           "lines among them), and with --verbose to standard error as well.\n"
           "The SIP password comes from NETPHONE_SIP_PASSWORD. NETPHONE_HOME chooses the\n"
           "sandbox, NETPHONE_BUNDLE the bundle.\n";
}

struct PhoneOptions {
    std::string command;
    std::string server, user, display, number, playWav, recordWav, dtmf, logPath;
    int seconds = 10;
    bool verbose = false;
};

// Nothing when the arguments are wrong; *refusal then says why when a plain usage text would
// not (an option that needs another).
std::optional<PhoneOptions> parsePhoneOptions(int argc, char** argv, std::string* refusal) {
    PhoneOptions options;
    options.command = argv[1];
    std::map<std::string, std::string*> texts = {
        {"--server", &options.server},   {"--user", &options.user},
        {"--display", &options.display}, {"--number", &options.number},
        {"--play", &options.playWav},    {"--record", &options.recordWav},
        {"--dtmf", &options.dtmf},       {"--log", &options.logPath}};
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (auto found = texts.find(argument); found != texts.end()) {
            *found->second = value;
        } else if (argument == "--seconds") {
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || seconds < 1 || seconds > 3600) return std::nullopt;
            options.seconds = static_cast<int>(seconds);
        } else {
            return std::nullopt;
        }
    }
    if (options.server.empty() || options.user.empty()) return std::nullopt;
    if (options.command == "call" && options.number.empty()) return std::nullopt;
    if (!options.dtmf.empty() && !PhoneSession::validDtmfKeys(options.dtmf)) return std::nullopt;
    if (options.verbose && options.logPath.empty()) {
        *refusal =
            "--verbose needs --log PATH: it puts the library's output on standard error as well "
            "as in the log file, and without --log that output is on standard error already";
        return std::nullopt;
    }
    return options;
}

// The engine's audio device: files instead of a sound card.
void useFileAudio(const PhoneOptions& options) {
    const std::string play = options.playWav, record = options.recordWav;
    voice::AudioDeviceFactory::setMaker([play, record] {
        voice::FileAudioDevice::Options device;
        device.pacing = voice::Pacing::Paced;
        device.microphoneWav = play;
        device.loopMicrophone = true;
        device.playoutWav = record;
        device.keepPlayout = false;
        device.keepRecording = false;
        return std::make_unique<voice::FileAudioDevice>(std::move(device));
    });
}

// Starts the soft phone with the real media engine, whose quality reports the console keeps.
bool startPhone(ConsolePhone& console, const std::shared_ptr<ConsolePhone>& observer,
                std::ostream& errors) {
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setMediaEngineFactory([] {
        auto engine = std::make_unique<qx_media_engine::SardoEngine>();
        engine->RegisterEventCallback(&CallQuality::onEngineEvent);
        return engine;
    });
    phone.setDelegate(observer);
    phone.setReportDelegate(observer);
    phone.setPlatform("linux");
    phone.setName("netphone");
    phone.setVersion("1.0");
    const auto mark = console.mark();
    if (phone.sp_start() != 0 ||
        !console.waitFor(ConsolePhone::kEventReady, -1, kStartWait, mark)) {
        errors << "netphone: the library did not start" << std::endl;
        return false;
    }
    return true;
}

void stopPhone() { SoftPhoneController::share().sp_destory(); }

// The SIP password is read from the environment only: on the command line any user of the
// machine could read it in the process list.
PhoneAccount accountFrom(const PhoneOptions& options) {
    PhoneAccount account;
    account.server = options.server;
    account.user = options.user;
    if (!options.display.empty()) account.displayName = options.display;
    if (const char* password = std::getenv("NETPHONE_SIP_PASSWORD")) account.password = password;
    return account;
}

int runPhone(const PhoneOptions& options) {
    // A write into a pipe nobody reads any more (the library's log on a /dev/stderr it still
    // holds once its output's reader has stopped, standard output into a program that ended)
    // fails rather than ending the program before it has unregistered.
    std::signal(SIGPIPE, SIG_IGN);
    LibraryOutput output(options.logPath, options.verbose);
    if (!output.ok()) {
        std::cerr << "netphone: " << output.error() << "\n";
        return 1;
    }
    useFileAudio(options);
    auto console = std::make_shared<ConsolePhone>(output.console());
    if (!startPhone(*console, console, output.errors())) return 1;
    PhoneSession session(*console, accountFrom(options));
    if (!session.registerAccount()) {
        output.errors() << "netphone: not registered at " << options.server << std::endl;
        stopPhone();
        return 1;
    }
    console->print("registered as " + options.user + " at " + options.server);
    int result = 0;
    if (options.command == "call") {
        result =
            session.placeCall(options.number, std::chrono::seconds(options.seconds), options.dtmf);
        console->print(CallQuality::shared().summary());
        session.unregister();
    } else {
        session.runAll(std::cin);
    }
    stopPhone();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            usage(std::cout);
            return 0;
        }
    }
    if (argc > 1) {
        const std::string command = argv[1];
        std::string refusal;
        const auto options = (command == "phone" || command == "call")
                                 ? parsePhoneOptions(argc, argv, &refusal)
                                 : std::nullopt;
        if (!options && !refusal.empty()) {
            std::cerr << "netphone: " << refusal << " (netphone --help)\n";
            return 2;
        }
        if (!options) {
            usage(std::cerr);
            return 2;
        }
        return runPhone(*options);
    }
    if (!loadClientConfiguration()) return 1;
    printSettings();
    return 0;
}
