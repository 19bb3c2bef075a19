#include "platform/foundation/Bundle.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using platform::Bundle;
using platform::Sandbox;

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
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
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
    EXPECT_FALSE(bundle.pathForResource("../CMakeLists", "txt"));
    EXPECT_FALSE(bundle.pathForResource("/etc/passwd", ""));
}

TEST(BundleTest, LocalizedTextsComeFromTheTableAndAMissingKeyShowsItself) {
    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.localizedStringForKey("me_know"), "我知道了");
    EXPECT_EQ(bundle.localizedStringForKey("no_such_key"), "no_such_key");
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
    EXPECT_EQ((*Bundle::main().dictionaryForResource("table"))["from"], platform::Value("generated"));
    EXPECT_FALSE(Bundle::main().dictionaryForResource("broken"));
    EXPECT_FALSE(Bundle::main().dictionaryForResource("list"));
    EXPECT_TRUE(Bundle::main().infoDictionary().isDictionary());  // empty when absent
    EXPECT_EQ(Bundle::main().version(), "");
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
    const auto swapped = random.uniform(10, 1);
    EXPECT_TRUE(swapped >= 1 && swapped <= 10);
    random.seed(42);
    const auto first = random.next32();
    random.seed(42);
    EXPECT_EQ(random.next32(), first);
}
