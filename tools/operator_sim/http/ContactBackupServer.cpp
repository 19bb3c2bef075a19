/*
 * Implements the contact-backup routes on top of HttpApiServer. The base class hands each request
 * and its signature status to answerBackupRequest. That method checks route, password digest and
 * sign before answerLocked reads or changes the per-zqid map under mutex_. Stored times come from
 * the replaceable clock, formatted in local time. Passwords are checked against a DefaultDataSet
 * passed in or the server's own.
 */
#include "tools/operator_sim/http/ContactBackupServer.h"

#include <ctime>

namespace operator_sim {

namespace {

using Json = ContactBackupServer::Json;

Json answer(int result, const std::string& reason) { return Json{{"result", result}, {"reason", reason}}; }

// POST fields come from the form body, all others from the query string; a missing field reads as
// empty.
std::string field(const RawHttpRequest& request, const char* name) {
    if (request.method == "POST") return request.formValue(name).value_or("");
    return request.queryValue(name).value_or("");
}

}  // namespace

ContactBackupServer::ContactBackupServer(ApiConfig config, const DefaultDataSet* accounts)
    : HttpApiServer(std::move(config),
                    [this](const RawHttpRequest& request, SignatureStatus signature) {
                        return answerBackupRequest(request, signature);
                    }),
      accounts_(accounts ? *accounts : ownAccounts_),
      clock_([] { return std::chrono::system_clock::now(); }) {}

// The listener stops before the stored copies go: no request is answered from a half-gone set.
ContactBackupServer::~ContactBackupServer() { stop(); }

std::optional<ContactBackupServer::StoredBackup> ContactBackupServer::stored(const std::string& zqid) const {
    std::lock_guard lock(mutex_);
    auto found = stored_.find(zqid);
    if (found == stored_.end()) return std::nullopt;
    return found->second;
}

void ContactBackupServer::setStored(const std::string& zqid, StoredBackup backup) {
    std::lock_guard lock(mutex_);
    stored_[zqid] = std::move(backup);
}

void ContactBackupServer::clearStored() {
    std::lock_guard lock(mutex_);
    stored_.clear();
}

void ContactBackupServer::setWallClock(WallClock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

std::string ContactBackupServer::nowText() const {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(clock_());
    std::tm local{};
    // localtime_r writes into the local struct; the formatted text is 19 characters and fits the
    // 32-byte buffer.
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

HttpServerReply ContactBackupServer::answerBackupRequest(const RawHttpRequest& request, SignatureStatus signature) {
    const std::string& path = request.path;
    // Check and restore must be GET and backup must be POST; any other path or method gets 404
    // both in the body and as the HTTP status.
    const bool known = (path == "/mobile/check_contacts" || path == "/mobile/renew_contacts")
                           ? request.method == "GET"
                           : path == "/mobile/backup_contacts" && request.method == "POST";
    if (!known) return HttpServerReply::json(answer(404, "未知请求").dump(), 404);

    const std::string zqid = field(request, "zqid");
    // Backup sends its password digest as "md5psw"; check and restore send it as "pwd".
    const std::string digest = field(request, path == "/mobile/backup_contacts" ? "md5psw" : "pwd");
    // The password is checked before the sign, so a wrong password is reported even when the sign
    // is also bad; both refusals use result -4.
    if (!accounts_.acceptsPasswordDigest(zqid, digest))
        return HttpServerReply::json(answer(-4, "用户名或密码错误").dump());
    if (signature != SignatureStatus::Valid) return HttpServerReply::json(answer(-4, "签名验证失败").dump());

    // The lock covers the whole answer, so the map and the clock read by nowText stay consistent
    // with setWallClock and setStored.
    std::lock_guard lock(mutex_);
    return HttpServerReply::json(answerLocked(request).dump());
}

Json ContactBackupServer::answerLocked(const RawHttpRequest& request) {
    const std::string zqid = field(request, "zqid");
    auto found = stored_.find(zqid);
    if (request.path == "/mobile/backup_contacts") {
        // Parsed without exceptions: malformed or missing text is not an array and is refused
        // before anything is stored.
        Json contacts = Json::parse(request.formValue("vcard").value_or(""), nullptr, false);
        if (!contacts.is_array()) return answer(-4, "通讯录数据格式错误");
        // operator[] creates the account's entry on its first backup; a later backup replaces
        // contacts, time and type but keeps lastRenew.
        StoredBackup& backup = stored_[zqid];
        backup.contacts = std::move(contacts);
        backup.lastBackup = nowText();
        backup.type = request.formValue("type").value_or("");
        return answer(0, "备份成功，共备份" + std::to_string(backup.contacts.size()) + "个联系人");
    }
    // Check and restore both need a stored copy.
    if (found == stored_.end()) return answer(-1, "没有备份记录");
    StoredBackup& backup = found->second;
    if (request.path == "/mobile/check_contacts") {
        Json reply = answer(0, "查询成功");
        reply["lastbackup"] = backup.lastBackup;
        reply["lastrenew"] = backup.lastRenew;
        reply["contactnum"] = backup.contacts.size();
        return reply;
    }
    // A restore stamps lastRenew before answering, so the next check reports it.
    backup.lastRenew = nowText();
    Json reply = answer(0, "恢复成功");
    reply["contactlist"] = backup.contacts;
    return reply;
}

}  // namespace operator_sim
