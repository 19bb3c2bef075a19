/*
 * Tests the sandbox, a folder tree under one root that holds documents, library, preferences and
 * caches. The same file also tests the resource bundle and the shared random generator. Sandbox
 * roots are checked through a separate probe process per run, so each run starts with an unused
 * sandbox and with HOME and XDG_DATA_HOME set per case. The bundle tests cover shipped resources,
 * the refusal of names that leave the bundle folder, localized texts that fall back to the key,
 * and generated files taking precedence over shipped ones. The random tests check ranges, reversed
 * bounds and reseeding.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using platform::Bundle;
using platform::Sandbox;

namespace {

namespace fs = std::filesystem;

// Runs the probe with this process's environment but for the sandbox's variables: HOME always
// `home`, XDG_DATA_HOME `dataHome` when given, NETPHONE_HOME never. Its exit code, or -1.
int runProbe(const fs::path& home, const fs::path& dataHome, const std::vector<std::string>& arguments) {
    // Drops the three variables the cases control, so values from the test's own environment
    // cannot reach the probe.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "HOME" && name != "XDG_DATA_HOME" && name != "NETPHONE_HOME") variables.push_back(variable);
    }
    variables.push_back("HOME=" + home.string());
    if (!dataHome.empty()) variables.push_back("XDG_DATA_HOME=" + dataHome.string());
    std::vector<std::string> argv{SANDBOX_ROOT_PROBE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // execve needs null-terminated arrays of char*. These point into variables and argv, which
    // stay alive until the child has been waited for.
    std::vector<char*> envp, args;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    for (auto& argument : argv) args.push_back(argument.data());
    args.push_back(nullptr);
    const pid_t child = ::fork();
    // The child only calls execve, or _exit with 127 if that fails, so it never returns into the
    // test.
    if (child == 0) {
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait or a child that ended by signal all give -1, which no caller
    // accepts.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(SandboxTest, UseRootCreatesOwnerOnlyFolders) {
    netphone::test::TestSandbox sandbox;
    const auto root = sandbox.root() / "fresh" / "home";
    Sandbox::useRoot(root);
    const auto& current = Sandbox::current();
    EXPECT_EQ(current.root(), root);
    EXPECT_EQ(current.preferences(), root / "Library" / "Preferences");
    for (const auto& folder : {current.documents(), current.library(), current.preferences(),
                               current.caches()}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // Only the permission bits are compared, and each folder must be 0700, accessible to the
        // owner only.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

// The default root comes from the environment; a program that points the sandbox elsewhere
// before using it must leave that root untouched (benchmarks and tools ran with the user's
// real home).
TEST(SandboxTest, AnotherRootGivenBeforeAnyUseMakesNothingInTheDefaultOne) {
    netphone::test::TestSandbox sandbox;
    const fs::path home = sandbox.root() / "home";
    const fs::path dataHome = sandbox.root() / "data";
    fs::create_directories(home);
    fs::create_directories(dataHome);
    struct Case {
        const char* name;
        fs::path dataHome;
        fs::path defaultRoot;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set", dataHome, dataHome / "netphone"},
        {"HOME only", {}, home / ".local" / "share" / "netphone"},
    };
    for (const auto& [name, data, defaultRoot] : cases) {
        SCOPED_TRACE(name);
        const fs::path root = sandbox.root() / "given" / name;
        // Given an explicit root, the probe must write its defaults there and create nothing in
        // the default root or in the home folder.
        ASSERT_EQ(runProbe(home, data, {root.string()}), 0);
        EXPECT_TRUE(fs::exists(root / "Library" / "Preferences" / "standard.defaults"));
        EXPECT_FALSE(fs::exists(defaultRoot)) << "made in the default root";
        EXPECT_FALSE(fs::exists(home / ".local")) << "made in the home folder";

        // Without a root of its own the same program keeps its settings in the default root.
        ASSERT_EQ(runProbe(home, data, {}), 0);
        EXPECT_TRUE(fs::exists(defaultRoot / "Library" / "Preferences" / "standard.defaults"));
        // Removing what the second run made lets the next case start again from an empty home.
        fs::remove_all(defaultRoot);
        fs::remove_all(home / ".local");
    }
}

TEST(BundleTest, ReadsTheShippedResources) {
    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.version(), "1.0.0");
    EXPECT_TRUE(bundle.pathForResource("vasoClientConfigureFile", "json"));
    auto config = bundle.dictionaryForResource("vasoClientConfigureFile");
    ASSERT_TRUE(config);
    EXPECT_TRUE((*config)["kServerAddress"].isText());
    EXPECT_FALSE(bundle.pathForResource("missing", "json"));
    // Names that climb out of the bundle folder, or that are absolute paths, find nothing.
    EXPECT_FALSE(bundle.pathForResource("../CMakeLists", "txt"));
    EXPECT_FALSE(bundle.pathForResource("/etc/passwd", ""));
}

TEST(BundleTest, LocalizedTextsComeFromTheTableAndAMissingKeyShowsItself) {
    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.localizedStringForKey("me_know"), "我知道了");
    EXPECT_EQ(bundle.localizedStringForKey("no_such_key"), "no_such_key");
    // A missing key shows itself, so an empty key gives an empty text.
    EXPECT_EQ(bundle.localizedStringForKey(""), "");
}

TEST(BundleTest, GeneratedFilesComeFirstAndMalformedOnesAreRefused) {
    netphone::test::TestSandbox sandbox;
    const auto shipped = sandbox.root() / "bundle";
    const auto generated = sandbox.root() / "generated";
    std::filesystem::create_directories(shipped);
    std::filesystem::create_directories(generated);
    std::ofstream(shipped / "table.json") << R"({"from":"bundle"})";
    std::ofstream(generated / "table.json") << R"({"from":"generated"})";
    std::ofstream(shipped / "broken.json") << R"({"from":)";
    std::ofstream(shipped / "list.json") << "[1,2]";
    const Bundle saved = Bundle::main();
    Bundle::useFolders(shipped, generated);
    // table exists in both folders, and the generated copy wins.
    EXPECT_EQ((*Bundle::main().dictionaryForResource("table"))["from"], platform::Value("generated"));
    EXPECT_FALSE(Bundle::main().dictionaryForResource("broken"));
    // Valid JSON that is not an object is refused as a dictionary, just like the truncated file.
    EXPECT_FALSE(Bundle::main().dictionaryForResource("list"));
    EXPECT_TRUE(Bundle::main().infoDictionary().isDictionary());  // empty when absent
    EXPECT_EQ(Bundle::main().version(), "");
    // Restores the saved shipped folder with a generated folder that does not exist, so later
    // tests read only the shipped resources.
    Bundle::useFolders(saved.folder(), generated.parent_path() / "none");
}

TEST(RandomTest, StaysInRangeAndRepeatsAfterReseeding) {
    auto& random = platform::Random::shared();
    for (int i = 0; i < 1000; ++i) {
        const auto n = random.uniform(-3, 3);
        EXPECT_GE(n, -3);
        EXPECT_LE(n, 3);
    }
    EXPECT_EQ(random.uniform(7, 7), 7);
    // Reversed bounds still yield a value between them.
    const auto swapped = random.uniform(10, 1);
    EXPECT_TRUE(swapped >= 1 && swapped <= 10);
    random.seed(42);
    const auto first = random.next32();
    random.seed(42);
    EXPECT_EQ(random.next32(), first);
}
