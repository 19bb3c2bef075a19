#pragma once
// One line the console reads: a command name and its arguments, split at blanks. Blank lines
// and lines starting with '#' (comments in a script piped in) have an empty name.
#include <string>
#include <vector>

struct PhoneCommand {
    std::string name;
    std::vector<std::string> args;

    static PhoneCommand parse(const std::string& line);
    bool empty() const { return name.empty(); }
};
