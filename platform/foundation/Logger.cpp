#include "platform/foundation/Logger.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kBlank = "***";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Header values run to the end of their line ("Authorization: Digest username=..., ...").
bool isHeaderKey(std::string_view key) {
    std::string k(key);
    for (char& c : k) c = lower(c);
    return k == "authorization" || k == "proxy-authorization";
}

// End of a plain value: the next separator of a query string, parameter list or JSON body.
std::size_t plainValueEnd(std::string_view text, std::size_t from) {
    const auto end = text.find_first_of(" \t\r\n&,;}]\"'<>", from);
    return end == std::string_view::npos ? text.size() : end;
}

// Position after the closing quote of the string starting at `from` (a quote), honouring
// backslash escapes; npos when unterminated.
std::size_t quotedValueEnd(std::string_view text, std::size_t from) {
    for (std::size_t i = from + 1; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i + 1;
    }
    return std::string_view::npos;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO";
        case LogLevel::Warning: return "WARN";
        case LogLevel::Error: return "ERROR";
        case LogLevel::Off: break;
    }
    return "OFF";
}

std::string timeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    std::snprintf(text + n, sizeof text - n, ".%03d ", static_cast<int>(millis));
    return text;
}

// A line break inside a message (a SIP message, a reason SQLite gives over several lines)
// would split one entry into lines that read as several: it is written as "\r" / "\n".
std::string oneLine(std::string text) {
    if (text.find_first_of("\r\n") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

}  // namespace

Logger& Logger::shared() {
    static Logger logger;
    return logger;
}

void Logger::setLevel(LogLevel level) {
    std::lock_guard lock(mutex_);
    level_ = level;
}

LogLevel Logger::level() const {
    std::lock_guard lock(mutex_);
    return level_;
}

Logger::Sink Logger::setSink(Sink sink) {
    std::lock_guard lock(mutex_);
    std::swap(sink_, sink);
    return sink;
}

void Logger::log(LogLevel level, std::string_view tag, std::string_view message) {
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        if (level < level_ || level == LogLevel::Off) return;
        sink = sink_;
    }
    std::string line = std::string(levelName(level)) + " [" + std::string(tag) + "] " +
                       oneLine(scrub(message));
    if (sink) {
        sink(level, line);
        return;
    }
    line = timeStamp() + line + "\n";
    // One write per line keeps lines from different threads whole.
    [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

bool Logger::isSensitiveKey(std::string_view key) {
    std::string k(key);
    for (char& c : k) c = lower(c);
    static constexpr std::array<std::string_view, 7> kParts = {
        "pwd", "psw", "password", "passwd", "secret", "cardno", "receipt"};
    for (auto part : kParts)
        if (k.find(part) != std::string::npos) return true;
    return isHeaderKey(k);
}

std::string Logger::field(std::string_view key, std::string_view value) {
    return std::string(key) + "=" + std::string(isSensitiveKey(key) ? kBlank : value);
}

std::string Logger::scrub(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // A word right after '/' is part of a path ("Library/secrets: ..."), not a key.
        if (!isKeyChar(text[i]) || (i > 0 && (isKeyChar(text[i - 1]) || text[i - 1] == '/'))) {
            out += text[i++];
            continue;
        }
        std::size_t keyEnd = i;
        while (keyEnd < text.size() && isKeyChar(text[keyEnd])) ++keyEnd;
        const std::string_view key = text.substr(i, keyEnd - i);

        // Accepts key=value, key: value, "key":"value" and "key": value.
        std::size_t k = keyEnd;
        if (i > 0 && text[i - 1] == '"' && k < text.size() && text[k] == '"') ++k;
        while (k < text.size() && isSpace(text[k])) ++k;
        if (k >= text.size() || (text[k] != '=' && text[k] != ':') || !isSensitiveKey(key)) {
            out += key;
            i = keyEnd;
            continue;
        }
        const bool colon = text[k] == ':';
        ++k;
        while (k < text.size() && isSpace(text[k])) ++k;
        out += text.substr(i, k - i);

        std::size_t valueEnd;
        if (k < text.size() && text[k] == '"') {
            valueEnd = quotedValueEnd(text, k);
            out += '"';
            out += kBlank;
            if (valueEnd == std::string_view::npos) valueEnd = text.size();
            else out += '"';
        } else if (colon && isHeaderKey(key)) {
            valueEnd = text.find_first_of("\r\n", k);
            if (valueEnd == std::string_view::npos) valueEnd = text.size();
            out += kBlank;
        } else {
            valueEnd = plainValueEnd(text, k);
            out += kBlank;
        }
        i = valueEnd;
    }
    return out;
}

}  // namespace platform
