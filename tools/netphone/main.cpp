// The client's main program, for the console.
//   netphone                 copies the bundle's client configuration into the settings
//                            store and shows the sandbox and the stored settings;
//   netphone phone OPTIONS   registers and takes commands from standard input (call NUMBER,
//                            dtmf KEYS, mute on|off, handsfree on|off, hangup, register,
//                            unregister, quit);
//   netphone call OPTIONS --number N [--seconds S] [--dtmf KEYS]
//                            registers, places one call of S seconds, hangs up and prints the
//                            call's quality report (R, MOS, loss).
// Every soft-phone callback is printed as one line. OPTIONS: --server HOST:PORT --user ID,
// the SIP password in NETPHONE_SIP_PASSWORD (never on the command line, where other users
// could read it), --play WAV (what the microphone says, looped; default silence),
// --record WAV (what the loudspeaker plays, 16 kHz mono).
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
#include "voip/media/SardoEngine.h"
#include "voip/signalling/SoftPhoneController.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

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

constexpr auto kRegisterWait = 10s;
constexpr auto kAnswerWait = 30s;
constexpr auto kEndWait = 10s;

void usage(std::ostream& out) {
    out << "usage: netphone\n"
           "       netphone phone --server HOST:PORT --user ID [--play WAV] [--record WAV]\n"
           "       netphone call --server HOST:PORT --user ID --number N [--seconds S]\n"
           "                     [--dtmf KEYS] [--play WAV] [--record WAV]\n"
           "Without a command: loads the bundle's client configuration into the settings\n"
           "store and prints the sandbox and the stored settings (secrets as ***).\n"
           "The SIP password comes from NETPHONE_SIP_PASSWORD. NETPHONE_HOME chooses the\n"
           "sandbox, NETPHONE_BUNDLE the bundle.\n";
}

struct PhoneOptions {
    std::string command;
    std::string server, user, number, playWav, recordWav, dtmf;
    int seconds = 10;
};

std::optional<PhoneOptions> parsePhoneOptions(int argc, char** argv) {
    PhoneOptions options;
    options.command = argv[1];
    std::map<std::string, std::string*> texts = {
        {"--server", &options.server},    {"--user", &options.user},
        {"--number", &options.number},    {"--play", &options.playWav},
        {"--record", &options.recordWav}, {"--dtmf", &options.dtmf}};
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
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
        return std::make_unique<voice::FileAudioDevice>(std::move(device));
    });
}

// Starts the soft phone with the real media engine, whose quality reports the console keeps.
bool startPhone(ConsolePhone& console, const std::shared_ptr<ConsolePhone>& observer) {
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
        !console.waitFor(ConsolePhone::kEventReady, -1, kRegisterWait, mark)) {
        std::cerr << "netphone: the library did not start\n";
        return false;
    }
    return true;
}

bool registerAccount(ConsolePhone& console, const PhoneOptions& options) {
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setServer_addr(options.server);
    phone.setUserId(options.user);
    const char* password = std::getenv("NETPHONE_SIP_PASSWORD");
    phone.setUserPwd(password ? std::optional<std::string>(password) : std::nullopt);
    const auto mark = console.mark();
    if (phone.sp_register_login() != 0) return false;
    // The registration event says how it went; the state follows it on the core's thread,
    // so after the event it gets a moment to catch up.
    auto deadline = std::chrono::steady_clock::now() + kRegisterWait;
    bool eventCame = false;
    while (!phone.sp_is_registered()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!eventCame && console.waitFor(ConsolePhone::kEventRegistration, -1, 100ms, mark)) {
            eventCame = true;
            deadline = std::min(deadline, std::chrono::steady_clock::now() + 1s);
        } else if (eventCame) {
            std::this_thread::sleep_for(10ms);
        }
    }
    return true;
}

void stopPhone() { SoftPhoneController::share().sp_destory(); }

// One call of the given length; 0 when it was answered and ended normally.
int placeCall(ConsolePhone& console, const PhoneOptions& options) {
    SoftPhoneController& phone = SoftPhoneController::share();
    auto mark = console.mark();
    console.print("calling " + options.number);
    if (phone.sp_call_phone(options.number) != 0) return 1;
    const auto answered =
        console.waitForAny({{ConsolePhone::kEventCall, ConsolePhone::kStateAnswered},
                            {ConsolePhone::kEventCallEnded, -1}},
                           kAnswerWait, mark);
    if (answered.first != ConsolePhone::kEventCall) {
        std::cerr << "netphone: the call was not answered\n";
        return 1;
    }
    mark = console.mark();
    const auto talkEnd = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
    if (!options.dtmf.empty()) {
        if (console.waitFor(ConsolePhone::kEventCallEnded, -1, 1s, mark)) return 1;
        for (char key : options.dtmf) phone.sp_send_DTMF(key);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        talkEnd - std::chrono::steady_clock::now());
    if (console.waitFor(ConsolePhone::kEventCallEnded, -1, std::max(left, 0ms), mark)) {
        std::cerr << "netphone: the call ended before its time\n";
        return 1;
    }
    phone.sp_hangup_call();
    if (!console.waitFor(ConsolePhone::kEventCallEnded, -1, kEndWait, mark)) return 1;
    return 0;
}

bool onOff(const std::string& word) { return word == "on" || word == "1" || word == "true"; }

// Commands from standard input until quit or its end.
void runCommands(ConsolePhone& console, const PhoneOptions& options) {
    SoftPhoneController& phone = SoftPhoneController::share();
    std::string line;
    console.print(
        "commands: call NUMBER, dtmf KEYS, mute on|off, handsfree on|off, hangup, "
        "register, unregister, quit");
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, argument;
        words >> command >> argument;
        int result = 0;
        if (command.empty()) {
            continue;
        } else if (command == "quit" || command == "exit") {
            break;
        } else if (command == "call") {
            result = phone.sp_call_phone(argument);
        } else if (command == "dtmf") {
            for (char key : argument) result |= phone.sp_send_DTMF(key);
        } else if (command == "mute") {
            result = phone.sp_set_mute(onOff(argument));
        } else if (command == "handsfree") {
            result = phone.sp_set_handsfree(onOff(argument));
        } else if (command == "hangup") {
            result = phone.sp_hangup_call();
            console.print(CallQuality::shared().summary());
        } else if (command == "register") {
            result = registerAccount(console, options) ? 0 : -1;
        } else if (command == "unregister") {
            result = phone.sp_unregister();
        } else {
            console.print("unknown command: " + command);
            continue;
        }
        console.print(command + ": " + std::to_string(result));
    }
}

int runPhone(const PhoneOptions& options) {
    useFileAudio(options);
    auto console = std::make_shared<ConsolePhone>(std::cout);
    if (!startPhone(*console, console)) return 1;
    if (!registerAccount(*console, options)) {
        std::cerr << "netphone: not registered at " << options.server << "\n";
        stopPhone();
        return 1;
    }
    console->print("registered as " + options.user + " at " + options.server);
    int result = 0;
    if (options.command == "call") {
        result = placeCall(*console, options);
        console->print(CallQuality::shared().summary());
        const auto mark = console->mark();
        if (SoftPhoneController::share().sp_unregister() == 0)
            console->waitFor(ConsolePhone::kEventRegistration, -1, 2s, mark);
    } else {
        runCommands(*console, options);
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
        const auto options = (command == "phone" || command == "call")
                                 ? parsePhoneOptions(argc, argv)
                                 : std::nullopt;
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
