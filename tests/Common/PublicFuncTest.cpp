/*
 * Tests PublicFunc helpers: number clean-up and international forms that depend on the account
 * country, account and user-folder settings, and address-book names. It also covers settings and
 * system messages saved from a server reply, the invitation text, and alerts and sounds sent
 * through swappable recording presenters and players. Each fixture runs inside a TestSandbox and
 * resets the account country and the system-message store at both ends, so no test sees another's
 * settings or messages. Shared presenters and players are set back to null at the end of their
 * tests.
 */
#include "Common/DB_SystemMessage.h"
#include "Common/ImageScaleGeometry.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/device/SoundPlayer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::Value;

class PublicFuncTest : public ::testing::Test {
protected:
    // Members are built before the constructor body and destroyed after the destructor body, so
    // both resets run while the sandbox exists.
    PublicFuncTest() {
        PublicFunc::resetAccountCountry();
        DB_SystemMessage::resetInstance();
    }
    ~PublicFuncTest() override {
        PublicFunc::resetAccountCountry();
        DB_SystemMessage::resetInstance();
    }

    static void useChinaAccount() { PublicFunc::SetAccountCountryCodeAndName("+86", "中国"); }
    static void useHongKongAccount() { PublicFunc::SetAccountCountryCodeAndName("+852", "香港"); }

    netphone::test::TestSandbox sandbox;
};

// --- Numbers ------------------------------------------------------------------------------

TEST_F(PublicFuncTest, NormalisesNumbersForAChinaAccount) {
    useChinaAccount();
    const std::pair<const char*, const char*> cases[] = {
        {"+86 138-0013-8000", "13800138000"},
        {"0086 138 0013 8000", "13800138000"},
        {"12593 13800138000", "13800138000"},
        {"17951 010 87654321", "01087654321"},
        {"17911 (020) 8765-4321", "02087654321"},
        {"+86 12593 13800138000", "13800138000"},  // each prefix sees the result before
        {"0086 17951 13800138000", "13800138000"},
        {"1380+8613800", "138013800"},              // every "+86" goes
        {"001 415 555 0100", "0014155550100"},
        {"(010) 6552-9988", "01065529988"},
        {"", ""},
        {"abc", "abc"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(PublicFunc::DealWithPhoneNumber(input), expected) << input;
    }
}

// Any other account only loses blanks, dashes and brackets, so + and every prefix stay.
TEST_F(PublicFuncTest, NormalisesOnlyTheSeparatorsForOtherAccounts) {
    useHongKongAccount();
    const std::pair<const char*, const char*> cases[] = {
        {"+86 138 0013 8000", "+8613800138000"},
        {"0086 138-0013-8000", "008613800138000"},
        {"12593 13800138000", "1259313800138000"},
        {"(852) 2345 6789", "85223456789"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(PublicFunc::DealWithPhoneNumber(input), expected) << input;
    }
}

// A mobile number is 11 digits beginning with 1 after the China clean-up, so the 12593 prefix
// counts only while the account is China.
TEST_F(PublicFuncTest, RecognisesMobileAndInternationalNumbers) {
    useChinaAccount();
    EXPECT_TRUE(PublicFunc::IsMobileNumber("12593 13800138000"));
    EXPECT_TRUE(PublicFunc::IsMobileNumber("+86 138 0013 8000"));
    EXPECT_FALSE(PublicFunc::IsMobileNumber("23800138000"));
    EXPECT_FALSE(PublicFunc::IsMobileNumber("1380013800"));
    EXPECT_FALSE(PublicFunc::IsMobileNumber(""));
    useHongKongAccount();
    EXPECT_FALSE(PublicFunc::IsMobileNumber("12593 13800138000"));

    // These cases run with the Hong Kong account still set. 86 after 00 or + gives false, as do
    // plain national numbers and the empty string.
    const std::pair<const char*, bool> international[] = {
        {"0086123456", false},   {"00852123456", true}, {"0012", false},
        {"+852", false},         {"+85212345", false},   // digits only (with a sign), no "00"
        {"+852 12345", true},    {"+86 12345", false},  {"", false},
        {"13800138000", false},  {"+1-415-555", true},
    };
    for (const auto& [input, expected] : international) {
        EXPECT_EQ(PublicFunc::IsInternationalNumber(input), expected) << input;
    }
}

// A China account turns +86 into 0086 and leaves national numbers alone. For Macau, a national
// number gains 00853, + becomes 00, and numbers already starting with 00 are left unchanged.
TEST_F(PublicFuncTest, PutsNumbersInInternationalForm) {
    useChinaAccount();
    EXPECT_EQ(PublicFunc::dealWithInternationalPhoneNumber("+8613800138000"), "008613800138000");
    EXPECT_EQ(PublicFunc::dealWithInternationalPhoneNumber("13800138000"), "13800138000");

    PublicFunc::SetAccountCountryCodeAndName("+853", "澳门");
    const std::pair<const char*, const char*> cases[] = {
        {"28765432", "0085328765432"},
        {"+1415555", "001415555"},
        {"00852123456", "00852123456"},
        {"0085328765432", "0085328765432"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(PublicFunc::dealWithInternationalPhoneNumber(input), expected) << input;
    }
}

// --- Account ------------------------------------------------------------------------------

TEST_F(PublicFuncTest, AccountCountryStartsAsChinaAndFollowsTheSettings) {
    EXPECT_TRUE(PublicFunc::isAccountCHN());
    EXPECT_EQ(PublicFunc::GetAccountCountryCode(), "+86");
    EXPECT_EQ(PublicFunc::GetAccountCountryName(), "中国");

    useHongKongAccount();
    EXPECT_FALSE(PublicFunc::isAccountCHN());
    EXPECT_EQ(PublicFunc::GetAccountCountryCode(), "+852");
    EXPECT_EQ(PublicFunc::GetAccountCountryName(), "香港");
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::countrycode), "+852");
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::countryname), "香港");

    PublicFunc::SetAccountCountryCodeAndName(std::nullopt, std::nullopt);
    EXPECT_TRUE(PublicFunc::isAccountCHN());
    EXPECT_FALSE(CommonFunc::GetLocalDataString(setting_key::countrycode));
}

// The user defaults file is read raw: the user id must appear in it and the password must not,
// though GetUserPwd still returns the password.
TEST_F(PublicFuncTest, ThePasswordLivesInTheSecretStoreOnly) {
    EXPECT_EQ(PublicFunc::GetUserID(), "");
    EXPECT_EQ(PublicFunc::GetUserPwd(), "");
    CommonFunc::SetLocalDataString("10001", setting_key::zqid);
    CommonFunc::SetLocalDataString("s3cret-Pässword", setting_key::zqpsw);
    EXPECT_EQ(PublicFunc::GetUserID(), "10001");
    EXPECT_EQ(PublicFunc::GetUserPwd(), "s3cret-Pässword");

    std::ifstream defaults(platform::UserDefaults::standard().file(), std::ios::binary);
    const std::string content(std::istreambuf_iterator<char>(defaults), {});
    EXPECT_NE(content.find("10001"), std::string::npos);
    EXPECT_EQ(content.find("s3cret"), std::string::npos);
}

// GetUserPath is empty without an id, and for a plain id it creates and returns documents/<id>.
// Ids with a slash, a dot-dot, an absolute path or a newline give an empty path, and no folder is
// made where they point.
TEST_F(PublicFuncTest, ThePerUserFolderIsMadeOnlyForPlainIds) {
    EXPECT_EQ(PublicFunc::GetUserPath(), "");
    CommonFunc::SetLocalDataString("10001", setting_key::zqid);
    const std::string path = PublicFunc::GetUserPath();
    EXPECT_EQ(path, (platform::Sandbox::current().documents() / "10001").string());
    EXPECT_TRUE(std::filesystem::is_directory(path));

    for (const char* hostile : {"../x", "a/b", "..", "/tmp/x", "x\ny"}) {
        CommonFunc::SetLocalDataString(hostile, setting_key::zqid);
        EXPECT_EQ(PublicFunc::GetUserPath(), "") << hostile;
    }
    EXPECT_FALSE(std::filesystem::exists(platform::Sandbox::current().root() / "x"));
    EXPECT_FALSE(std::filesystem::exists(platform::Sandbox::current().documents() / "a"));
}

// --- Address book -------------------------------------------------------------------------

TEST_F(PublicFuncTest, NamesAddressBookPeople) {
    struct Case {
        AddressBookPerson person;
        std::string expected;
    };
    const Case cases[] = {
        {{"三", std::nullopt, "张", std::nullopt, std::nullopt}, "张三"},
        {{"John", std::nullopt, "Smith", std::nullopt, std::nullopt}, "Smith John"},
        {{"John", std::nullopt, "王", std::nullopt, std::nullopt}, "王John"},
        {{std::nullopt, "Xiaoming", std::nullopt, "Li", std::nullopt}, "Li Xiaoming"},
        {{"Anna", std::nullopt, std::nullopt, std::nullopt, "ACME"}, "Anna"},
        {{std::nullopt, std::nullopt, "Lee", std::nullopt, "ACME"}, "Lee"},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ACME"}, "ACME"},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PublicFunc::getNameByContact(&c.person), c.expected) << c.expected;
    }
    // A null person gives no result at all rather than a string.
    EXPECT_FALSE(PublicFunc::getNameByContact(nullptr));
}

// Entries without a number are skipped, and the rest are cleaned up for the China account, keeping
// their labels and order. A null list gives an empty result.
TEST_F(PublicFuncTest, ListsAPersonsNumbersNormalised) {
    useChinaAccount();
    const std::vector<AddressBookPhoneEntry> phones = {
        {"手机", std::string("+86 138-0013-8000")},
        {"住宅", std::nullopt},
        {"工作", std::string("(010) 6552 9988")},
    };
    const auto pairs = PublicFunc::getContactPhoneNumberList(&phones, false);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(std::string("手机"), std::string("13800138000")));
    EXPECT_EQ(pairs[1], std::make_pair(std::string("工作"), std::string("01065529988")));
    EXPECT_TRUE(PublicFunc::getContactPhoneNumberList(&phones, true).empty());
    EXPECT_TRUE(PublicFunc::getContactPhoneNumberList(nullptr, false).empty());
}

// --- Server-supplied settings -------------------------------------------------------------

TEST_F(PublicFuncTest, PicksSipServerAndPortFromTheLists) {
    PublicFunc::SetOptimalDirctCallPort({Value("5060")});
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::voipPort), "5060");
    PublicFunc::SetOptimalDirctCallPort({});
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::voipPort), "5060");
    PublicFunc::SetOptimalDirctCallPort({Value(5070)});
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::voipPort), "5070");

    const Value::Array servers = {Value("10.0.0.1"), Value("10.0.0.2"), Value("10.0.0.3")};
    platform::Random::shared().seed(20240305);
    std::set<std::string> chosen;
    for (int i = 0; i < 60; ++i) {
        PublicFunc::SetOptimalDirctCallVoip(servers);
        chosen.insert(CommonFunc::GetLocalDataString(setting_key::voip).value_or(""));
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
}

// The empty service value replaces the stale one set first. The website field lands in the PC web
// key and leaves the other web key unset.
TEST_F(PublicFuncTest, SavesTheSettingsOfTheMessageReply) {
    CommonFunc::SetLocalDataString("stale", setting_key::customserver_qq);
    Value reply;
    reply.set("pay_info", Value("充值送话费"));
    reply.set("favourable_info", Value("<b>bonus</b>"));
    reply.set("service_phone", Value("4000000000"));
    reply.set("service_qq", Value(""));
    reply.set("website", Value("http://127.0.0.1/pc"));
    PublicFunc::SaveSysMessageSetting(reply);
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::pay_info), "充值送话费");
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::favourable_info), "<b>bonus</b>");
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::customserver_phone), "4000000000");
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::customserver_qq), "");
    EXPECT_FALSE(CommonFunc::GetLocalDataString(setting_key::DATA_STORE_CUSTOMSERVER_WEB));
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::DATA_STORE_CUSTOMSERVER_PCWEB),
              "http://127.0.0.1/pc");

    // An unchanged bonus notice keeps its read flag; a changed one clears it; an empty pay
    // notice keeps the old one.
    CommonFunc::SetLocalDataBoolen(true, setting_key::favourable_info_read);
    Value again;
    again.set("pay_info", Value(""));
    again.set("favourable_info", Value("<b>bonus</b>"));
    PublicFunc::SaveSysMessageSetting(again);
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read));
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::pay_info), "充值送话费");
    again.set("favourable_info", Value("<b>more</b>"));
    PublicFunc::SaveSysMessageSetting(again);
    EXPECT_FALSE(CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read));
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::favourable_info), "<b>more</b>");
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::customserver_phone), "4000000000");
}

// Builds one syslist entry. The id is a Value so that tests can send it as a number or as text.
Value messageEntry(const Value& id, const std::string& title, const std::string& content) {
    Value entry;
    entry.set("id", id);
    entry.set("title", Value(title));
    entry.set("content", Value(content));
    return entry;
}

// Messages 1 and 2 are stored, and 2 is marked read. The reply lists 2, 3 and 4, so 1 is deleted,
// 2 keeps its read flag, and 3 and 4 arrive unread. Trailing blanks and newlines are trimmed from
// their title and text, while inner newlines and quote and percent characters are kept.
TEST_F(PublicFuncTest, KeepsEveryMessageOfTheReply) {
    auto& store = DB_SystemMessage::instance();
    ASSERT_TRUE(store.insertData("gone", "t", "gone", "1", "1"));
    ASSERT_TRUE(store.insertData("stays", "t", "stays", "2", "1"));
    store.updateData(store.getAllData()->front().msg_id);  // "2" has been read

    Value reply;
    reply.set("syslist", Value(Value::Array{
                             messageEntry(Value(2), "stays", "stays"),
                             messageEntry(Value("3"), "标题 \n", "第一行\n第二行 \t\n"),
                             messageEntry(Value(4), "four", "it's 100%"),
                         }));
    PublicFunc::SaveSysMessageSetting(reply);

    const auto system = store.getAllSystemMessageData();
    ASSERT_TRUE(system);
    ASSERT_EQ(system->size(), 3u);
    EXPECT_EQ((*system)[0].msg_msgId, "2");
    EXPECT_EQ((*system)[0].msg_IsRead, "YES");
    EXPECT_EQ((*system)[1].msg_msgId, "3");
    EXPECT_EQ((*system)[1].msg_title, "标题");
    EXPECT_EQ((*system)[1].msg_text, "第一行\n第二行");
    EXPECT_EQ((*system)[1].msg_IsRead, "NO");
    // The receipt time is stored as a 19-character string.
    EXPECT_EQ((*system)[1].msg_time.size(), 19u);
    EXPECT_EQ((*system)[2].msg_text, "it's 100%");

    // The same reply again changes nothing; a reply without a list keeps the messages.
    PublicFunc::SaveSysMessageSetting(reply);
    // Unread stays at 2, for messages 3 and 4, so no listed message was stored a second time.
    EXPECT_EQ(store.getAllSystemMessageData()->size(), 3u);
    EXPECT_EQ(store.unreadMessage(), 2);
    PublicFunc::SaveSysMessageSetting(Value(Value::Dictionary{}));
    EXPECT_EQ(store.getAllSystemMessageData()->size(), 3u);
}

// Every field of the stored messages, to compare two reads of the store.
std::vector<std::vector<std::string>> fieldsOf(const std::vector<SystemMessageRecord>& messages) {
    std::vector<std::vector<std::string>> out;
    for (const auto& m : messages)
        out.push_back({m.msg_id, m.msg_text, m.msg_time, m.msg_IsRead, m.msg_title, m.msg_msgId, m.msg_msgType});
    return out;
}

// The manual clock moves only when advanced, so a message stored again would show a different
// receipt time.
class SystemMessageReplyTest : public ::testing::Test {
protected:
    SystemMessageReplyTest() { DB_SystemMessage::resetInstance(); }
    ~SystemMessageReplyTest() override { DB_SystemMessage::resetInstance(); }

    netphone::test::TestSandbox sandbox{/*manualClock=*/true};
};

// The reply lists every message the operator has and the store keeps 22: of a longer list the
// last 22 stay, as the store keeps them when it takes the list in order. The same reply again
// finds each of them stored, so none comes back new (another id, unread, a new receipt time).
TEST_F(SystemMessageReplyTest, ALongListKeepsItsLast22AndTheSameReplyAgainChangesNothing) {
    auto& store = DB_SystemMessage::instance();
    for (const int listed : {22, 23, 30, 256}) {
        SCOPED_TRACE(listed);
        // Each round starts from an empty store, so only this list's messages are counted.
        ASSERT_TRUE(store.deleteAllData());
        Value::Array entries;
        for (int id = 1; id <= listed; ++id)
            entries.push_back(messageEntry(Value(id), "title " + std::to_string(id), "text"));
        Value reply;
        reply.set("syslist", Value(std::move(entries)));

        PublicFunc::SaveSysMessageSetting(reply);
        const auto first = store.getAllSystemMessageData();
        ASSERT_TRUE(first);
        std::vector<std::string> kept;
        for (const auto& message : *first) kept.push_back(message.msg_msgId);
        std::vector<std::string> newest;
        // These are the last kMaxMessages ids in list order. For 30 that is 9 to 30, and for 256
        // it is 235 to 256.
        for (int id = listed - DB_SystemMessage::kMaxMessages + 1; id <= listed; ++id) newest.push_back(std::to_string(id));
        EXPECT_EQ(kept, newest);
        // Marking each message read means that one stored anew would show up as unread.
        for (const auto& message : *first) ASSERT_TRUE(store.updateData(message.msg_id));
        const auto read = store.getAllSystemMessageData();
        ASSERT_TRUE(read);

        // An hour later, the same reply must leave every field as it was, ids and times included.
        sandbox.clock()->advance(std::chrono::hours(1));
        PublicFunc::SaveSysMessageSetting(reply);
        const auto again = store.getAllSystemMessageData();
        ASSERT_TRUE(again);
        EXPECT_EQ(fieldsOf(*again), fieldsOf(*read));
        EXPECT_EQ(store.unreadMessage(), 0);
    }
}

TEST_F(PublicFuncTest, AServerIdWithLeadingZerosIsTheStoredMessage) {
    // The id column holds numbers: "007" from the server is the message stored as 7.
    auto& store = DB_SystemMessage::instance();
    // Stores message 7 and marks it read. The reply then sends the same id as the text 007.
    ASSERT_TRUE(store.insertData("seven", "t", "seven", "7", "1"));
    ASSERT_TRUE(store.updateData(store.getAllData()->front().msg_id));  // read

    Value reply;
    reply.set("syslist", Value(Value::Array{messageEntry(Value("007"), "seven", "seven")}));
    PublicFunc::SaveSysMessageSetting(reply);

    const auto system = store.getAllSystemMessageData();
    ASSERT_TRUE(system);
    ASSERT_EQ(system->size(), 1u);
    EXPECT_EQ((*system)[0].msg_msgId, "7");
    EXPECT_EQ((*system)[0].msg_IsRead, "YES") << "a read message stays read";
    EXPECT_EQ(store.unreadMessage(), 0);
}

// Without a stored text the built-in invitation is used, ending in the download page, and once a
// user id exists the page gains /a plus that id. An empty stored text still falls back to it,
// while a non-empty one replaces the whole message. The award count reads 0 until set.
TEST_F(PublicFuncTest, BuildsTheInvitationText) {
    const std::string builtIn = PublicFunc::getInvitedMessage();
    EXPECT_EQ(builtIn.rfind("给你推荐一款软件——Tuvo", 0), 0u);
    EXPECT_TRUE(builtIn.ends_with(std::string("你也下载试试吧 ") + PublicFunc::kMobileDownloadPage));
    CommonFunc::SetLocalDataString("10001", setting_key::zqid);
    EXPECT_TRUE(PublicFunc::getInvitedMessage().ends_with(
        std::string(PublicFunc::kMobileDownloadPage) + "/a10001"));
    CommonFunc::SetLocalDataString("", setting_key::sms_info);
    EXPECT_TRUE(PublicFunc::getInvitedMessage().ends_with("/a10001"));
    CommonFunc::SetLocalDataString("来用Tuvo吧", setting_key::sms_info);
    EXPECT_EQ(PublicFunc::getInvitedMessage(), "来用Tuvo吧");

    EXPECT_EQ(PublicFunc::getNumAward(), 0);
    PublicFunc::setNumAward(3);
    EXPECT_EQ(PublicFunc::getNumAward(), 3);
}

// --- Alerts and sounds --------------------------------------------------------------------

class RecordingDelegate : public platform::AlertDelegate {
public:
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex) override {
        presses.emplace_back(tag, buttonIndex);
    }
    std::vector<std::pair<int, int>> presses;
};

// The recording presenter keeps every request. Message boxes carry one or two button titles and an
// optional delegate. The process box has no buttons but has a 279 by 150 frame centred at 160, 220
// and an activity indicator. A press is delivered only once and reaches only the box's own
// delegate; pressing a box without one still succeeds.
TEST_F(PublicFuncTest, ShowsAlertBoxesThroughThePresenter) {
    auto presenter = std::make_shared<platform::RecordingAlertPresenter>();
    platform::AlertPresenter::setShared(presenter);
    auto delegate = std::make_shared<RecordingDelegate>();

    const auto one = PublicFunc::ShowMessageBox(1, "", "网络错误", "我知道了");
    const auto two = PublicFunc::ShowMessageBox(1112, "提示", "清除记录?", "取消", "确定", delegate);
    const auto busy = PublicFunc::ShowProcessBox(7, "请稍候", delegate);

    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].request.tag, 1);
    EXPECT_EQ(shown[0].request.title, "");
    EXPECT_EQ(shown[0].request.message, "网络错误");
    EXPECT_EQ(shown[0].request.buttonTitles, std::vector<std::string>{"我知道了"});
    EXPECT_EQ(shown[1].request.tag, 1112);
    EXPECT_EQ(shown[1].request.title, "提示");
    EXPECT_EQ(shown[1].request.message, "清除记录?");
    EXPECT_EQ(shown[1].request.buttonTitles, (std::vector<std::string>{"取消", "确定"}));
    EXPECT_TRUE(shown[2].request.buttonTitles.empty());
    ASSERT_TRUE(shown[2].request.frame && shown[2].request.center &&
                shown[2].request.activityIndicator);
    EXPECT_EQ(shown[2].request.frame->width, 279);
    EXPECT_EQ(shown[2].request.frame->height, 150);
    EXPECT_EQ(shown[2].request.center->x, 160);
    EXPECT_EQ(shown[2].request.center->y, 220);

    EXPECT_TRUE(presenter->press(two, 1));
    EXPECT_FALSE(presenter->press(two, 1));  // already gone
    EXPECT_TRUE(presenter->press(one, 0));   // no delegate: nobody hears it
    EXPECT_EQ(delegate->presses, (std::vector<std::pair<int, int>>{{1112, 1}}));
    presenter->dismiss(busy);
    EXPECT_FALSE(presenter->last()->visible);

    // Clears the shared presenter so later tests do not record into this one.
    platform::AlertPresenter::setShared(nullptr);
}

// Points the main bundle at a folder holding ring.caf for one test. Afterwards it restores the
// earlier main folder, taking the generated folder from NETPHONE_GENERATED_BUNDLE, or empty when
// that is unset.
class BundleWithSounds {
public:
    explicit BundleWithSounds(const std::filesystem::path& folder)
        : previous_(platform::Bundle::main().folder()) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "ring.caf") << "sound";
        platform::Bundle::useFolders(folder, folder);
    }
    ~BundleWithSounds() {
        const char* generated = std::getenv("NETPHONE_GENERATED_BUNDLE");
        platform::Bundle::useFolders(previous_, generated ? generated : "");
    }

private:
    std::filesystem::path previous_;
};

// Big sounds are resolved by name and extension in the bundle and stay as the player's long sound,
// and a missing file leaves no long sound. The second recorded event is the long play, carrying
// the loop count and volume passed in.
TEST_F(PublicFuncTest, PlaysBundleSoundsThroughThePlayer) {
    BundleWithSounds bundle(sandbox.root() / "bundle");
    auto player = std::make_shared<platform::RecordingSoundPlayer>();
    platform::SoundPlayer::setShared(player);
    using Action = platform::RecordingSoundPlayer::Action;

    PublicFunc::PlayBigResourceSound("ring", "caf", -1, true, 0.8f);
    EXPECT_EQ(player->longSound(), sandbox.root() / "bundle" / "ring.caf");
    EXPECT_TRUE(player->loudSpeaker());
    PublicFunc::PlayBigResourceSound("", "", 0, false, 1.0f);  // silences it
    EXPECT_FALSE(player->longSound());
    PublicFunc::PlayBigResourceSound("missing", "caf", 0, false, 1.0f);
    EXPECT_FALSE(player->longSound());
    PublicFunc::PlayShortResourceSound("ring", "caf");
    PublicFunc::PlayShortResourceSound("missing", "caf");
    PublicFunc::LoudSpeaker(true);

    const auto events = player->events();
    std::vector<Action> actions;
    for (const auto& event : events) actions.push_back(event.action);
    EXPECT_EQ(actions, (std::vector<Action>{Action::LoudSpeaker, Action::PlayLong, Action::StopLong,
                                            Action::LoudSpeaker, Action::PlayShort,
                                            Action::LoudSpeaker}));
    EXPECT_EQ(events[1].loops, -1);
    EXPECT_FLOAT_EQ(events[1].volume, 0.8f);

    // Clears the shared player so later tests do not record into this one.
    platform::SoundPlayer::setShared(nullptr);
}

// --- Other --------------------------------------------------------------------------------

TEST_F(PublicFuncTest, SmallHelpers) {
    EXPECT_EQ(PublicFunc::getSIMOperators("460", "00"), "cmcc");
    EXPECT_EQ(PublicFunc::getSIMOperators("460", "02"), "cmcc");
    EXPECT_EQ(PublicFunc::getSIMOperators("460", "01"), "cu");
    EXPECT_EQ(PublicFunc::getSIMOperators("460", "03"), "ct");
    EXPECT_EQ(PublicFunc::getSIMOperators("454", "00"), "");

    EXPECT_TRUE(PublicFunc::listIsSameWithOther({Value("a"), Value(1)}, {Value(1), Value("a")}));
    EXPECT_FALSE(PublicFunc::listIsSameWithOther({Value("a")}, {Value("a"), Value("b")}));
    EXPECT_FALSE(PublicFunc::listIsSameWithOther({Value("a"), Value("c")}, {Value("a"), Value("b")}));

    // The expected numbers are those of centring the scaled image in 60 by 60. 100 by 50 times 1.2
    // is 120 by 60, so x is (60 - 120) / 2 = -30. 20 by 10 times 3 is 60 by 30, so y is (60 - 30)
    // / 2 = 15.
    const auto cropped = scaleToSizePlacement(60, 60, 100, 50);
    EXPECT_DOUBLE_EQ(cropped.factor, 1.2);
    EXPECT_EQ(cropped.x, -30);
    EXPECT_EQ(cropped.y, 0);
    const auto grown = scaleToSizePlacement(60, 60, 20, 10);
    EXPECT_DOUBLE_EQ(grown.factor, 3.0);
    EXPECT_EQ(grown.x, 0);
    EXPECT_EQ(grown.y, 15);
}

}  // namespace
