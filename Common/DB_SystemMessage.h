#pragma once
// The system messages the server sends with the system-message reply: "SystemMessage.sqlite3"
// in the documents folder, table "message". The application stores them (PublicFunc), the
// message centre lists, reads and deletes them, the tab shell and the More menu show how many
// are unread.
//
// At most 22 messages are kept: storing one more removes the oldest. A file whose table has
// an older layout is brought to the current one when it is opened, keeping its rows; an SQL
// error never drops the table. Thread-safe (one lock per store).
#include "Common/DB_Base.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One message as the store returns it: every column as text, text and title with their
// escapes removed.
struct SystemMessageRecord {
    std::string msg_id;
    std::string msg_text;
    std::string msg_time;
    std::string msg_IsRead;  // "NO" or "YES"
    std::string msg_title;
    std::string msg_msgId;
    std::string msg_msgType;
};

class DB_SystemMessage : public DB_Base {
public:
    static constexpr char kFileName[] = "SystemMessage.sqlite3";
    static constexpr int kMaxMessages = 22;

    // The shared store on the current sandbox's documents folder.
    static DB_SystemMessage& instance();
    // Tests: closes the shared store's connection (the next use opens the file again).
    static void resetInstance();

    // A store on the given file; an empty path means documents/SystemMessage.sqlite3 of the
    // current sandbox, looked up at each opening.
    explicit DB_SystemMessage(std::filesystem::path file = {});
    ~DB_SystemMessage() override;

    std::string databasePath() const override;
    bool createDateBase() override;  // CreateTables
    bool CreateTables();
    bool CloseDataBase();

    // Stores a new unread message. False when a message with that server id is stored
    // already, or on failure. Makes room first so that at most 22 remain, removing the
    // oldest; a failed insert removes nothing.
    bool insertData(std::string_view text, std::string_view time, std::string_view title,
                    std::string_view msgId, std::string_view msgType);
    // Every message, newest local id first; nullopt when the file cannot be read.
    std::optional<std::vector<SystemMessageRecord>> getAllData();
    // Every message of type 1, oldest first; nullopt when the file cannot be read.
    std::optional<std::vector<SystemMessageRecord>> getAllSystemMessageData();
    int unreadMessage();
    // Local ids (msg_id) as the records give them.
    bool updateData(std::string_view localId);
    bool deleteData(std::string_view localId);
    bool deleteAllData();
    // True when a message with that server id is stored.
    bool queryMsgId(std::string_view msgId);

private:
    bool ensureOpenLocked();
    void closeAfterFailureLocked(std::string_view what);
    bool migrateOldLayoutLocked();
    bool queryMsgIdLocked(std::string_view msgId, bool& found);
    std::optional<std::vector<SystemMessageRecord>> readMessagesLocked(const char* sql);

    mutable std::recursive_mutex mutex_;
    std::filesystem::path fixedFile_;
};
