// The console's command lines: parsing, and the refusals that never reach the soft phone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/softphone_console/ConsoleCommands.h"
#include "voip/signalling/SessionLibrary.h"

namespace {

// The double space after the address still yields four arguments, and empty, blank and '#' lines
// all parse to an empty name.
TEST(ConsoleCommand, Parsing) {
    const ConsoleCommand reg = parse_console_command("register 1.2.3.4:5060  1001 pw Alice");
    EXPECT_EQ(reg.name, "register");
    EXPECT_EQ(reg.args, (std::vector<std::string>{"1.2.3.4:5060", "1001", "pw", "Alice"}));
    EXPECT_EQ(parse_console_command("").name, "");
    EXPECT_EQ(parse_console_command("# a comment").name, "");
    EXPECT_EQ(parse_console_command("   ").name, "");
    EXPECT_TRUE(parse_console_command("hangup").args.empty());
}

// One console line and the exact output it must print.
struct Refusal {
    std::string line;
    std::string printed;
};

TEST(ConsoleCommand, BadLinesArePrintedNotRun) {
    // Resetting the shared session library first makes "registered" answer no whatever earlier
    // tests did. Each refused line is still a handled command, so run_console_command returns true
    // and prints only its message; "quit" alone returns false.
    SessionLibrary::shared().reset();
    const Refusal refusals[] = {
        {"frobnicate now", "error unknown command frobnicate\n"},
        {"call", "error call needs 1 argument(s)\n"},
        {"register 1.2.3.4 1001", "error register needs 3 argument(s)\n"},
        {"dtmf 55", "error dtmf takes one key\n"},
        {"mute maybe", "error mute takes on or off\n"},
        {"speaker", "error speaker needs 1 argument(s)\n"},
        {"wait -5", "error wait takes 0 to 600000 milliseconds\n"},
        {"wait soon", "error wait takes 0 to 600000 milliseconds\n"},
        {"log x /tmp/l", "error log level must be a number\n"},
        {"registered", "registered no\n"},
        {"# nothing", ""},
    };
    for (const Refusal& r : refusals) {
        std::ostringstream out;
        EXPECT_TRUE(run_console_command(parse_console_command(r.line), out)) << r.line;
        EXPECT_EQ(out.str(), r.printed) << r.line;
    }
    std::ostringstream out;
    EXPECT_FALSE(run_console_command(parse_console_command("quit"), out));
}

}  // namespace
