/*
 * Drives the soft phone controller from console commands and from whole scripted calls. Each
 * command is parsed and checked, then passed to the controller, and its return code is printed as
 * a result line. A failed check prints an error line instead and sends nothing. Waits go through
 * ConsolePhone, with a mark taken before each controller call, so a callback that arrives before
 * the wait starts still counts. The account kept here may be replaced by register, and both
 * registering and unregistering read it.
 */
#include "tools/netphone/PhoneSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <thread>
#include <utility>

#include "tools/netphone/CallQuality.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

using namespace std::chrono_literals;

namespace {

// The upper bound for the wait command, in milliseconds.
constexpr long kLongestWaitMs = 600000;

// A whole decimal number, or nothing (no trailing text, no overflow).
std::optional<long> wholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Rejects trailing text and overflow: "12" gives 12, while "12ms" and a number past long's
    // range give nothing. A sign is accepted, so "-3" gives -3.
    if (errno != 0 || *end != '\0') return std::nullopt;
    return value;
}

std::optional<bool> onOff(const std::string& word) {
    if (word == "on") return true;
    if (word == "off") return false;
    return std::nullopt;
}

bool isDtmfKey(char key) {
    return (key >= '0' && key <= '9') || key == '*' || key == '#' || (key >= 'A' && key <= 'D');
}

}  // namespace

bool PhoneSession::validDtmfKeys(const std::string& keys) {
    return !keys.empty() && std::all_of(keys.begin(), keys.end(), isDtmfKey);
}

PhoneSession::PhoneSession(ConsolePhone& console, PhoneAccount account)
    : console_(console), account_(std::move(account)) {}

bool PhoneSession::registerAccount() {
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setServer_addr(account_.server);
    phone.setUserId(account_.user);
    phone.setUserDisplay(account_.displayName);
    phone.setUserPwd(account_.password);
    // The mark is taken before login, so a registration event that comes before the wait begins is
    // still found.
    const auto mark = console_.mark();
    if (phone.sp_register_login() != 0) return false;
    // The registration event says how it went; the state follows it on the core's thread,
    // so after the event it gets a moment to catch up.
    auto deadline = std::chrono::steady_clock::now() + registerWait;
    bool eventCame = false;
    while (!phone.sp_is_registered()) {
        // If no registration event ever comes, this returns false once registerWait has passed.
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!eventCame && console_.waitFor(ConsolePhone::kEventRegistration, -1, 100ms, mark)) {
            eventCame = true;
            // After the event, the deadline shrinks to at most one second more and the state is
            // polled every 10 ms. A registration that never takes hold therefore returns false
            // within a second.
            deadline = std::min(deadline, std::chrono::steady_clock::now() + 1s);
        } else if (eventCame) {
            std::this_thread::sleep_for(10ms);
        }
    }
    return true;
}

// Returns 0 when the call was answered, lasted its length and ended on hangup, and 1 otherwise.
int PhoneSession::placeCall(const std::string& number, std::chrono::seconds length,
                            const std::string& dtmf) {
    SoftPhoneController& phone = SoftPhoneController::share();
    auto mark = console_.mark();
    console_.print("calling " + number);
    if (phone.sp_call_phone(number) != 0) return 1;
    // Either the answer or an end counts. A timeout gives {-1, -1}, and both a timeout and an end
    // are reported as not answered.
    const auto answered =
        console_.waitForAny({{ConsolePhone::kEventCall, ConsolePhone::kStateAnswered},
                             {ConsolePhone::kEventCallEnded, -1}},
                            answerWait, mark);
    if (answered.first != ConsolePhone::kEventCall) {
        console_.print("netphone: the call was not answered");
        return 1;
    }
    // A fresh mark, so only ends after the answer are looked at.
    mark = console_.mark();
    // Measured before the DTMF keys, so the time they take counts against the call's length.
    const auto talkEnd = std::chrono::steady_clock::now() + length;
    if (!dtmf.empty()) {
        // The keys go out one second after the answer; an end within that second fails the call.
        if (console_.waitFor(ConsolePhone::kEventCallEnded, -1, 1s, mark)) return 1;
        sendDtmf(dtmf);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        talkEnd - std::chrono::steady_clock::now());
    // If the keys took longer than the length, the wait is zero and only ends already recorded are
    // checked. For example, a 2 s length with keys taking 3 s gives left = -1000 ms, so the wait
    // is 0 ms.
    if (console_.waitFor(ConsolePhone::kEventCallEnded, -1, std::max(left, 0ms), mark)) {
        console_.print("netphone: the call ended before its time");
        return 1;
    }
    phone.sp_hangup_call();
    // The call counts as done only when its end arrives within endWait.
    if (!console_.waitFor(ConsolePhone::kEventCallEnded, -1, endWait, mark)) return 1;
    return 0;
}

void PhoneSession::runAll(std::istream& in) {
    console_.print(
        "commands: call NUMBER, dtmf KEYS, mute on|off, handsfree on|off, hangup, "
        "register [SERVER USER], unregister, registered, log LEVEL PATH, wait MS, quit");
    for (std::string line; std::getline(in, line);) {
        // Reading stops at the end of input or at quit or exit.
        if (!run(PhoneCommand::parse(line))) break;
    }
}

bool PhoneSession::run(const PhoneCommand& command) {
    SoftPhoneController& phone = SoftPhoneController::share();
    const std::string& name = command.name;
    if (command.empty()) return true;
    if (name == "quit" || name == "exit") return false;
    if (name == "call") {
        // Only starts the call; unlike placeCall it waits for nothing.
        if (needs(command, 1)) result(name, phone.sp_call_phone(command.args[0]));
    } else if (name == "dtmf") {
        runDtmf(command);
    } else if (name == "mute" || name == "handsfree" || name == "speaker") {
        runSwitch(command);
    } else if (name == "hangup") {
        result(name, phone.sp_hangup_call());
        // The summary of the last quality report is printed right after the hangup's result.
        console_.print(CallQuality::shared().summary());
    } else if (name == "register") {
        runRegister(command);
    } else if (name == "unregister") {
        runUnregister();
    } else if (name == "registered") {
        console_.print(std::string("registered ") + (phone.sp_is_registered() ? "yes" : "no"));
    } else if (name == "log") {
        runLog(command);
    } else if (name == "wait") {
        runWait(command);
    } else {
        refuse("unknown command " + name);
    }
    return true;
}

bool PhoneSession::needs(const PhoneCommand& command, std::size_t count) {
    // Only the minimum count is checked; extra arguments are ignored.
    if (command.args.size() >= count) return true;
    refuse(command.name + " needs " + std::to_string(count) + " argument(s)");
    return false;
}

void PhoneSession::refuse(const std::string& why) { console_.print("error " + why); }

void PhoneSession::result(const std::string& name, int code) {
    console_.print("result " + name + " " + std::to_string(code));
}

// "register" again with the account given at the start, or "register SERVER USER" for
// another one. A third word is refused rather than guessed at: it would most likely be a
// password, which must not travel through typed commands, scripts or the terminal's history.
void PhoneSession::runRegister(const PhoneCommand& command) {
    if (command.args.size() == 1 || command.args.size() > 2) {
        refuse(
            "register takes no arguments or SERVER USER; the password comes from "
            "NETPHONE_SIP_PASSWORD");
        return;
    }
    // The new server and user stay in the account even if registration then fails, and a later
    // unregister uses them.
    if (command.args.size() == 2) {
        account_.server = command.args[0];
        account_.user = command.args[1];
    }
    const bool registered = registerAccount();
    result(command.name, registered ? 0 : -1);
    if (registered) console_.print("registered as " + account_.user + " at " + account_.server);
}

void PhoneSession::runUnregister() { result("unregister", unregister()); }

// The library tells the logout at once on its event thread, before any answer; that telling is
// waited for, and the server's answer after it (done or refused), so that what the console says
// of them comes before the next command's lines, and before a quit ends that thread.
int PhoneSession::unregister() {
    SoftPhoneController& phone = SoftPhoneController::share();
    const std::string server = "sip:" + account_.server;
    // Read before logging out: only a registered account can get an answer from the server.
    const bool registered = phone.sp_is_registered();
    const auto mark = console_.mark();
    // The count before the logout is the mark for the server's answer.
    const auto answered = console_.serverUnregistrations();
    const int code = phone.sp_unregister();
    // A nonzero code from the controller is returned without waiting for anything.
    if (code != 0) return code;
    // Whatever this wait finds, the logout goes on.
    console_.waitFor(ConsolePhone::kEventUnregistration, -1, endWait, mark);
    if (!registered) {
        console_.print("netphone: not registered at " + server + ": no answer to wait for");
        return code;
    }
    const auto answer = console_.waitForServerUnregistration(unregisterWait, answered);
    if (!answer) {
        console_.print("netphone: " + server +
                       " did not answer the unregistration (logged out here all the same)");
    } else if (answer->refused()) {
        console_.print("netphone: " + server + " refused the unregistration (" + answer->status +
                       "; logged out here all the same)");
    }
    return code;
}

// Says which keys went: all of them, or those before the first the phone refused, and why.
void PhoneSession::sendDtmf(const std::string& keys) {
    std::string sent;
    for (char key : keys) {
        if (SoftPhoneController::share().sp_send_DTMF(key) != 0) break;
        sent += key;
    }
    // For example, with a call connected and '#' refused, keys "12#" print "dtmf 12 of 12# sent:
    // the call refused key #".
    if (sent == keys) {
        console_.print("dtmf " + keys + " sent");
        return;
    }
    // keys[sent.size()] is the first key the phone refused, since sending stops there.
    const std::string why = console_.callConnected()
                                ? std::string("the call refused key ") + keys[sent.size()]
                                : std::string("no call is connected");
    console_.print("netphone: dtmf " + (sent.empty() ? std::string("none") : sent) + " of " +
                   keys + " sent: " + why);
}

void PhoneSession::runDtmf(const PhoneCommand& command) {
    if (!needs(command, 1)) return;
    const std::string& keys = command.args[0];
    if (!validDtmfKeys(keys)) {
        refuse("dtmf takes keys 0-9, *, #, A-D");
        return;
    }
    sendDtmf(keys);
}

void PhoneSession::runSwitch(const PhoneCommand& command) {
    if (!needs(command, 1)) return;
    const auto on = onOff(command.args[0]);
    if (!on) {
        refuse(command.name + " takes on or off");
        return;
    }
    SoftPhoneController& phone = SoftPhoneController::share();
    result(command.name,
           command.name == "mute" ? phone.sp_set_mute(*on) : phone.sp_set_handsfree(*on));
}

void PhoneSession::runLog(const PhoneCommand& command) {
    if (!needs(command, 2)) return;
    const auto level = wholeNumber(command.args[0]);
    // The level is checked against int's range because it is parsed as a long.
    if (!level || *level < std::numeric_limits<int>::min() ||
        *level > std::numeric_limits<int>::max()) {
        refuse("log level must be a number");
        return;
    }
    result(command.name,
           SoftPhoneController::share().sp_set_logLevel(static_cast<int>(*level), command.args[1]));
}

// For scripts piped in: lets a call ring or talk for a while before the next line.
void PhoneSession::runWait(const PhoneCommand& command) {
    if (!needs(command, 1)) return;
    const auto ms = wholeNumber(command.args[0]);
    // Values below 0 or above kLongestWaitMs are refused, so one wait blocks the command loop for
    // at most ten minutes.
    if (!ms || *ms < 0 || *ms > kLongestWaitMs) {
        refuse("wait takes 0 to " + std::to_string(kLongestWaitMs) + " milliseconds");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
}
