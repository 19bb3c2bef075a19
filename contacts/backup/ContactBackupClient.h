#pragma once
// The contact-backup service's client: check (how many contacts the service holds, when the
// last backup and restore were), backup (the whole address book as one document) and restore
// (the service's copy replaces every person). One request is current at a time: a newer one
// supersedes it and its answer is never handled.
//
// Requests go to the setting kContactBackupAddress ("http://<host>:2011"); every query and
// form value is percent-encoded, and each sign is over the raw values:
//   check   GET  /mobile/check_contacts?zqid&brandid&v&pv&pwd&sign   MD5(zqid + key)
//   restore GET  /mobile/renew_contacts?type=4&zqid&sign&brandid&v&pv&pwd  MD5(brandid + zqid + key)
//   backup  POST /mobile/backup_contacts  brandid&type&zqid&md5psw&v&pv&sign&timestamp&vcard
//                                          MD5(zqid + pwd digest + timestamp + key)
// A request keeps the client (and its delegate) alive until its answer has been handled; they
// are let go later on the main run loop, never inside the answer.
#include "contacts/backup/ContactBackupClientDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpMessage.h"
#include "platform/net/HttpTask.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ContactBackupClient : public std::enable_shared_from_this<ContactBackupClient> {
public:
    enum RequestKind { Backup = 0, Restore = 1, Check = 2, NoRequest = 3 };
    enum UploadKind { Manual = 0, Automatic = 1 };

    static constexpr char kAddressKey[] = "kContactBackupAddress";
    static constexpr char kDefaultAddress[] = "http://127.0.0.1:2011";

    static std::shared_ptr<ContactBackupClient> create();
    ~ContactBackupClient();
    ContactBackupClient(const ContactBackupClient&) = delete;
    ContactBackupClient& operator=(const ContactBackupClient&) = delete;

    void setDelegate(std::weak_ptr<ContactBackupClientDelegate> delegate) { delegate_ = std::move(delegate); }

    // Counts the address book's people, tells the delegate, sends the check.
    void updateInfo();
    // Sends the restore request.
    void recoverContact();
    // Sends the backup (1 automatic, 0 manual); nothing without address-book access.
    void uploadContactToSvr(int uploadKind);
    // The automatic backup is due (Wi-Fi, the flag on, 15 whole days since the last one).
    bool isNeedAutoBackup() const;
    // Replaces the address book with the latest answer's "contactlist".
    void removeAndSetNew();

    int netRequetType() const { return netRequetType_; }
    int nUpLoadType() const { return nUpLoadType_; }
    int nLocalContact() const { return nLocalContact_; }
    const std::string& iResumeTime() const { return iResumeTime_; }
    const platform::Value& returnDic() const { return returnDic_; }

    // The requests as they go out (tests read them too).
    static platform::HttpRequest checkRequest();
    static platform::HttpRequest restoreRequest();
    static platform::HttpRequest backupRequest(int uploadKind, const std::string& document, std::int64_t timestamp);

private:
    ContactBackupClient() = default;
    void send(RequestKind kind, platform::HttpRequest request);
    static std::optional<std::int64_t> resultOf(const std::optional<platform::Value>& answer);
    void connectionFinished(const platform::HttpResult& result);
    void handleAnswer(std::int64_t result);
    std::shared_ptr<ContactBackupClientDelegate> delegate() const { return delegate_.lock(); }

    std::unique_ptr<platform::HttpTask> connectionLoadWeb_;
    std::uint64_t currentTicket_ = 0;
    platform::Value returnDic_;
    int netRequetType_ = NoRequest;
    int nUpLoadType_ = Manual;
    int nLocalContact_ = 0;
    std::string iResumeTime_;
    std::weak_ptr<ContactBackupClientDelegate> delegate_;
};
