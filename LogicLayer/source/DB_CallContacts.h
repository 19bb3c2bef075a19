#pragma once
// The call log of one user: "data.sqlite3" in the per-user folder, table "call_list". One
// record per call placed from the in-call screen; every insert is announced with the
// notification "callListReloadData" on platform::NotificationCenter::defaultCenter().
//
// A store made with a folder (DB_CallContacts(GetUserPath())) stays on that folder's file; the
// shared instance() finds the logged-in user's folder again at every operation, so after an
// account switch it writes to the new user's log. Each store has its own connection and lock;
// SQLite's file locking arbitrates between stores on the same file.
#include "LogicLayer/source/DB_BaseObject.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Call record types stored in `calltype`.
enum CallRecordType : int {
    CallRecordNotPlaced = 1,
    CallRecordCallBack = 3,
    CallRecordDirect = 4,
};

// One record as the store returns it: every column as text (numbers as decimal text, a
// column without a value as the empty text), the location with its escapes removed.
struct CallRecord {
    std::string telephone;
    std::string create_at;
    std::string rowid;
    std::string attribution;
    std::string calltype;
    std::string calltime;
    std::string personId;
};

class DB_CallContacts : public DB_BaseObject {
public:
    static constexpr char kReloadNotification[] = "callListReloadData";
    static constexpr char kFileName[] = "data.sqlite3";

    // The log in the given per-user folder (`init:`). An empty folder gives a store whose
    // every operation fails (nobody logged in).
    explicit DB_CallContacts(const std::filesystem::path& userFolder);
    ~DB_CallContacts() override;

    // The shared store, following the logged-in user (setting `zqid`).
    static DB_CallContacts& instance();
    // Tests: closes the shared store's connection (the next use opens the current user's file).
    static void resetInstance();

    // The file this store uses now: the fixed one, or the current user's for instance();
    // empty when there is none.
    std::filesystem::path strPath() const;

    bool createDateBase() override;
    std::string databasePath() const override;

    // Inserts one record stamped with the current local time and posts "callListReloadData"
    // whether or not the insert worked (the log screen then shows what is stored). Type 1
    // (not placed) is stored unread. Returns whether the record was stored.
    bool createCallContactFromAddressString(std::string_view telephone,
                                            std::string_view attribution, int callType,
                                            std::string_view callTime, int personId);
    // Newest first (time stamp, then insert order); nullopt when the log cannot be read.
    std::optional<std::vector<CallRecord>> getCallContact();
    // True when the record is gone afterwards (also when it never existed).
    bool delCallContactFromID(std::string_view rowid);
    bool delCallContactFromID(std::int64_t rowid);
    bool delAllCallList();
    // Marks every unread record read; true when at least one was marked.
    bool updateCallListData();
    // Number of unread records; 0 when the log cannot be read.
    int unanswerNumber();

private:
    struct FollowCurrentUser {};
    explicit DB_CallContacts(FollowCurrentUser);

    std::filesystem::path resolvePathLocked() const;
    bool ensureOpenLocked();
    void closeAfterFailureLocked(std::string_view what);
    // Runs one statement on the opened log; a failure closes it, reported as `what`.
    template <typename... Values>
    bool executeLocked(std::string_view what, std::string_view sql, const Values&... values) {
        if (!ensureOpenLocked()) return false;
        if (database().execute(sql, values...)) return true;
        closeAfterFailureLocked(what);
        return false;
    }

    mutable std::mutex mutex_;
    const bool followsCurrentUser_;
    std::filesystem::path fixedPath_;
    std::filesystem::path openPath_;
};
