// The console's command lines: how a line splits, and the lines refused with a message
// before anything reaches the soft phone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleOutput.h"
#include "tests/support/TestSandbox.h"
#include "tools/netphone/ConsolePhone.h"
#include "tools/netphone/PhoneCommand.h"
#include "tools/netphone/PhoneSession.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

namespace {

using netphonetest::ConsoleOutput;

// Runs of spaces and tabs separate words, and trailing blanks leave no empty argument. A blank
// line, or one whose first non-blank character is #, parses as an empty command with no arguments.
TEST(PhoneCommand, SplitsAtBlanksAndSkipsBlankAndCommentLines) {
    const PhoneCommand reg = PhoneCommand::parse("register 1.2.3.4:5060  1001\tAlice ");
    EXPECT_EQ(reg.name, "register");
    EXPECT_EQ(reg.args, (std::vector<std::string>{"1.2.3.4:5060", "1001", "Alice"}));
    EXPECT_TRUE(PhoneCommand::parse("hangup").args.empty());
    for (const char* skipped : {"", "   ", "# a comment", "  # indented comment", "#call 1"}) {
        const PhoneCommand command = PhoneCommand::parse(skipped);
        EXPECT_TRUE(command.empty()) << '"' << skipped << '"';
        EXPECT_TRUE(command.args.empty()) << '"' << skipped << '"';
    }
}

// One input line and the exact text the session prints for it; an empty printed means it prints
// nothing.
struct Refusal {
    std::string line;
    std::string printed;
};

TEST(PhoneSession, BadLinesArePrintedNotRun) {
    netphone::test::TestSandbox sandbox;
    // The shared controller and session library are reset so that every row starts unregistered,
    // which the "registered no" row depends on.
    SoftPhoneController::share().reset();
    SessionLibrary::shared().reset();
    const std::string registerRefusal =
        "error register takes no arguments or SERVER USER; the password comes from "
        "NETPHONE_SIP_PASSWORD\n";
    // Argument counts, key sets and ranges are checked before anything reaches the phone. wait
    // takes whole numbers from 0 to 600000: a sign, a suffix, a word or a value too big for any
    // integer all get the one message, while wait 0 is accepted silently.
    const Refusal refusals[] = {
        {"frobnicate now", "error unknown command frobnicate\n"},
        {"call", "error call needs 1 argument(s)\n"},
        {"register 1.2.3.4:5060", registerRefusal},
        // A password typed after the user is refused, never taken for a display name.
        {"register 1.2.3.4:5060 1001 secret", registerRefusal},
        {"dtmf", "error dtmf needs 1 argument(s)\n"},
        {"dtmf 5x", "error dtmf takes keys 0-9, *, #, A-D\n"},
        {"dtmf e", "error dtmf takes keys 0-9, *, #, A-D\n"},
        {"mute maybe", "error mute takes on or off\n"},
        {"mute 1", "error mute takes on or off\n"},
        {"handsfree", "error handsfree needs 1 argument(s)\n"},
        {"speaker", "error speaker needs 1 argument(s)\n"},
        {"wait -5", "error wait takes 0 to 600000 milliseconds\n"},
        {"wait 600001", "error wait takes 0 to 600000 milliseconds\n"},
        {"wait soon", "error wait takes 0 to 600000 milliseconds\n"},
        {"wait 99999999999999999999", "error wait takes 0 to 600000 milliseconds\n"},
        {"wait 5ms", "error wait takes 0 to 600000 milliseconds\n"},
        {"wait 0", ""},
        {"log x /tmp/l", "error log level must be a number\n"},
        {"log 99999999999 /tmp/l", "error log level must be a number\n"},
        {"log 4", "error log needs 2 argument(s)\n"},
        {"registered", "registered no\n"},
        {"# nothing", ""},
        {"", ""},
    };
    // A fresh output, console and session for each row keeps each row's text apart. run returns
    // true for every row, refused or not, so the session carries on.
    for (const Refusal& r : refusals) {
        ConsoleOutput out;
        ConsolePhone console(out);
        PhoneSession session(console, PhoneAccount{});
        EXPECT_TRUE(session.run(PhoneCommand::parse(r.line))) << r.line;
        EXPECT_EQ(out.text(), r.printed) << r.line;
    }
    ConsoleOutput out;
    ConsolePhone console(out);
    PhoneSession session(console, PhoneAccount{});
    // quit and exit return false, telling the caller to stop, and print nothing.
    EXPECT_FALSE(session.run(PhoneCommand::parse("quit")));
    EXPECT_FALSE(session.run(PhoneCommand::parse("exit")));
    EXPECT_EQ(out.text(), "");
}

TEST(PhoneSession, ReadsCommandsUntilQuit) {
    netphone::test::TestSandbox sandbox;
    SoftPhoneController::share().reset();
    SessionLibrary::shared().reset();
    ConsoleOutput out;
    ConsolePhone console(out);
    PhoneSession session(console, PhoneAccount{});
    // The comment is skipped, the unknown command is refused without ending the run, and quit
    // stops the reading, so the last registered is never answered. The first line printed is the
    // list of commands.
    std::istringstream in("# a script\nregistered\nfrobnicate\nquit\nregistered\n");
    session.runAll(in);
    const auto lines = out.lines();
    ASSERT_EQ(lines.size(), 3u) << out.text();
    EXPECT_EQ(lines[0].rfind("commands: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "registered no");
    EXPECT_EQ(lines[2], "error unknown command frobnicate");
}

}  // namespace
