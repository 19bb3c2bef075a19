#pragma once
// The console's commands, one a line:
//   register <server ip:port> <user id> <password> [display name]
//   call <number>       dtmf <key>        mute on|off       speaker on|off
//   hangup              unregister        registered        wait <milliseconds>
//   log <level> <path>  quit
// Blank lines and lines starting with '#' are skipped.
#include <ostream>
#include <string>
#include <vector>

struct ConsoleCommand {
    std::string name;
    std::vector<std::string> args;
};

// Splits a line at blanks; an empty name for a line to skip.
ConsoleCommand parse_console_command(const std::string& line);

// Runs one command on the soft phone and prints its result as one line. False for "quit".
bool run_console_command(const ConsoleCommand& command, std::ostream& out);
