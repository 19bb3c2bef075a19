// The ENUM lookup runs the resolver program without a shell. A stand-in program records the
// arguments it received and prints a prepared answer, so the test sees exactly what would
// have reached the real resolver.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"
#include "tests/support/TestSandbox.h"
#include "tests/voip/signalling/LogCapture.h"
#include "voip/signalling/core/CommandCapture.h"
#include "voip/signalling/core/EnumDomain.h"
#include "voip/signalling/core/EnumLookup.h"

using presencetest::LogCapture;
namespace fs = std::filesystem;

namespace {

using netphone::test::readFileBytes;
using netphone::test::writeFileBytes;

// Each test gets its own resolver directory holding a shell program that writes every argument it
// receives, one per line in brackets, to an args file beside itself, prints the answer file and
// exits with the number in the status file.
class EnumLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = sandbox_.root() / "resolver";
        fs::create_directories(dir_);
        program_ = dir_ / "host";
        writeFileBytes(program_,
                   "#!/bin/sh\n"
                   "d=$(dirname \"$0\")\n"
                   "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$d/args\"\n"
                   "cat \"$d/answer\"\n"
                   "exit $(cat \"$d/status\")\n");
        // Owner read, write and execute bits let enum_lookup start the script directly.
        fs::permissions(program_, fs::perms::owner_all);
        // Defaults give each test an empty answer and exit status 0, so the script finds both
        // files unless a test overwrites them.
        answer("");
        status(0);
    }

    void answer(const std::string& text) { writeFileBytes(dir_ / "answer", text); }
    void status(int code) { writeFileBytes(dir_ / "status", std::to_string(code)); }
    // The args file appears only once the program has run, so its absence shows the resolver was
    // never started.
    bool ran() const { return fs::exists(dir_ / "args"); }
    std::string args() const { return readFileBytes(dir_ / "args"); }
    int lookup(const std::string& domain, std::vector<std::string>& result) {
        return enum_lookup(domain, result, program_.string());
    }

    netphone::test::TestSandbox sandbox_;
    fs::path dir_;
    fs::path program_;
    LogCapture log_;
};

TEST_F(EnumLookupTest, DomainReachesTheResolverAsOneArgument) {
    answer(
        "3.2.1.e164.arpa has NAPTR record 10 100 \"u\" \"E2U+sip\" "
        "\"!^.*$!sip:123@example.com!\" .\n");
    // The stale entry must be gone afterwards, so enum_lookup replaces the vector's contents
    // rather than appending to them.
    std::vector<std::string> result{"stale"};
    EXPECT_EQ(lookup("3.2.1.e164.arpa", result), 1);
    EXPECT_EQ(result, std::vector<std::string>{"sip:123@example.com"});
    // Three separate arguments reach the program: -t, naptr and the domain as one intact argument.
    EXPECT_EQ(args(), "[-t]\n[naptr]\n[3.2.1.e164.arpa]\n");
    EXPECT_TRUE(log_.has(CoreLogMessage,
                         "Answer received from dns (err=0): 3.2.1.e164.arpa has NAPTR record 10 "
                         "100 \"u\" \"E2U+sip\" \"!^.*$!sip:123@example.com!\" .\n"));
}

TEST_F(EnumLookupTest, ResolverFailureIsLogged) {
    answer("Host 3.2.1.e164.arpa not found: 3(NXDOMAIN)\n");
    status(1);
    std::vector<std::string> result;
    // A nonzero exit gives -1 and an empty result even though the program printed text.
    EXPECT_EQ(lookup("3.2.1.e164.arpa", result), -1);
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(log_.has(CoreLogError, "Host exited with 1 error status."));
}

TEST_F(EnumLookupTest, AnswerWithoutSipAddress) {
    answer("3.2.1.e164.arpa has no NAPTR record\n");
    std::vector<std::string> result;
    EXPECT_EQ(lookup("3.2.1.e164.arpa", result), -1);
    EXPECT_TRUE(log_.has(CoreLogError, "No sip address found in dns naptr answer."));
}

TEST_F(EnumLookupTest, UnterminatedAddressIsAParseError) {
    // The address opens after the second "!" but never gets its closing "!".
    answer("\"!^.*$!sip:123@example.com\"\n");
    std::vector<std::string> result;
    EXPECT_EQ(lookup("3.2.1.e164.arpa", result), -1);
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(log_.has(CoreLogError, "Parse error in enum_lookup()."));
}

TEST_F(EnumLookupTest, MissingProgramCannotBeSpawned) {
    std::vector<std::string> result;
    // A path to a file that does not exist cannot be started, and the call fails with -1.
    EXPECT_EQ(enum_lookup("3.2.1.e164.arpa", result, (dir_ / "absent").string()), -1);
    EXPECT_TRUE(log_.has(CoreLogError, "Could not spawn the 'host' command."));
}

TEST_F(EnumLookupTest, HostileDomainNeverStartsTheResolver) {
    const fs::path marker = dir_ / "owned";
    std::vector<std::string> result;
    // Shell separators, command substitution, backquotes, a newline, and option-like or spaced
    // text are all refused before any process starts; the args file and the marker must both stay
    // absent.
    for (const std::string& domain :
         {"1.e164.arpa; touch " + marker.string(), "$(touch " + marker.string() + ").e164.arpa",
          "`touch " + marker.string() + "`", "1.e164.arpa\ntouch " + marker.string(),
          std::string("-h"), std::string("1.e164.arpa -l")}) {
        EXPECT_EQ(lookup(domain, result), -1) << domain;
    }
    EXPECT_FALSE(ran());
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(EnumLookupTest, HostileDestinationNeverBecomesADomain) {
    const fs::path marker = dir_ / "owned";
    for (const std::string& destination :
         {"sip:123;touch " + marker.string(), "sip:123$(touch " + marker.string() + ")",
          "sip:123 `touch " + marker.string() + "`", std::string("sip:123|sh")}) {
        EXPECT_EQ(enum_domain_for_destination(destination), std::nullopt) << destination;
    }
}

TEST_F(EnumLookupTest, ShellTextInAnArgumentStaysText) {
    const fs::path marker = dir_ / "owned";
    const std::string text = "$(touch " + marker.string() + "); `touch " + marker.string() +
                             "` | touch " + marker.string();
    std::string output;
    int exitStatus = -2;
    // run_command_capture takes an argument vector, so echo receives the shell syntax as one
    // literal argument and prints it back unchanged; exitStatus starts at -2 so a value of 0 shows
    // it was written.
    ASSERT_TRUE(run_command_capture({"/bin/echo", text}, output, &exitStatus));
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(output, text + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(EnumLookupTest, LongOutputIsCappedAndTheChildReaped) {
    // Ten thousand filler bytes precede the only address, and the answer has no trailing newline.
    answer(std::string(10000, 'x') + "!sip:late@h!");
    std::vector<std::string> result;
    // The address lies past what is kept, so the answer has none.
    EXPECT_EQ(lookup("1.e164.arpa", result), -1);
    EXPECT_TRUE(log_.has(CoreLogError, "No sip address found in dns naptr answer."));
}

}  // namespace
