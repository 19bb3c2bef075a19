// The seed tool as a separate process: what it writes, its exit status, and a running
// handle that hears of its change through the file's watch.
#include "platform/addressbook/AddressBook.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace {

// Each test gets its own sandbox on a manual clock. The tool is pointed at the sandbox root with
// --sandbox, and the tests then read the book through AddressBook::create(), expecting to find
// what the tool wrote.
class AbSeedTest : public ::testing::Test {
protected:
    netphone::test::TestSandbox sandbox{/*manualClock=*/true};
    netphone::test::FakeAddressBook fake;

    // Writes the cards to cards.vcf in the sandbox and runs the tool through the shell, with every
    // path in single quotes and the options placed before the file. stderr goes to a file for
    // stderrText(). Returns the exit code, or -1 when the child did not exit normally, for example
    // when a signal killed it.
    int seed(const std::string& vcard, const std::string& options = "") {
        const auto file = sandbox.root() / "cards.vcf";
        std::ofstream(file) << vcard;
        const std::string command = std::string(NETPHONE_AB_SEED) + " --sandbox '" +
                                    sandbox.root().string() + "' " + options + " '" +
                                    file.string() + "' 2>'" +
                                    (sandbox.root() / "stderr").string() + "' >/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string stderrText() const {
        std::ifstream in(sandbox.root() / "stderr");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Two people: the first has a phone and belongs only to 朋友, the second belongs to 朋友 and Work.
// Together they make the two groups whose member lists the first test checks.
constexpr char kTwoCards[] =
    "BEGIN:VCARD\nVERSION:3.0\nN:张;三\nTEL;TYPE=CELL:13800138000\nCATEGORIES:朋友\nEND:VCARD\n"
    "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna\nCATEGORIES:朋友,Work\nEND:VCARD\n";

TEST_F(AbSeedTest, ImportsPeopleAndGroups) {
    // On failure the tool's stderr is printed, so the message shows what it complained of.
    ASSERT_EQ(seed(kTwoCards), 0) << stderrText();
    auto book = platform::AddressBook::create();
    const auto people = book->people();
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[0]->lastName, "张");
    EXPECT_EQ(people[0]->phones.at(0).value, "13800138000");
    EXPECT_EQ(people[1]->firstName, "Anna");
    const auto groups = book->groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->name, "朋友");
    // Members are in import order, so 朋友 lists the first person and then Anna.
    EXPECT_EQ(groups[0]->members,
              (std::vector<platform::RecordId>{people[0]->recordId, people[1]->recordId}));
    EXPECT_EQ(groups[1]->members, std::vector<platform::RecordId>{people[1]->recordId});

    // Again: added to what is there; with --replace, instead of it.
    ASSERT_EQ(seed(kTwoCards), 0);
    // revert makes this open handle read the book again. Two more people give 4, but the group
    // count stays at 2 because groups of the same names are not made a second time.
    book->revert();
    EXPECT_EQ(book->personCount(), 4u);
    EXPECT_EQ(book->groups().size(), 2u);
    ASSERT_EQ(seed(kTwoCards, "--replace"), 0);
    book->revert();
    EXPECT_EQ(book->personCount(), 2u);
    EXPECT_EQ(book->groups().size(), 2u);
    // The first person after --replace has an id above the old last one.
    EXPECT_GT(book->people()[0]->recordId, people[1]->recordId);  // ids are not reused
}

TEST_F(AbSeedTest, MalformedCardIsReportedAndTheRestImported) {
    EXPECT_EQ(seed(std::string(kTwoCards) + "BEGIN:VCARD\nVERSION:3.0\nBDAY:never\nEND:VCARD\n"),
              1);
    EXPECT_NE(stderrText().find("cards.vcf:14:"), std::string::npos) << stderrText();
    EXPECT_EQ(platform::AddressBook::create()->personCount(), 2u);
}

TEST_F(AbSeedTest, BadArgumentsAndMissingFile) {
    const std::string tool = NETPHONE_AB_SEED;
    // No arguments, --sandbox without a value, an unknown option and a missing file must each exit
    // with 2.
    for (const std::string& arguments : {std::string(""), std::string("--sandbox"),
                                        std::string("--sandbox /tmp --bogus x.vcf"),
                                        "--sandbox '" + sandbox.root().string() + "' /no/such.vcf"}) {
        const int status = std::system((tool + " " + arguments + " 2>/dev/null").c_str());
        EXPECT_EQ(WEXITSTATUS(status), 2) << arguments;
    }
}

TEST_F(AbSeedTest, AnOpenHandleHearsOfTheSeedWithoutAPoll) {
    auto book = platform::AddressBook::create();
    int calls = 0;
    // The callback is registered before the seed runs, so the tool's change is the first thing it
    // can hear of.
    book->registerExternalChangeCallback([&] { ++calls; });
    ASSERT_EQ(seed(kTwoCards), 0);
    // The clock stays where it is: the watch wakes the main loop. The seed's two saves
    // (people, then groups) are both on file before the loop looks: one callback.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    // No timer is pending, so the wake came from the watch and not from a poll.
    EXPECT_FALSE(platform::RunLoop::main().nextTimerDeadline().has_value());
    book->revert();
    EXPECT_EQ(book->personCount(), 2u);
}

} // namespace
