/*
 * Splits a line at whitespace into a name and arguments; blank and '#' lines keep no name and no
 * arguments.
 */
#include "tools/netphone/PhoneCommand.h"

#include <sstream>

PhoneCommand PhoneCommand::parse(const std::string& line) {
    PhoneCommand command;
    std::istringstream words(line);
    words >> command.name;
    if (command.name.empty() || command.name[0] == '#') return {};
    for (std::string word; words >> word;) command.args.push_back(word);
    return command;
}
