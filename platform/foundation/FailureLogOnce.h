#pragma once
// A store that cannot write (a full disk, a read-only folder) fails at every change; its log
// says so once, and again only when the reason changes or after a write has worked.
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

class FailureLogOnce {
public:
    // Logs the failure as an error under `tag` unless it is the one logged last.
    void report(std::string_view tag, const std::string& message);
    // A write worked: the next failure is logged again.
    void clear();

private:
    std::mutex mutex_;
    std::string last_;
};

}  // namespace platform
