#pragma once
// Reads the INI-like text of a configuration file into a CoreConfig, line by line.
//
// A line is either a section header, "[" preceded only by spaces and a "]" after it, whose
// first word between the brackets names the section; or a key line holding "=", whose key
// is the first word before the first "=" and whose value is the rest of the line up to the
// line break, trailing spaces removed (never its first character). There is no comment
// syntax, quoting or escaping; other lines are skipped. A value that is empty because the
// line break follows the "=" directly is skipped, while the same line at the end of a file
// without line break stores an empty value. A line longer than kMaxLineLength characters
// is refused with a warning rather than cut.
#include "voip/signalling/core/CoreConfig.h"

#include <istream>
#include <optional>
#include <string>
#include <string_view>

class CoreConfigReader {
public:
    static constexpr std::size_t kMaxLineLength = 16383;

    // Starts with no current section.
    explicit CoreConfigReader(CoreConfig& config);

    // Parses the whole stream; false when reading failed part-way (what was read is kept).
    bool read(std::istream& in, std::string_view sourceName);
    // One line, with its line break when it had one.
    void parseLine(std::string_view line);

private:
    void parseSectionHeader(std::string_view line, std::size_t open);
    void parseKeyLine(std::string_view line, std::size_t equals);
    void finishLine(std::string& line, bool overlong, std::size_t lineNumber,
                    std::string_view sourceName);

    CoreConfig& config_;
    std::optional<std::string> currentSection_;
};
