/*
 * Collects everything written through the stream into one string under a mutex, so other threads
 * may keep printing while text(), lines() or hasLine() read it. No put area is ever set, so each
 * character reaches overflow or xsputn and is appended at once.
 */
#pragma once
// What the console printed, readable from the test's thread while the soft phone's threads
// still print into it.
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace netphonetest {

// The streambuf base is listed first so it is constructed before the ostream base is handed a
// pointer to it.
class ConsoleOutput : private std::streambuf, public std::ostream {
public:
    ConsoleOutput() : std::ostream(static_cast<std::streambuf*>(this)) {}

    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    bool hasLine(const std::string& line) const {
        for (const auto& printed : lines())
            if (printed == line) return true;
        return false;
    }

private:
    int overflow(int c) override {
        if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof()))
            return std::streambuf::traits_type::not_eof(c);
        std::lock_guard lock(mutex_);
        text_ += static_cast<char>(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace netphonetest
