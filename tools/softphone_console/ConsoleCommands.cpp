/*
 * Turns console lines into calls on the shared soft phone controller. parse_console_command splits
 * a line into a name and arguments, returning an empty name for lines to skip. run_console_command
 * dispatches on that name, checks arguments through needs and on_off, and prints the controller's
 * integer result as "result <name> <code>" through result_line. Bad input prints an "error" line
 * and still returns true so reading goes on; only "quit" returns false.
 */
#include "tools/softphone_console/ConsoleCommands.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "voip/signalling/SoftPhoneController.h"

namespace {

// Sets value only on exactly "on" or "off" and returns true; any other word, such as "ON", leaves
// value untouched and returns false.
bool on_off(const std::string& word, bool& value) {
    if (word == "on") {
        value = true;
        return true;
    }
    if (word == "off") {
        value = false;
        return true;
    }
    return false;
}

void result_line(std::ostream& out, const std::string& name, int result) {
    out << "result " << name << " " << result << std::endl;
}

// Extra arguments are allowed: "register a b c d" passes a count of 3, and the fourth becomes the
// display name.
bool needs(const ConsoleCommand& command, std::size_t count, std::ostream& out) {
    if (command.args.size() >= count) return true;
    out << "error " << command.name << " needs " << count << " argument(s)" << std::endl;
    return false;
}

}  // namespace

ConsoleCommand parse_console_command(const std::string& line) {
    ConsoleCommand command;
    // Only a '#' in the first column marks a comment; a line of blanks gets past here but still
    // ends with an empty name, since the stream reads no word.
    if (line.empty() || line[0] == '#') return command;
    std::istringstream words(line);
    words >> command.name;
    for (std::string word; words >> word;) command.args.push_back(word);
    return command;
}

bool run_console_command(const ConsoleCommand& command, std::ostream& out) {
    SoftPhoneController& phone = SoftPhoneController::share();
    const std::string& name = command.name;
    if (name.empty()) return true;
    if (name == "quit") return false;
    if (name == "register") {
        if (!needs(command, 3, out)) return true;
        phone.setServer_addr(command.args[0]);
        phone.setUserId(command.args[1]);
        phone.setUserPwd(command.args[2]);
        // Without a fourth argument the display name is set to nullopt rather than left as an
        // earlier register set it.
        if (command.args.size() > 3) {
            phone.setUserDisplay(command.args[3]);
        } else {
            phone.setUserDisplay(std::nullopt);
        }
        result_line(out, name, phone.sp_register_login());
    } else if (name == "call") {
        if (!needs(command, 1, out)) return true;
        result_line(out, name, phone.sp_call_phone(command.args[0]));
    } else if (name == "dtmf") {
        if (!needs(command, 1, out)) return true;
        // "dtmf 12" is rejected; only a single character is sent as the key.
        if (command.args[0].size() != 1) {
            out << "error dtmf takes one key" << std::endl;
            return true;
        }
        result_line(out, name, phone.sp_send_DTMF(command.args[0][0]));
    } else if (name == "mute" || name == "speaker") {
        bool on = false;
        if (!needs(command, 1, out)) return true;
        if (!on_off(command.args[0], on)) {
            out << "error " << name << " takes on or off" << std::endl;
            return true;
        }
        result_line(out, name, name == "mute" ? phone.sp_set_mute(on) : phone.sp_set_handsfree(on));
    } else if (name == "hangup") {
        result_line(out, name, phone.sp_hangup_call());
    } else if (name == "unregister") {
        result_line(out, name, phone.sp_unregister());
    } else if (name == "registered") {
        out << "registered " << (phone.sp_is_registered() ? "yes" : "no") << std::endl;
    } else if (name == "log") {
        if (!needs(command, 2, out)) return true;
        int level = 0;
        try {
            // stoi stops at the first non-digit, so "3x" gives level 3; text with no leading
            // number throws and is reported.
            level = std::stoi(command.args[0]);
        } catch (const std::exception&) {
            out << "error log level must be a number" << std::endl;
            return true;
        }
        result_line(out, name, phone.sp_set_logLevel(level, command.args[1]));
    } else if (name == "wait") {
        if (!needs(command, 1, out)) return true;
        long ms = 0;
        try {
            // Unparsable text becomes -1 so the range check below reports it, as it does "600001".
            ms = std::stol(command.args[0]);
        } catch (const std::exception&) {
            ms = -1;
        }
        if (ms < 0 || ms > 600000) {
            out << "error wait takes 0 to 600000 milliseconds" << std::endl;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
        out << "error unknown command " << name << std::endl;
    }
    return true;
}
