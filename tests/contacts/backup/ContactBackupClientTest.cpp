// The contact-backup client against operator_sim's contact-backup service: the bytes on the
// wire (paths, query and form order, signs the service verifies, Content-Length), the answers
// (-4 with its reason, -1, a missing or textual result, a stopped service, a superseded
// request), and a round trip of a seeded book through backup, change and restore.
#include "contacts/backup/AutoBackupRule.h"
#include "contacts/backup/ContactBackupClient.h"

#include "Common/ContactDataCollection.h"
#include "LogicLayer/source/CommonFunc.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/http/ContactBackupServer.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using operator_sim::ContactBackupServer;
using operator_sim::HttpServerReply;
using operator_sim::SignatureStatus;
using platform::AddressBookLabels;
using platform::Person;
using Strings = std::vector<std::string>;

// Writes each delegate callback as one string, so a test compares whole sequences; the two times
// become only "time" or "-" by emptiness, so the sequences do not depend on the clock.
struct Recorder : ContactBackupClientDelegate {
    Strings events;
    void contactBackupCounting(int n) override { events.push_back("counting " + std::to_string(n)); }
    void contactBackupChecked(int n, const std::string& num, const std::string& last, const std::string& renew) override {
        events.push_back("checked " + std::to_string(n) + " " + num + " " + (last.empty() ? "-" : "time") + " " +
                         (renew.empty() ? "-" : "time"));
    }
    void contactBackupNotFound(int n) override { events.push_back("notfound " + std::to_string(n)); }
    void contactBackupSucceeded(int n, const std::string& reason, const std::string& resume) override {
        events.push_back("succeeded " + std::to_string(n) + " " + reason + " " + resume);
    }
    void contactBackupRestored() override { events.push_back("restored"); }
    void contactBackupNothingToRestore() override { events.push_back("nothing"); }
    void contactBackupRestoreNotSaved() override { events.push_back("notsaved"); }
    void contactBackupRefused(int kind, int result, const std::string& reason) override {
        events.push_back("refused " + std::to_string(kind) + " " + std::to_string(result) + " " + reason);
    }
    void contactBackupNoAnswer(int kind) override { events.push_back("noanswer " + std::to_string(kind)); }
};

class ContactBackupClientTest : public ::testing::Test {
protected:
    ContactBackupClientTest() {
        std::string error;
        // Port 0 lets the server pick a free loopback port; baseUrl then carries that port into
        // the client's address setting below.
        EXPECT_TRUE(server_.start(0, "127.0.0.1", &error)) << error;
        // The public key is the server's own, so requests are validly signed unless a test
        // overwrites kPublicKey.
        const std::pair<const char*, std::string> settings[] = {
            {ContactBackupClient::kAddressKey, server_.baseUrl()},
            {"kBrandid", "vaso"},
            {"kVersion", "2.1.0"},
            {"kPhoneType", "linux"},
            {"kPublicKey", server_.config().publicKey},
            {"zqid", "10001"},
            {"zqpsw", "123456"},
        };
        for (const auto& [key, value] : settings) CommonFunc::SetLocalDataString(value, key);
        client_->setDelegate(recorder_);
    }

    ~ContactBackupClientTest() override {
        // The shared HTTP client is reset before the server stops, then pending main-loop work
        // runs, so late callbacks finish while the fixture is still alive.
        platform::HttpClient::resetShared();
        server_.stop();
        platform::RunLoop::main().runPending();
        // The test's sink captures this fixture, and an observer in the round-trip test captures a
        // local, so both are removed before they could outlive what they reference.
        platform::Logger::shared().setSink(nullptr);
        platform::NotificationCenter::defaultCenter().removeAllObservers();
        ContactDataCollection::resetShare();
    }

    bool waitForEvent(const std::string& prefix, std::chrono::milliseconds timeout = 10s) {
        return platform::RunLoop::main().runUntil(
            [&] {
                // Matches on a prefix of any event so far, earlier ones included; this is why
                // tests clear the events before repeating a call.
                for (const auto& e : recorder_->events)
                    if (e.rfind(prefix, 0) == 0) return true;
                return false;
            },
            timeout);
    }
    // Lets answers that are not expected arrive before a test says that nothing happened.
    void settle(std::chrono::milliseconds time = 400ms) {
        // The predicate never holds, so this always runs the main loop for the whole time.
        platform::RunLoop::main().runUntil([] { return false; }, time);
    }
    operator_sim::RecordedRequest lastRequest() {
        const auto requests = server_.requests();
        EXPECT_FALSE(requests.empty());
        // With no request recorded, a default-constructed request is returned after the non-fatal
        // failure.
        return requests.empty() ? operator_sim::RecordedRequest{} : requests.back();
    }
    // A new address book is created on each call, so it reads the current state after any change.
    std::vector<std::shared_ptr<Person>> people() { return platform::AddressBook::create()->people(); }

    // Both the log sink and the test's final read take this lock.
    std::mutex logMutex_;
    Strings logLines_;  // what the log sink caught, when a test sets one
    netphone::test::TestSandbox sandbox_{true};
    netphone::test::FakeAddressBook fake_;
    ContactBackupServer server_;
    std::shared_ptr<ContactBackupClient> client_ = ContactBackupClient::create();
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(ContactBackupClientTest, BackupOnTheWireKeepsEveryCharacter) {
    Person tricky = fake_.person("O'Brien (x)", "a\"b\\c", {"+86 138-0000 0000"});
    // A newline and the characters that form encoding treats specially, to show they reach the
    // service intact.
    tricky.nickname = "line\nbreak & % + = ;";
    tricky.phones.push_back({AddressBookLabels::kMobile, "B"});
    tricky.phones.push_back({AddressBookLabels::kMobile, "C"});
    fake_.add({tricky, fake_.person("李", "四")});
    // The timestamp form value and the last-backup time below are both derived from this wall
    // time.
    sandbox_.clock()->setWallTime(std::chrono::sys_days{std::chrono::year{2026} / 12 / 13} + 13h + 5min);

    client_->uploadContactToSvr(ContactBackupClient::Manual);
    ASSERT_TRUE(waitForEvent("succeeded"));

    const auto request = lastRequest();
    EXPECT_EQ(request.request.method, "POST");
    EXPECT_EQ(request.request.target, "/mobile/backup_contacts");
    EXPECT_EQ(request.request.formNames(),
              (Strings{"brandid", "type", "zqid", "md5psw", "v", "pv", "sign", "timestamp", "vcard"}));
    EXPECT_EQ(request.request.formValue("type"), "mjson");
    EXPECT_EQ(request.request.formValue("md5psw"), operator_sim::md5Hex("123456"));
    // The Unix seconds of the wall time set above.
    EXPECT_EQ(request.request.formValue("timestamp"), "1797167100");
    EXPECT_EQ(request.signature, SignatureStatus::Valid);
    // Content-Length must equal the body's byte count.
    EXPECT_EQ(request.request.header("Content-Length"), std::to_string(request.request.body.size()));
    EXPECT_EQ(request.request.header("content-type"), "application/x-www-form-urlencoded");

    const auto stored = server_.stored("10001");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->contacts.size(), 2u);
    const auto& first = stored->contacts[0];
    EXPECT_EQ(first["firstname"], "O'Brien (x)");
    EXPECT_EQ(first["lastname"], "a\"b\\c");
    EXPECT_EQ(first["nickname"], "line\nbreak & % + = ;");
    // The three mobiles come back in reverse of the order they were added.
    EXPECT_EQ(first["mobileGeneral"], (ContactBackupServer::Json{"C", "B", "+86 138-0000 0000"}));
    EXPECT_EQ(recorder_->events.back(), "succeeded 0 备份成功，共备份2个联系人 没有恢复过");
    // A successful backup records its time under the auto-backup key in this format.
    EXPECT_EQ(CommonFunc::GetLocalDataString(auto_backup::kLastTimeKey), "2026-12-13 13:05:00 +0000");
}

TEST_F(ContactBackupClientTest, CheckAndRestoreQueriesAreSignedInOrder) {
    fake_.add({fake_.person("A", "")});
    client_->updateInfo();
    ASSERT_TRUE(waitForEvent("notfound"));
    // Counting reports the one contact in the book; with no backup on the service, the check ends
    // in notfound.
    EXPECT_EQ(recorder_->events, (Strings{"counting 1", "notfound 1"}));
    auto check = lastRequest();
    EXPECT_EQ(check.request.path, "/mobile/check_contacts");
    EXPECT_EQ(check.request.queryNames(), (Strings{"zqid", "brandid", "v", "pv", "pwd", "sign"}));
    EXPECT_EQ(check.signature, SignatureStatus::Valid);

    client_->uploadContactToSvr(ContactBackupClient::Automatic);
    ASSERT_TRUE(waitForEvent("succeeded"));
    // An automatic backup sends type ajson, where a manual one sends mjson.
    EXPECT_EQ(lastRequest().request.formValue("type"), "ajson");

    recorder_->events.clear();
    client_->updateInfo();
    ASSERT_TRUE(waitForEvent("checked"));
    // The service now reports one contact and a last backup time, but no restore time yet.
    EXPECT_EQ(recorder_->events, (Strings{"counting 1", "checked 1 1 time -"}));

    client_->recoverContact();
    ASSERT_TRUE(waitForEvent("restored"));
    // The restore is followed by a new check; only once that is answered are both on record.
    ASSERT_TRUE(waitForEvent("checked 1 1 time time"));
    const auto requests = server_.requests();
    ASSERT_GE(requests.size(), 2u);
    // The restore is the second-to-last request because the follow-up check comes after it.
    const auto restore = requests[requests.size() - 2];
    EXPECT_EQ(restore.request.path, "/mobile/renew_contacts");
    EXPECT_EQ(restore.request.queryNames(), (Strings{"type", "zqid", "sign", "brandid", "v", "pv", "pwd"}));
    EXPECT_EQ(restore.request.queryValue("type"), "4");
    EXPECT_EQ(restore.signature, SignatureStatus::Valid);
    EXPECT_EQ(lastRequest().request.path, "/mobile/check_contacts");
}

TEST_F(ContactBackupClientTest, AWrongKeyIsRefusedWithItsReasonAndNoLogLineHoldsTheDigest) {
    platform::Logger::shared().setSink([this](platform::LogLevel, const std::string& line) {
        std::lock_guard lock(logMutex_);
        logLines_.push_back(line);
    });
    // Overwrites the key set by the fixture, so the upload's signature fails on the service.
    CommonFunc::SetLocalDataString("not-the-key", "kPublicKey");
    fake_.add({fake_.person("A", "")});
    client_->uploadContactToSvr(ContactBackupClient::Manual);
    ASSERT_TRUE(waitForEvent("refused"));
    EXPECT_EQ(recorder_->events.back(), "refused 0 -4 签名验证失败");
    EXPECT_EQ(lastRequest().signature, SignatureStatus::Invalid);
    EXPECT_FALSE(server_.stored("10001"));
    // A refused backup records no backup time.
    EXPECT_FALSE(CommonFunc::GetLocalDataString(auto_backup::kLastTimeKey));

    CommonFunc::SetLocalDataString("654321", "zqpsw");
    client_->updateInfo();
    // A wrong password on a check is reported as a refusal of kind 2 with -4.
    ASSERT_TRUE(waitForEvent("refused 2 -4"));
    std::lock_guard lock(logMutex_);
    // The sink must have caught some lines, so the scan below cannot pass on an empty log.
    EXPECT_FALSE(logLines_.empty());
    for (const std::string& line : logLines_) {
        // Neither password's MD5 digest may appear in any logged line.
        EXPECT_EQ(line.find(operator_sim::md5Hex("123456")), std::string::npos) << line;
        EXPECT_EQ(line.find(operator_sim::md5Hex("654321")), std::string::npos) << line;
    }
}

TEST_F(ContactBackupClientTest, AnswersWithoutAnIntegerResultOrAnswer) {
    struct Case {
        const char* name;
        bool stopServer;
        std::string body;
    };
    // The stopped-service case comes last because once the server stops, no later case could reach
    // it.
    const Case cases[] = {
        {"result only inside the reason", false, R"({"reason":"no result here"})"},
        {"result as a text without a number", false, R"({"result":"ok","reason":"ok"})"},
        {"result null", false, R"({"result":null})"},
        {"not JSON", false, "result"},
        {"cut short", false, R"({"result":0,"reason":"备)"},
        {"service stopped", true, ""},
    };
    fake_.add({fake_.person("A", "")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->events.clear();
        if (c.stopServer) server_.stop();
        else server_.scriptAlways("*", HttpServerReply::json(c.body));
        client_->uploadContactToSvr(ContactBackupClient::Manual);
        ASSERT_TRUE(waitForEvent("noanswer"));
        // A manual backup with no usable answer reports only noanswer for kind 0, and no backup
        // time is recorded.
        EXPECT_EQ(recorder_->events, Strings{"noanswer 0"});
        EXPECT_FALSE(CommonFunc::GetLocalDataString(auto_backup::kLastTimeKey));

        // Neither a check nor an automatic backup tells the screen anything.
        recorder_->events.clear();
        client_->updateInfo();
        settle();
        client_->uploadContactToSvr(ContactBackupClient::Automatic);
        settle();
        // Only the check's counting reaches the delegate; the missing answers of the check and the
        // automatic backup stay silent.
        EXPECT_EQ(recorder_->events, Strings{"counting 1"});
    }
}

// The service may write its result as a number or as a decimal text; both read alike.
TEST_F(ContactBackupClientTest, AResultWrittenAsATextReadsAsItsInteger) {
    fake_.add({fake_.person("A", "")});
    server_.scriptOnce("*", HttpServerReply::json(R"({"result":"0","reason":"备份成功"})"));
    client_->uploadContactToSvr(ContactBackupClient::Manual);
    ASSERT_TRUE(waitForEvent("succeeded"));
    EXPECT_EQ(recorder_->events.back(), "succeeded 0 备份成功 没有恢复过");
    EXPECT_TRUE(CommonFunc::GetLocalDataString(auto_backup::kLastTimeKey));

    recorder_->events.clear();
    server_.scriptOnce("*", HttpServerReply::json(R"({"result":"-4","reason":"签名验证失败"})"));
    client_->updateInfo();
    ASSERT_TRUE(waitForEvent("refused"));
    // A textual "-4" is read as the integer, so the check is reported as a kind-2 refusal.
    EXPECT_EQ(recorder_->events, (Strings{"counting 1", "refused 2 -4 签名验证失败"}));
}

TEST_F(ContactBackupClientTest, ASupersededRequestHasNoEffect) {
    server_.scriptOnce("/mobile/check_contacts",
                       HttpServerReply::json(R"({"result":0,"contactnum":"99","lastbackup":"x"})").after(300ms));
    client_->updateInfo();
    ASSERT_TRUE(server_.waitForRequests(1, 5s));
    // Sent only after the server has the first request, so the first is superseded while its
    // answer is still held back.
    client_->updateInfo();
    ASSERT_TRUE(waitForEvent("notfound"));
    settle(800ms);
    // The 800 ms settle outlasts the held-back answer, yet only the second check's plain answer
    // (not found, 0 contacts) is reported; each call still adds its own counting.
    EXPECT_EQ(recorder_->events, (Strings{"counting 0", "counting 0", "notfound 0"}));
}

TEST_F(ContactBackupClientTest, WithoutAccessNothingIsSent) {
    fake_.setStatus(platform::AddressBookAuthorization::Denied);
    client_->uploadContactToSvr(ContactBackupClient::Manual);
    settle();
    EXPECT_EQ(server_.requestCount(), 0u);
    // When address-book access is denied, nothing is sent and the delegate hears nothing.
    EXPECT_TRUE(recorder_->events.empty());
}

TEST_F(ContactBackupClientTest, TheServiceRefusesAWrongPasswordAndADocumentThatIsNoArray) {
    // Sends the bare request through the shared HTTP client, bypassing the client object and its
    // delegate, and runs the main loop until the reply arrives.
    auto answerTo = [](platform::HttpRequest request) {
        std::optional<platform::HttpResult> result;
        auto task = platform::HttpClient::shared().send(std::move(request),
                                                        [&](platform::HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return result.has_value(); }));
        // Parsing does not throw; a body that is not JSON gives a discarded value, and a failed or
        // missing reply gives null.
        return result && result->ok() ? nlohmann::json::parse(result->response->body, nullptr, false) : nlohmann::json();
    };
    const auto refused = answerTo(ContactBackupClient::backupRequest(0, R"({"contactid":1})", 1));
    // A single object instead of an array is refused as a format error.
    EXPECT_EQ(refused["result"], -4);
    EXPECT_EQ(refused["reason"], "通讯录数据格式错误");
    // An empty array is accepted, and a check then finds 0 contacts.
    EXPECT_EQ(answerTo(ContactBackupClient::backupRequest(0, "[]", 1))["result"], 0);
    EXPECT_EQ(answerTo(ContactBackupClient::checkRequest())["contactnum"], 0);

    CommonFunc::SetLocalDataString("wrong", "zqpsw");
    for (const auto& request : {ContactBackupClient::checkRequest(), ContactBackupClient::restoreRequest(),
                                ContactBackupClient::backupRequest(0, "[]", 1)}) {
        const auto answer = answerTo(request);
        EXPECT_EQ(answer["result"], -4) << request.url;
        EXPECT_EQ(answer["reason"], "用户名或密码错误") << request.url;
    }
}

// --- Round trip --------------------------------------------------------------------------

Person fullPerson() {
    Person p;
    p.firstName = "三";
    p.lastName = "张";
    p.nickname = "小张";
    p.organization = "公司 & Co.";
    p.department = "研发";
    p.jobTitle = "工程师";
    p.birthday = "1965-03-02";
    // Six phones with a repeated mobile label and two faxes, so the test sees how labels are
    // grouped and ordered on restore.
    p.phones = {{AddressBookLabels::kMobile, "+86 138-0000 0000"}, {AddressBookLabels::kWork, "010-1"},
                {AddressBookLabels::kMobile, "139"},              {AddressBookLabels::kHome, "020-2"},
                {AddressBookLabels::kHomeFax, "030-3"},           {AddressBookLabels::kWorkFax, "040-4"}};
    // Addresses with some empty parts, to show how parts are joined on restore.
    p.addresses = {{AddressBookLabels::kWork, {"路2号", "上海", "", "", "200000"}},
                   {AddressBookLabels::kHome, {"街道1号", "北京", "", "中国", "100000"}}};
    p.emails = {{AddressBookLabels::kHome, "a@x.cn"}, {AddressBookLabels::kWork, "b@x.cn"}};
    return p;
}

TEST_F(ContactBackupClientTest, RoundTripRestoresEveryRestoredField) {
    fake_.add({fullPerson(), fake_.person("O'Brien", "(x)", {"1"})});
    client_->uploadContactToSvr(ContactBackupClient::Manual);
    ASSERT_TRUE(waitForEvent("succeeded"));

    // Changed after the backup: one gone, one new, one edited.
    const auto before = people();
    // Removes the second person in the book's order and adds a new one, so the book differs from
    // the backup.
    fake_.remove(before[1]->recordId);
    fake_.add(fake_.person("New", "", {"555"}));

    ContactDataCollection::setSortLocale("zh_CN");
    // A live store is needed so that the restore's reload notification can be counted.
    const auto store = ContactDataCollection::init();
    int reloads = 0;
    platform::NotificationCenter::defaultCenter().addObserver(ContactDataCollection::kReloadNotification,
                                                              [&](const std::string&, const platform::Value&) { ++reloads; });
    recorder_->events.clear();
    client_->recoverContact();
    ASSERT_TRUE(waitForEvent("restored"));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return reloads > 0; }));
    settle();
    // The settle gives a second reload time to arrive; exactly one is expected.
    EXPECT_EQ(reloads, 1);
    // The store holds the backup's two people; the contact added after the backup is gone.
    EXPECT_EQ(ContactDataCollection::share()->content()->addressBook->personCount(), 2u);

    const auto restored = people();
    ASSERT_EQ(restored.size(), 2u);
    const Person& p = *restored[0];
    struct Field {
        const char* name;
        std::optional<std::string> got, want;
    };
    const Field fields[] = {
        {"first name", p.firstName, "三"},      {"last name", p.lastName, "张"},
        {"nickname", p.nickname, "小张"},       {"company", p.organization, "公司 & Co."},
        {"department", p.department, "研发"},   {"job title", p.jobTitle, "工程师"},
        {"birthday", p.birthday, "1965-03-02"},
    };
    for (const Field& f : fields) EXPECT_EQ(f.got, f.want) << f.name;
    using Labeled = std::vector<platform::LabeledValue<std::string>>;
    // Home, mobile (as the backup ordered them), work, then the faxes.
    EXPECT_EQ(p.phones, (Labeled{{AddressBookLabels::kHome, "020-2"},
                                 {AddressBookLabels::kMobile, "139"},
                                 {AddressBookLabels::kMobile, "+86 138-0000 0000"},
                                 {AddressBookLabels::kWork, "010-1"},
                                 {AddressBookLabels::kHomeFax, "030-3"},
                                 {AddressBookLabels::kWorkFax, "040-4"}}));
    ASSERT_EQ(p.addresses.size(), 2u);
    // Home is restored before work, although work was added first.
    EXPECT_EQ(p.addresses[0].label, AddressBookLabels::kHome);
    // The restored street is the fourth, second and first of the added address parts joined in
    // that order, skipping the empty parts; the zip code is kept on its own.
    EXPECT_EQ(p.addresses[0].value.street, "中国北京街道1号");
    EXPECT_EQ(p.addresses[0].value.zip, "100000");
    EXPECT_EQ(p.addresses[1].label, AddressBookLabels::kWork);
    EXPECT_EQ(p.addresses[1].value.street, "上海路2号");
    // Both emails come back labeled work; the home label is not kept.
    EXPECT_EQ(p.emails, (Labeled{{AddressBookLabels::kWork, "a@x.cn"}, {AddressBookLabels::kWork, "b@x.cn"}}));
    EXPECT_EQ(restored[1]->firstName, "O'Brien");
    EXPECT_EQ(restored[1]->lastName, "(x)");
}

TEST_F(ContactBackupClientTest, AnEmptyContactListLeavesTheBookUnchanged) {
    fake_.add({fake_.person("A", ""), fake_.person("B", "")});
    // An empty contact list in a successful answer is reported as nothing to restore.
    server_.scriptOnce("/mobile/renew_contacts", HttpServerReply::json(R"({"result":0,"contactlist":[]})"));
    client_->recoverContact();
    ASSERT_TRUE(waitForEvent("nothing"));
    // The book is left as it was, with both people still in it.
    EXPECT_EQ(people().size(), 2u);
}

}  // namespace
