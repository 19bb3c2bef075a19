/*
 * Turns a byte stream into CoreConfig calls: read collects bytes into lines, and finishLine
 * refuses overlong lines or lines holding a NUL and hands the rest to parseLine, which dispatches
 * to the header or key parser. currentSection_ carries the last accepted header from line to line,
 * so key lines attach to it and are refused before any header. Each line buffer and the read chunk
 * are wiped after use.
 */
#include "voip/signalling/core/CoreConfigReader.h"

#include "voip/signalling/core/SecretText.h"
#include "voip/signalling/sal/CoreLog.h"

#include <array>
#include <string>

#include <string.h>

namespace {

bool core_config_reader_is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The first blank-delimited word of the text; empty when it holds only blanks.
std::string_view first_word(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && core_config_reader_is_blank(text[begin])) ++begin;
    std::size_t end = begin;
    while (end < text.size() && !core_config_reader_is_blank(text[end])) ++end;
    return text.substr(begin, end - begin);
}

} // namespace

CoreConfigReader::CoreConfigReader(CoreConfig& config) : config_(config) {}

bool CoreConfigReader::read(std::istream& in, std::string_view sourceName) {
    // A line may span several 4096-byte chunks because line persists across reads.
    std::array<char, 4096> chunk{};
    std::string line;
    // Once set, the remaining bytes of that line are dropped until its line break, so the whole
    // line is refused rather than cut.
    bool overlong = false;
    std::size_t lineNumber = 1;
    while (in) {
        in.read(chunk.data(), chunk.size());
        const auto count = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < count; ++i) {
            const char c = chunk[i];
            // The line break itself does not count towards the limit.
            if (c != '\n' && line.size() >= kMaxLineLength) {
                overlong = true;
            } else if (!overlong) {
                line.push_back(c);
            }
            if (c == '\n') {
                finishLine(line, overlong, lineNumber++, sourceName);
                overlong = false;
            }
        }
    }
    // Only bad() counts as failure: reaching end of file sets eof and fail, which is the loop's
    // normal end.
    const bool failed = in.bad();
    // Handles a last line without a line break. overlong alone also triggers this, so an overlong
    // last line still gets its warning.
    if (!line.empty() || overlong) finishLine(line, overlong, lineNumber, sourceName);
    SecretText::wipe(line);
    explicit_bzero(chunk.data(), chunk.size());
    return !failed;
}

void CoreConfigReader::finishLine(std::string& line, bool overlong, std::size_t lineNumber,
                                  std::string_view sourceName) {
    if (overlong) {
        core_warning("line %zu of %.*s is longer than %zu characters, ignored", lineNumber,
                     static_cast<int>(sourceName.size()), sourceName.data(), kMaxLineLength);
    } else if (line.find('\0') != std::string::npos) {
        core_warning("line %zu of %.*s holds a NUL character, ignored", lineNumber,
                     static_cast<int>(sourceName.size()), sourceName.data());
    } else {
        parseLine(line);
    }
    SecretText::wipe(line);
}

void CoreConfigReader::parseLine(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && line[first] == ' ') ++first;
    if (first < line.size() && line[first] == '[') {
        parseSectionHeader(line, first);
        return;
    }
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) parseKeyLine(line, equals);
}

void CoreConfigReader::parseSectionHeader(std::string_view line, std::size_t open) {
    const std::size_t close = line.find(']', open + 1);
    // A header without a closing bracket is skipped silently and leaves currentSection_ unchanged.
    if (close == std::string_view::npos) return;
    const std::string_view name = first_word(line.substr(open + 1, close - open - 1));
    if (name.empty()) {
        core_warning("parse error!");
        return;
    }
    config_.addSection(name);
    currentSection_ = std::string(name);
}

void CoreConfigReader::parseKeyLine(std::string_view line, std::size_t equals) {
    const std::string_view key = first_word(line.substr(0, equals));
    if (key.empty()) return;
    if (!currentSection_) {
        core_warning("found key,item but no sections");
        return;
    }
    std::string_view value = line.substr(equals + 1);
    // '\r' is looked for first so that a CRLF line ends before both characters.
    std::size_t end = value.find('\r');
    if (end == std::string_view::npos) end = value.find('\n');
    const bool hasLineBreak = end != std::string_view::npos;
    value = value.substr(0, hasLineBreak ? end : value.size());
    if (value.empty() && hasLineBreak) return;
    while (value.size() > 1 && value.back() == ' ') value.remove_suffix(1);
    config_.set(*currentSection_, key, value);
}
