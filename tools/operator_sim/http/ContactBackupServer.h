#pragma once
// The operator's contact-backup service on 127.0.0.1, a listener of its own beside the API:
// check, backup and restore of an account's address book under "/mobile/". It shares the API
// server's byte-for-byte record and per-route scripting; what no script answers comes from the
// stored copies below, per account of the data set (password digest and sign checked with the
// configuration's key, -4 with a reason when either is wrong).
//
//   check   GET  /mobile/check_contacts   0 with lastbackup, lastrenew, contactnum; -1 when
//                                          nothing is stored
//   backup  POST /mobile/backup_contacts  form body; "vcard" must be a JSON array (-4 when not);
//                                          stored with the time and the count, 0 with a reason
//   restore GET  /mobile/renew_contacts   0 with contactlist (and lastrenew set); -1 when
//                                          nothing is stored
#include "tools/operator_sim/http/HttpApiServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace operator_sim {

class ContactBackupServer : public HttpApiServer {
public:
    using Json = nlohmann::ordered_json;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::uint16_t kDefaultPort = 2011;

    struct StoredBackup {
        Json contacts = Json::array();  // the "vcard" array as it was sent
        std::string lastBackup;         // "yyyy-MM-dd HH:mm:ss", the service's local time
        std::string lastRenew;          // empty until a restore
        std::string type;               // "ajson" (automatic) or "mjson" (by hand)
    };

    // accounts: whose ids and passwords the service accepts; nullptr: its own default set.
    explicit ContactBackupServer(ApiConfig config = {}, const DefaultDataSet* accounts = nullptr);
    ~ContactBackupServer();

    // The stored copy of an account (by the zqid it was sent under).
    std::optional<StoredBackup> stored(const std::string& zqid) const;
    void setStored(const std::string& zqid, StoredBackup backup);
    void clearStored();
    // The clock the service's times are read from (tests); the system clock by default.
    void setWallClock(WallClock clock);

private:
    HttpServerReply answerBackupRequest(const RawHttpRequest& request, SignatureStatus signature);
    Json answerLocked(const RawHttpRequest& request);
    std::string nowText() const;  // mutex_ held

    DefaultDataSet ownAccounts_;
    const DefaultDataSet& accounts_;
    mutable std::mutex mutex_;
    std::map<std::string, StoredBackup> stored_;
    WallClock clock_;
};

}  // namespace operator_sim
