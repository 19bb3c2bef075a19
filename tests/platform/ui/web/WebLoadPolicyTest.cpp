// What the engine may load, one row per kind of address: the web, the bundle's own files
// (also through the generated folder), and nothing else, however the address is dressed up.
#include "platform/foundation/Bundle.h"
#include "platform/ui/web/WebLoadPolicy.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using platform::ui::WebLoadPolicy;
namespace fs = std::filesystem;

// One case: the address to judge, the answer expected from WebLoadPolicy::mayNavigate and the one
// expected from WebLoadPolicy::mayFetch; name labels the case.
struct Row {
    const char* name;
    const char* address;  // "{bundle}", "{generated}" and "{outside}" stand for the folders
    bool navigate;
    bool fetch;
};

// Each case builds its own tree under the sandbox and points Bundle at its bundle and generated
// folders; TearDown puts back the folders in use before.
class WebLoadPolicyTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        root_ = sandbox_.root() / "web";
        for (const char* dir : {"bundle/help", "generated/images", "outside"}) fs::create_directories(root_ / dir);
        std::ofstream(root_ / "bundle/help/index.html") << "<p>help</p>";
        std::ofstream(root_ / "generated/images/logo.png") << "png";
        std::ofstream(root_ / "outside/secret.txt") << "secret";
        // The link lies inside the bundle but leads to outside/secret.txt, so a check of the path
        // text alone would pass it; the SymlinkOutOfTheBundle row expects both answers false.
        fs::create_symlink(root_ / "outside/secret.txt", root_ / "bundle/help/link.txt");
        // File addresses are judged against these folders from here on, so this has to run before
        // any row is expanded or judged.
        platform::Bundle::useFolders(root_ / "bundle", root_ / "generated");
    }
    // The old folders are read when the fixture is constructed, before SetUp changes them.
    void TearDown() override { platform::Bundle::useFolders(oldBundle_, oldGenerated_); }

    QUrl expand(std::string address) const {
        for (const auto& [key, dir] : {std::pair{"{bundle}", "bundle"}, {"{generated}", "generated"}, {"{outside}", "outside"}}) {
            const auto at = address.find(key);
            if (at != std::string::npos) address.replace(at, std::string(key).size(), (root_ / dir).string());
        }
        return QUrl(QString::fromStdString(address));
    }

    netphone::test::TestSandbox sandbox_;
    fs::path root_;
    fs::path oldBundle_ = platform::Bundle::main().folder();
    // With NETPHONE_GENERATED_BUNDLE unset, an empty path is what TearDown restores.
    fs::path oldGenerated_ = std::getenv("NETPHONE_GENERATED_BUNDLE") ? std::getenv("NETPHONE_GENERATED_BUNDLE") : "";
};

TEST_P(WebLoadPolicyTest, DecidesByWhatTheAddressReallyIs) {
    const Row& row = GetParam();
    const QUrl url = expand(row.address);
    EXPECT_EQ(WebLoadPolicy::mayNavigate(url), row.navigate) << url.toString().toStdString();
    EXPECT_EQ(WebLoadPolicy::mayFetch(url), row.fetch) << url.toString().toStdString();
}

// Only data: and blob: addresses may be fetched but not navigated to; a bundle file passes only if
// it exists and stays inside the bundle after ".." and links are resolved.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WebLoadPolicyTest,
    ::testing::Values(
        Row{"HttpLoopback", "http://127.0.0.1:8080/page", true, true},
        Row{"Https", "https://example.com/", true, true},
        Row{"HttpsUpperCase", "HTTPS://EXAMPLE.COM/", true, true},
        Row{"HttpWithoutHost", "http:///nohost", false, false},
        Row{"Tel", "tel:10086", false, false}, Row{"Sms", "sms:10086", false, false},
        Row{"Javascript", "javascript:alert(1)", false, false},
        Row{"JavascriptMixedCase", "JavaScript:alert(1)", false, false},
        Row{"AppStore", "itms-apps://itunes.example/app", false, false},
        Row{"OwnScheme", "netphone://open", false, false},
        Row{"Ftp", "ftp://example.com/file", false, false},
        Row{"AboutBlank", "about:blank", false, false},
        Row{"DataFetchOnly", "data:text/html,<p>x</p>", false, true},
        Row{"BlobFetchOnly", "blob:https://example.com/1", false, true},
        Row{"FileInTheBundle", "file://{bundle}/help/index.html", true, true},
        Row{"FileInTheGeneratedBundle", "file://{generated}/images/logo.png", true, true},
        Row{"MissingFileInTheBundle", "file://{bundle}/help/missing.html", false, false},
        Row{"DotDotOutOfTheBundle", "file://{bundle}/../outside/secret.txt", false, false},
        Row{"SymlinkOutOfTheBundle", "file://{bundle}/help/link.txt", false, false},
        Row{"FileOutsideTheBundles", "file://{outside}/secret.txt", false, false},
        Row{"SystemFile", "file:///etc/passwd", false, false}),
    netphone::test::RowName{});

}  // namespace
