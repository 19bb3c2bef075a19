/*
 * Exercises CommonFunc's local settings through its Set/Get pairs for text, generic values and
 * flags, reading each back both at once and after platform::UserDefaults::resetStandard(), which
 * makes the next read come from what was written to disk. Further tests cover
 * CommonFunc::SettingsBatch, which holds back the defaults file write until the outermost batch
 * ends, and removal by std::nullopt or a null Value. They also cover refusal of empty keys and
 * routing of setting_key::zqpsw to platform::SecretStore instead of the defaults, including moving
 * a plain password found in the defaults. The last group copies a client configuration dictionary
 * into settings and reads one from the application bundle, temporarily pointing platform::Bundle
 * at folders under the test sandbox.
 */
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ScopedLogSink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using netphone::test::readFileBytes;

using platform::Value;

// Every file under the sandbox except the secret store, concatenated.
std::string everythingButSecrets(const std::filesystem::path& root) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // rfind(..., 0) == 0 is a prefix test, so "secrets" or "secrets.db" is skipped while
        // "mysecrets" is still read; the password check relies on the secret store's file names
        // starting this way.
        if (entry.path().filename().string().rfind("secrets", 0) == 0) continue;
        // Raw bytes are appended without separators, so callers can only ask whether a text occurs
        // somewhere in the sandbox, not in which file.
        all += readFileBytes(entry.path());
    }
    return all;
}

// Each test gets its own TestSandbox member, built before the test body and destroyed after it;
// its root() is where the leak scan and the fake bundle folders look.
class CommonFuncSettings : public ::testing::Test {
protected:
    netphone::test::TestSandbox sandbox;
};

// One write of each setter kind, then a reload, proves every kind is persisted and not just cached
// in memory.
TEST_F(CommonFuncSettings, TextsValuesAndFlagsRoundTripAndSurviveARestart) {
    EXPECT_TRUE(CommonFunc::SetLocalDataString("+86", setting_key::countrycode));
    EXPECT_TRUE(CommonFunc::SetLocalDataValue(Value(Value::Array{Value("a"), Value(2)}), "list"));
    EXPECT_TRUE(CommonFunc::SetLocalDataValue(Value(7), setting_key::awar_count));
    EXPECT_TRUE(CommonFunc::SetLocalDataBoolen(true, setting_key::favourable_info_read));

    // Drops the in-memory defaults so the reads below only see what reached the preferences file.
    platform::UserDefaults::resetStandard();  // as after a restart

    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::countrycode), "+86");
    EXPECT_EQ(CommonFunc::GetLocalDataValue("list"), Value(Value::Array{Value("a"), Value(2)}));
    EXPECT_EQ(CommonFunc::GetLocalDataValue(setting_key::awar_count).asInt(), 7);
    // GetLocalDataString turns a stored number into its text, so the value 7 reads as "7".
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::awar_count), "7");
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read));
    // An array has no text form, so the string getter yields an empty optional rather than some
    // rendering of it.
    EXPECT_FALSE(CommonFunc::GetLocalDataString("list"));
}

// Verifies that writes inside a batch are visible at once in memory but reach the file only when
// the outermost batch is destroyed.
TEST_F(CommonFuncSettings, ABatchWritesTheFileOnceWhenItEnds) {
    ASSERT_TRUE(CommonFunc::SetLocalDataString("before", setting_key::countrycode));
    const auto file = platform::Sandbox::current().preferences() / "standard.defaults";
    // Snapshot taken after an unbatched write, which reaches the file immediately; the check at
    // the end of the inner scope compares against it.
    const std::string stored = readFileBytes(file);
    // Guards the comparison inside the batch: without a first write the file could be empty before
    // and after, and the check would prove nothing.
    ASSERT_FALSE(stored.empty());
    {
        CommonFunc::SettingsBatch batch;
        EXPECT_TRUE(CommonFunc::SetLocalDataString("+86", setting_key::countrycode));
        {
            // A nested batch; its destruction must not flush, because the outer batch is still
            // open.
            CommonFunc::SettingsBatch inner;
            EXPECT_TRUE(CommonFunc::SetLocalDataBoolen(true, setting_key::favourable_info_read));
        }
        EXPECT_TRUE(CommonFunc::SetLocalDataValue(Value(7), setting_key::awar_count));
        // Read back at once, written not yet (an inner batch's end writes nothing either).
        EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::countrycode), "+86");
        EXPECT_EQ(readFileBytes(file), stored);
    }
    // By now the outer batch has ended; the reload proves that all three values written inside it
    // reached disk together.
    platform::UserDefaults::resetStandard();  // as after a restart

    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::countrycode), "+86");
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read));
    EXPECT_EQ(CommonFunc::GetLocalDataValue(setting_key::awar_count).asInt(), 7);
}

// Covers removal and reads of missing keys for all three getters.
TEST_F(CommonFuncSettings, NothingRemovesAndAbsentKeysReadAsNothing) {
    CommonFunc::SetLocalDataString("1", "flagAsText");
    // The text "1" reads as true through the flag getter, so flags and texts share one stored
    // form.
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen("flagAsText"));
    // Passing std::nullopt removes the key instead of storing an empty text.
    CommonFunc::SetLocalDataString(std::nullopt, "flagAsText");
    EXPECT_FALSE(CommonFunc::GetLocalDataString("flagAsText"));
    EXPECT_FALSE(CommonFunc::GetLocalDataBoolen("flagAsText"));
    EXPECT_TRUE(CommonFunc::GetLocalDataValue("flagAsText").isNull());

    CommonFunc::SetLocalDataValue(Value(Value::Dictionary{{"k", Value("v")}}), "dict");
    // A null Value removes the key the same way std::nullopt does for texts.
    CommonFunc::SetLocalDataValue(Value(), "dict");
    EXPECT_TRUE(CommonFunc::GetLocalDataValue("dict").isNull());

    platform::UserDefaults::resetStandard();
    EXPECT_FALSE(CommonFunc::GetLocalDataString("flagAsText"));
    EXPECT_TRUE(CommonFunc::GetLocalDataValue("dict").isNull());
    // A key never written reads as false, and its Value as null, whose asInt() is 0.
    EXPECT_FALSE(CommonFunc::GetLocalDataBoolen("neverWritten"));
    EXPECT_EQ(CommonFunc::GetLocalDataValue("neverWritten").asInt(), 0);
}

// Every setter returns false for the empty key, every getter gives nothing, and the defaults end
// up with no keys at all.
TEST_F(CommonFuncSettings, EmptyKeyIsIgnored) {
    EXPECT_FALSE(CommonFunc::SetLocalDataString("value", ""));
    EXPECT_FALSE(CommonFunc::SetLocalDataBoolen(true, ""));
    EXPECT_FALSE(CommonFunc::SetLocalDataValue(Value(1), ""));
    EXPECT_FALSE(CommonFunc::GetLocalDataString(""));
    EXPECT_FALSE(CommonFunc::GetLocalDataBoolen(""));
    EXPECT_TRUE(CommonFunc::GetLocalDataValue("").isNull());
    EXPECT_TRUE(platform::UserDefaults::standard().keys().empty());
}

TEST_F(CommonFuncSettings, PasswordLivesInTheSecretStoreOnly) {
    // A distinctive value, so a plain substring search can find it in any file or log line.
    const std::string password = "pw-7f3a91c2-never-in-clear";
    std::vector<std::string> lines;
    const auto previousLevel = platform::Logger::shared().level();
    // Debug level makes every log call produce a line, so the check at the end covers the most
    // verbose output; the previous level is restored before that check.
    platform::Logger::shared().setLevel(platform::LogLevel::Debug);
    const netphone::test::ScopedLogSink logSink(
        [&lines](platform::LogLevel, const std::string& line) { lines.push_back(line); });

    // An ordinary setting written alongside, used below to show that the defaults file was really
    // written and scanned.
    CommonFunc::SetLocalDataString("10086", setting_key::zqid);
    ASSERT_TRUE(CommonFunc::SetLocalDataString(password, setting_key::zqpsw));
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::zqpsw), password);
    EXPECT_EQ(platform::SecretStore::shared().get(setting_key::zqpsw), password);
    // The defaults hold nothing under the password key; only the secret store has it.
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(setting_key::zqpsw).isNull());

    // Still there after a restart, still not in the clear.
    platform::UserDefaults::resetStandard();
    // Resetting both shared stores makes the next read load the password from what the secret
    // store persisted.
    platform::SecretStore::resetShared();
    EXPECT_EQ(CommonFunc::GetLocalDataValue(setting_key::zqpsw), Value(password));
    // No file in the sandbox other than the secret store's may contain the password text.
    EXPECT_EQ(everythingButSecrets(sandbox.root()).find(password), std::string::npos);
    // Proves the defaults file exists and has content, so the scan above was not vacuous.
    EXPECT_NE(readFileBytes(platform::UserDefaults::standard().file()).find("10086"), std::string::npos);

    // Refused kinds leave the stored password alone.
    EXPECT_FALSE(CommonFunc::SetLocalDataValue(Value(Value::Array{}), setting_key::zqpsw));
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::zqpsw), password);

    // std::nullopt removes the password from the secret store as well, not only from CommonFunc's
    // view.
    CommonFunc::SetLocalDataString(std::nullopt, setting_key::zqpsw);
    EXPECT_FALSE(CommonFunc::GetLocalDataString(setting_key::zqpsw));
    EXPECT_FALSE(platform::SecretStore::shared().get(setting_key::zqpsw));

    platform::Logger::shared().setLevel(previousLevel);
    // Every captured line, from the whole test, must be free of the password.
    for (const auto& line : lines) EXPECT_EQ(line.find(password), std::string::npos) << line;
}

// Simulates an older install that kept the password in the plain defaults, by writing it there
// directly and forcing it to disk.
TEST_F(CommonFuncSettings, PasswordLeftInTheDefaultsMovesToTheSecretStore) {
    const std::string password = "legacy-clear-password";
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(setting_key::zqpsw, Value(password));
    ASSERT_TRUE(defaults.synchronize());

    // The first read through CommonFunc both returns the old password and moves it: removed from
    // the defaults, stored in the secret store, and absent from the rewritten defaults file.
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::zqpsw), password);
    EXPECT_TRUE(defaults.objectForKey(setting_key::zqpsw).isNull());
    EXPECT_EQ(platform::SecretStore::shared().get(setting_key::zqpsw), password);
    EXPECT_EQ(readFileBytes(defaults.file()).find(password), std::string::npos);
}

// --- client configuration copy -------------------------------------------------------------

using Settings = std::map<std::string, std::optional<std::string>>;

// One table row: settings stored before the copy, the dictionary handed to setClientConfigureData,
// and the settings expected after it, where std::nullopt means the key must be absent.
struct ConfigurationCase {
    const char* name;
    Settings before;  // nullopt: absent
    Value::Dictionary given;
    Settings after;  // nullopt: must be absent
};

// The nine keys a complete configuration carries, all as text.
Value::Dictionary fullConfiguration() {
    return {{"kAppStoreId", Value("123456")},
            {"kServerAddress", Value("http://127.0.0.1:1")},
            {"kInvite", Value("bundle-invite")},
            {"kVersion", Value("1.0.0")},
            {"kPhoneType", Value("linux")},
            {"kBrandid", Value("vaso")},
            {"kPublicKey", Value("pk")},
            {"pay_source", Value("1")},
            {"pay_type", Value("2")}};
}

// Takes the dictionary by value, so the caller's copy, usually a fresh fullConfiguration(), is
// left untouched.
Value::Dictionary without(Value::Dictionary dictionary, const std::string& key) {
    dictionary.erase(key);
    return dictionary;
}

// Adds the key or replaces its value in a copy, for rows that need one entry of another type.
Value::Dictionary with(Value::Dictionary dictionary, const std::string& key, Value value) {
    dictionary[key] = std::move(value);
    return dictionary;
}

TEST_F(CommonFuncSettings, ClientConfigurationCopy) {
    // Stored invite rules, traced through the rows: a non-empty stored invite is kept whether or
    // not one is given, an empty stored "" is replaced by the given "bundle-invite", and an empty
    // one with none given ends up absent. A missing pay_type removes the stored "3", and the
    // number 987 is stored as the text "987".
    const ConfigurationCase cases[] = {
        {"fresh install takes every key",
         {},
         fullConfiguration(),
         {{"kAppStoreId", "123456"},
          {"kServerAddress", "http://127.0.0.1:1"},
          {"kInvite", "bundle-invite"},
          {"kVersion", "1.0.0"},
          {"kPhoneType", "linux"},
          {"kBrandid", "vaso"},
          {"kPublicKey", "pk"},
          {"pay_source", "1"},
          {"pay_type", "2"}}},
        {"invite assigned by the server survives",
         {{"kInvite", "server-invite"}},
         fullConfiguration(),
         {{"kInvite", "server-invite"}}},
        {"empty stored invite is replaced",
         {{"kInvite", ""}},
         fullConfiguration(),
         {{"kInvite", "bundle-invite"}}},
        {"stored invite survives a configuration without one",
         {{"kInvite", "server-invite"}},
         without(fullConfiguration(), "kInvite"),
         {{"kInvite", "server-invite"}}},
        {"empty stored invite and none given is removed",
         {{"kInvite", ""}},
         without(fullConfiguration(), "kInvite"),
         {{"kInvite", std::nullopt}}},
        {"absent pay_type removes the stored one",
         {{"pay_type", "3"}},
         without(fullConfiguration(), "pay_type"),
         {{"pay_type", std::nullopt}, {"pay_source", "1"}}},
        {"new server address replaces the old",
         {{"kServerAddress", "http://old"}},
         fullConfiguration(),
         {{"kServerAddress", "http://127.0.0.1:1"}}},
        {"a number in the file is stored as text",
         {},
         with(fullConfiguration(), "kAppStoreId", Value(987)),
         {{"kAppStoreId", "987"}}},
        {"other settings are untouched",
         {{"zqid", "10086"}, {"countrycode", "+86"}},
         {},
         {{"zqid", "10086"},
          {"countrycode", "+86"},
          {"kPublicKey", std::nullopt},
          {"kVersion", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears every key that earlier rows left, so each row starts from exactly its own before
        // entries.
        for (const auto& key : platform::UserDefaults::standard().keys()) {
            CommonFunc::SetLocalDataString(std::nullopt, key);
        }
        // Seeds the row's before state through the same setter the application uses.
        for (const auto& [key, value] : c.before) CommonFunc::SetLocalDataString(value, key);
        CommonFunc::setClientConfigureData(Value(c.given));
        // Reload so each expectation checks what was persisted, not what was cached.
        platform::UserDefaults::resetStandard();  // what reached the disk
        for (const auto& [key, expected] : c.after) {
            // Comparing optionals makes a std::nullopt expectation fail whenever the key still
            // exists.
            EXPECT_EQ(CommonFunc::GetLocalDataString(key), expected) << key;
        }
    }
}

TEST_F(CommonFuncSettings, ConfigurationFromTheApplicationBundle) {
    // Reads the configuration the real application bundle ships; its kVersion must equal the
    // bundle's own version.
    const auto configuration = CommonFunc::clientConfigureFromBundle();
    ASSERT_TRUE(configuration);
    EXPECT_FALSE((*configuration)["kPublicKey"].asText().empty());
    EXPECT_FALSE((*configuration)["kServerAddress"].asText().empty());
    EXPECT_EQ((*configuration)["kVersion"].asText(), platform::Bundle::main().version());
    // Applying the bundle configuration must store its public key as an ordinary text setting.
    CommonFunc::setClientConfigureData(*configuration);
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::kPublicKey),
              (*configuration)["kPublicKey"].asText());
}

// A configuration file under its original key names is translated: kAppleID becomes kAppStoreId,
// URL_HTTP_REQUEST kServerAddress, PUBLIC_KEY kPublicKey, kPaySource pay_source, kInvite stays,
// and kVersion comes from CFBundleVersion in Info.json. kCustomServerPhone is dropped.
TEST_F(CommonFuncSettings, ConfigurationFileUnderItsOriginalKeyNames) {
    const auto folder = sandbox.root() / "bundle";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "vasoClientConfigureFile.json")
        << R"({"kAppleID":"42","URL_HTTP_REQUEST":"http://127.0.0.1:9","PUBLIC_KEY":"k",)"
           R"("kPaySource":"5","kInvite":"inv","kCustomServerPhone":"10000"})";
    std::ofstream(folder / "Info.json") << R"({"CFBundleVersion":"2.3.4"})";
    const auto previous = platform::Bundle::main().folder();
    // Both bundle folders point at the temporary folder so that both files are found there.
    platform::Bundle::useFolders(folder, folder);
    const auto configuration = CommonFunc::clientConfigureFromBundle();
    // Restores the bundle before the ASSERT below, since a failing ASSERT returns early and would
    // leave later tests reading the temporary folder. The second folder is taken from
    // NETPHONE_GENERATED_BUNDLE when that variable is set.
    platform::Bundle::useFolders(previous, std::getenv("NETPHONE_GENERATED_BUNDLE")
                                               ? std::getenv("NETPHONE_GENERATED_BUNDLE")
                                               : previous.string());
    ASSERT_TRUE(configuration);
    const Value expected(Value::Dictionary{{"kAppStoreId", Value("42")},
                                           {"kServerAddress", Value("http://127.0.0.1:9")},
                                           {"kPublicKey", Value("k")},
                                           {"pay_source", Value("5")},
                                           {"kInvite", Value("inv")},
                                           {"kVersion", Value("2.3.4")}});
    EXPECT_EQ(*configuration, expected);  // missing keys left out, unknown ones ignored
}

TEST_F(CommonFuncSettings, MissingConfigurationFileGivesNothing) {
    const auto folder = sandbox.root() / "empty-bundle";
    std::filesystem::create_directories(folder);
    const auto previous = platform::Bundle::main().folder();
    platform::Bundle::useFolders(folder, folder);
    // A folder without the configuration file yields an empty optional rather than an empty
    // dictionary.
    EXPECT_FALSE(CommonFunc::clientConfigureFromBundle());
    platform::Bundle::useFolders(previous, std::getenv("NETPHONE_GENERATED_BUNDLE")
                                               ? std::getenv("NETPHONE_GENERATED_BUNDLE")
                                               : previous.string());
}

}  // namespace
