#pragma once
// The console's work on the soft phone: registering the account, one timed call, and the
// commands typed (or piped) on standard input, each answered with one line:
//   call NUMBER          dtmf KEYS           mute on|off         handsfree on|off (speaker)
//   hangup               register [SERVER USER]                  unregister
//   registered           log LEVEL PATH      wait MILLISECONDS   quit (exit)
// A result is printed as "result NAME CODE", a refused line as "error ..."; dtmf says which
// keys went, or why none did. The SIP password never comes through a command: it is set once,
// from the environment, in the account.
#include <chrono>
#include <istream>
#include <optional>
#include <string>

#include "tools/netphone/ConsolePhone.h"
#include "tools/netphone/PhoneCommand.h"
#include "voip/signalling/ua/Config.h"

struct PhoneAccount {
    std::string server;  // HOST:PORT
    std::string user;
    std::optional<std::string> displayName;
    std::optional<std::string> password;
};

class PhoneSession {
public:
    PhoneSession(ConsolePhone& console, PhoneAccount account);

    // Registers the account and waits until the soft phone says it is registered.
    bool registerAccount();
    // One call of the given length with the DTMF keys sent once it is answered; 0 when it was
    // answered and ended normally.
    int placeCall(const std::string& number, std::chrono::seconds length, const std::string& dtmf);

    // Logs out and waits for the server's answer to the un-REGISTER, which the console prints;
    // says so when the server refuses it, or when none comes before the un-REGISTER gives up.
    // sp_unregister's result.
    int unregister();
    // True when every key is one the phone can send (0-9, *, #, A-D) and there is one.
    static bool validDtmfKeys(const std::string& keys);

    // Runs one command; false for quit.
    bool run(const PhoneCommand& command);
    // Commands from the stream until quit or its end.
    void runAll(std::istream& in);

    std::chrono::milliseconds registerWait{std::chrono::seconds(10)};
    std::chrono::milliseconds answerWait{std::chrono::seconds(30)};
    std::chrono::milliseconds endWait{std::chrono::seconds(10)};
    // An un-REGISTER's transaction gives up after 64 T1; a moment more for its end to arrive.
    std::chrono::milliseconds unregisterWait{64 * ua::Config::kDefaultT1Ms + 1000};

private:
    bool needs(const PhoneCommand& command, std::size_t count);
    void refuse(const std::string& why);
    void result(const std::string& name, int code);
    void runRegister(const PhoneCommand& command);
    void runUnregister();
    // Sends the keys one after another and says which went, or why the rest did not.
    void sendDtmf(const std::string& keys);
    void runDtmf(const PhoneCommand& command);
    void runSwitch(const PhoneCommand& command);
    void runLog(const PhoneCommand& command);
    void runWait(const PhoneCommand& command);

    ConsolePhone& console_;
    PhoneAccount account_;
};
