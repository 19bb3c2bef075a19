// softphone_console: drives the soft phone from commands on standard input (see
// ConsoleCommands.h) and prints every delegate callback as one line:
//   event <event> <state> <reason> <description>
//   report <level> <summary>
// The media engine is the voice engine; without a usable audio device the library still
// registers and calls, without sound.
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "tools/softphone_console/ConsoleCommands.h"
#include "voip/signalling/SoftPhoneController.h"

namespace {

std::mutex& output_mutex() {
    static std::mutex mutex;
    return mutex;
}

class PrintingObserver : public SoftPhoneControllerDelegate, public SoftPhoneReportDelegate {
public:
    void softPhoneCallBack(int event, int state, const std::string& description,
                           int reason) override {
        std::lock_guard lock(output_mutex());
        std::cout << "event " << event << " " << state << " " << reason << " " << description
                  << std::endl;
    }
    void softPhoneReportWithLevel(int level, const std::string&,
                                  const std::string& summary) override {
        std::lock_guard lock(output_mutex());
        std::cout << "report " << level << " " << summary << std::endl;
    }
};

// Command results go through the same lock as the callbacks, so lines never mix.
class LockedLine : public std::ostringstream {
public:
    ~LockedLine() override {
        std::lock_guard lock(output_mutex());
        std::cout << str() << std::flush;
    }
};

}  // namespace

int main() {
    auto observer = std::make_shared<PrintingObserver>();
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setPlatform("linux");
    phone.setName("netphone-console");
    phone.setVersion("1.0");
    phone.setDelegate(observer);
    phone.setReportDelegate(observer);
    {
        LockedLine line;
        line << "result start " << phone.sp_start() << std::endl;
    }
    for (std::string text; std::getline(std::cin, text);) {
        LockedLine line;
        if (!run_console_command(parse_console_command(text), line)) break;
    }
    phone.sp_destory();
    return 0;
}
