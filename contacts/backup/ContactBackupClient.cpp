/*
 * Builds and sends the contact service's three HTTP requests (check, restore and backup) and turns
 * their JSON answers into delegate callbacks. `send` records the request kind and a new ticket,
 * and only the answer carrying the latest ticket reaches `connectionFinished`. That method parses
 * the body and passes the integer result to `handleAnswer`, which stores state (`iResumeTime_`,
 * `returnDic_` and the last-backup time) and picks the callback. A successful restore replaces the
 * address book from `returnDic_` and then checks again.
 */
#include "contacts/backup/ContactBackupClient.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/UrlTextEscaping.h"
#include "LogicLayer/source/vaso_md5.h"
#include "contacts/backup/AutoBackupRule.h"
#include "contacts/backup/ContactDocument.h"
#include "contacts/backup/ContactRestore.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"

#include <chrono>
#include <initializer_list>
#include <utility>

using platform::HttpRequest;
using platform::Value;

namespace {

constexpr char kTag[] = "ContactBackup";
// As long as the platform's URL connection waits by default: a large book takes a while.
constexpr auto kRequestTimeout = std::chrono::seconds(60);
constexpr char kNeverRestored[] = "没有恢复过";


std::string md5(const std::string& text) { return vaso_md5::shareUtility().md5(text); }

std::string serviceAddress() {
    // A stored address overrides the built-in default when it is not empty.
    std::string address = CommonFunc::GetLocalDataText(ContactBackupClient::kAddressKey);
    if (address.empty()) address = ContactBackupClient::kDefaultAddress;
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

// "a=1&b=2" with every value percent-encoded, in the order given.
std::string encodedFields(std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string text;
    for (const auto& [name, value] : fields) {
        if (!text.empty()) text += '&';
        text += name;
        text += '=';
        text += url_text::percentEscape(value);
    }
    return text;
}

// Account fields are read fresh for each request. The password is sent as the md5 of the stored
// password, and the public key is used only inside signatures.
struct Account {
    std::string zqid = PublicFunc::GetUserID();
    std::string pwd = md5(PublicFunc::GetUserPwd());
    std::string brandid = CommonFunc::GetLocalDataText(setting_key::kBrandid);
    std::string version = CommonFunc::GetLocalDataText(setting_key::kVersion);
    std::string phoneType = CommonFunc::GetLocalDataText(setting_key::kPhoneType);
    std::string key = CommonFunc::GetLocalDataText(setting_key::kPublicKey);
};

const char* kindName(int kind) {
    switch (kind) {
    case ContactBackupClient::Backup: return "backup";
    case ContactBackupClient::Restore: return "restore";
    case ContactBackupClient::Check: return "check";
    default: return "none";
    }
}

}  // namespace

std::shared_ptr<ContactBackupClient> ContactBackupClient::create() {
    return std::shared_ptr<ContactBackupClient>(new ContactBackupClient());
}

ContactBackupClient::~ContactBackupClient() = default;

// The check request is a GET signed with md5(zqid + key).
HttpRequest ContactBackupClient::checkRequest() {
    const Account account;
    HttpRequest request;
    request.url = serviceAddress() + "/mobile/check_contacts?" +
                  encodedFields({{"zqid", account.zqid},
                                 {"brandid", account.brandid},
                                 {"v", account.version},
                                 {"pv", account.phoneType},
                                 {"pwd", account.pwd},
                                 {"sign", md5(account.zqid + account.key)}});
    return request;
}

HttpRequest ContactBackupClient::restoreRequest() {
    const Account account;
    HttpRequest request;
    // The restore request is a GET with a fixed type of 4, signed with md5(brandid + zqid + key).
    request.url = serviceAddress() + "/mobile/renew_contacts?" +
                  encodedFields({{"type", "4"},
                                 {"zqid", account.zqid},
                                 {"sign", md5(account.brandid + account.zqid + account.key)},
                                 {"brandid", account.brandid},
                                 {"v", account.version},
                                 {"pv", account.phoneType},
                                 {"pwd", account.pwd}});
    return request;
}

HttpRequest ContactBackupClient::backupRequest(int uploadKind, const std::string& document, std::int64_t timestamp) {
    const Account account;
    const std::string time = std::to_string(timestamp);
    HttpRequest request;
    request.method = "POST";
    request.url = serviceAddress() + "/mobile/backup_contacts";
    // The backup is POSTed as a form. Its signature covers zqid, the md5 password, the seconds
    // timestamp sent beside it and the key, so the timestamp field must carry the same text that
    // was signed.
    request.body = encodedFields({{"brandid", account.brandid},
                                  {"type", uploadKind == Automatic ? "ajson" : "mjson"},
                                  {"zqid", account.zqid},
                                  {"md5psw", account.pwd},
                                  {"v", account.version},
                                  {"pv", account.phoneType},
                                  {"sign", md5(account.zqid + account.pwd + time + account.key)},
                                  {"timestamp", time},
                                  {"vcard", document}});
    // The length header is the byte count of the encoded body, including the percent-escaped
    // document.
    request.headers = {{"content-type", "application/x-www-form-urlencoded"},
                       {"Content-Length", std::to_string(request.body.size())}};
    return request;
}

void ContactBackupClient::updateInfo() {
    const auto book = platform::AddressBook::create();
    // If no address book can be opened, the count is 0. The screen shows the count before the
    // check is sent.
    nLocalContact_ = book ? static_cast<int>(book->personCount()) : 0;
    if (auto screen = delegate()) screen->contactBackupCounting(nLocalContact_);
    send(Check, checkRequest());
}

void ContactBackupClient::recoverContact() { send(Restore, restoreRequest()); }

void ContactBackupClient::uploadContactToSvr(int uploadKind) {
    if (!platform::AddressBookAuthorization::isAuthorized()) return;
    // Any kind other than Automatic is recorded as Manual. `connectionFinished` reads this later
    // to decide whether a failure is reported.
    nUpLoadType_ = uploadKind == Automatic ? Automatic : Manual;
    const auto book = platform::AddressBook::create();
    // Without an address book, an empty document is still uploaded.
    const std::string document =
        book ? ContactDocument::build(book->people(), book->groups()) : ContactDocument::build({}, {});
    const auto now = platform::Clock::shared()->wallNow();
    const auto timestamp = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    send(Backup, backupRequest(nUpLoadType_, document, timestamp));
}

bool ContactBackupClient::isNeedAutoBackup() const {
    return auto_backup::isDue(CommonFunc::GetCurrentPhoneNetType(),
                              CommonFunc::GetLocalDataBoolen(auto_backup::kEnabledKey),
                              CommonFunc::GetLocalDataString(auto_backup::kLastTimeKey),
                              platform::Clock::shared()->wallNow());
}

void ContactBackupClient::send(RequestKind kind, HttpRequest request) {
    // The kind is stored on the client rather than in the callback, so a newer request changes how
    // the next handled answer is read.
    netRequetType_ = kind;
    request.timeout = kRequestTimeout;
    // Each send gets a larger ticket, and only the newest request's answer is handled. If a check
    // is sent while a backup waits, the backup's answer arrives with an old ticket and is dropped.
    const std::uint64_t ticket = ++currentTicket_;
    platform::Logger::shared().info(kTag, std::string(kindName(kind)) + " request sent");
    // The request holds the client and its screen until the answer has been handled, then
    // lets them go on the run loop.
    auto self = shared_from_this();
    // The delegate is captured together with the client, keeping a screen-less worker alive until
    // the answer arrives.
    auto screen = delegate();
    connectionLoadWeb_ = platform::HttpClient::shared().send(
        std::move(request), [self, screen, ticket](platform::HttpResult result) mutable {
            if (ticket == self->currentTicket_) self->connectionFinished(result);
            // The captures are moved into a task on the main run loop, so the last references, and
            // any destruction they cause, are released there.
            platform::RunLoop::main().post([self = std::move(self), screen = std::move(screen)] {});
        });
}

// An answer that is no JSON object, or whose result is missing or no integer, has none: read
// as 0 it would pass for a success.
std::optional<std::int64_t> ContactBackupClient::resultOf(const std::optional<Value>& answer) {
    if (!answer || !answer->isDictionary()) return std::nullopt;
    return server_answer::resultOf(*answer);
}

void ContactBackupClient::connectionFinished(const platform::HttpResult& result) {
    const int kind = netRequetType_;
    // A failure is reported only for a backup or restore while the last upload was manual.
    const bool manual = nUpLoadType_ == Manual && (kind == Backup || kind == Restore);
    std::optional<Value> answer;
    // A failed transfer leaves `answer` empty, and `resultOf` then gives nothing.
    if (result.ok()) answer = Value::fromJson(result.response->body);
    const std::optional<std::int64_t> code = resultOf(answer);
    // Without a result nothing is stored and `returnDic_` keeps the previous answer.
    if (!code) {
        platform::Logger::shared().info(kTag, std::string(kindName(kind)) +
                                                  (result.ok() ? " answer without a result" : " request failed: ") +
                                                  (result.ok() ? "" : result.error.message));
        // Nothing is stored and no count changes; but the overlay of a backup or restore the
        // user started must end, and it says the work was not done instead of leaving them
        // waiting.
        if (manual)
            if (auto screen = delegate()) screen->contactBackupNoAnswer(kind);
        return;
    }
    // The parsed answer is kept because `handleAnswer` and `removeAndSetNew` read its fields,
    // including "contactlist".
    returnDic_ = std::move(*answer);
    handleAnswer(*code);
}

void ContactBackupClient::handleAnswer(std::int64_t result) {
    const int kind = netRequetType_;
    const std::string reason = returnDic_["reason"].asText();
    auto screen = delegate();
    platform::Logger::shared().info(kTag, std::string(kindName(kind)) + " answered " + std::to_string(result));
    // A result of -1 means there is no backup on the service, whatever the request kind was.
    if (result == -1) {
        if (screen) screen->contactBackupNotFound(nLocalContact_);
        return;
    }
    // Any other non-zero result is a refusal.
    if (result != 0) {
        if (screen) screen->contactBackupRefused(kind, static_cast<int>(result), reason);
        // After a refused backup or restore, except for -4, a check refreshes the counts.
        if (result != -4 && (kind == Backup || kind == Restore)) updateInfo();
        return;
    }
    switch (kind) {
    case Backup:
        // The stored time is written only after a successful backup, in the UTC text `isDue` reads
        // on the next launch.
        CommonFunc::SetLocalDataString(auto_backup::storedTimeText(platform::Clock::shared()->wallNow()),
                                       auto_backup::kLastTimeKey);
        // If no check has answered yet, the restore line gets "没有恢复过" rather than staying empty.
        if (iResumeTime_.empty()) iResumeTime_ = kNeverRestored;
        if (screen) screen->contactBackupSucceeded(nLocalContact_, reason, iResumeTime_);
        break;
    case Restore:
        removeAndSetNew();
        break;
    case Check:
        // The check's "lastrenew" is kept so that a later backup success can show it again.
        iResumeTime_ = returnDic_["lastrenew"].asText();
        if (screen)
            screen->contactBackupChecked(nLocalContact_, returnDic_["contactnum"].asText(),
                                         returnDic_["lastbackup"].asText(), iResumeTime_);
        break;
    default:
        break;
    }
}

void ContactBackupClient::removeAndSetNew() {
    auto screen = delegate();
    const auto book = platform::AddressBook::create();
    // A missing address book counts as a failed save, so the existing contacts are left untouched.
    const auto outcome = book ? ContactRestore::replaceAll(*book, ContactRestore::peopleFromList(returnDic_["contactlist"]))
                              : ContactRestore::Outcome::SaveFailed;
    switch (outcome) {
    case ContactRestore::Outcome::NothingToRestore:
        if (screen) screen->contactBackupNothingToRestore();
        break;
    case ContactRestore::Outcome::SaveFailed:
        platform::Logger::shared().info(kTag, "restore not saved; the address book is unchanged");
        if (screen) screen->contactBackupRestoreNotSaved();
        break;
    case ContactRestore::Outcome::Restored:
        // The counts are checked again before the success is shown. `contactBackupChecked` leaves
        // the overlay alone, so the success message keeps its 2 seconds.
        updateInfo();
        if (screen) screen->contactBackupRestored();
        break;
    }
}
