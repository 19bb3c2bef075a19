#pragma once
// Receipts of in-app purchases that the operator's order server has not confirmed yet:
// "DB_UnComfirmIAPOrderForm.sqlite3" in the documents folder, table "receip". A receipt is
// inserted waiting (recharge_result 0), handed out oldest first for submission (1), deleted
// when the server accepts it or sent to the back of the line when it refuses it.
//
// The line is the record id order. A receipt the server keeps refusing must not hold back the
// ones behind it, so a refused receipt is renumbered past every id the file has ever given
// out: it keeps its bytes and its state of waiting, and each waiting receipt is sent in turn.
//
// Each receipt also keeps the account it was bought for, so a resubmission after an account
// switch still credits the buyer. Receipts left handed out by an earlier run (the process
// ended during a submission) wait again from the first use of the file in this run; so one
// process keeps one store per file (the shared one).
//
// Every operation opens the file, does its work and closes it again, serialised by the
// store's own lock, so callers on any thread never overlap inside the database; a pick is
// one transaction, so two stores on the same file never hand out the same receipt either.
#include "LogicLayer/source/SqliteDatabase.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A receipt as getRecord hands it out; numbers as decimal texts.
struct IAPReceiptRecord {
    std::vector<std::uint8_t> receip;
    std::string record_id;
    std::string brand_id;
    std::string productID;
    std::string quantity;
    std::string transactionID;
    std::string account_id;
};

class DB_UnComfirmIAPOrderForm {
public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr char kFileName[] = "DB_UnComfirmIAPOrderForm.sqlite3";
    static constexpr int kWaiting = 0;
    static constexpr int kSubmitting = 1;

    // The shared store on the current sandbox's documents folder.
    static DB_UnComfirmIAPOrderForm& shareInstance();
    // Tests: makes the shared store behave as after a restart (it recovers handed-out
    // receipts again on its next use).
    static void resetSharedInstance();

    // A store on the given file; empty: documents/DB_UnComfirmIAPOrderForm.sqlite3 of the
    // current sandbox, looked up at each operation.
    explicit DB_UnComfirmIAPOrderForm(std::filesystem::path file = {});
    DB_UnComfirmIAPOrderForm(const DB_UnComfirmIAPOrderForm&) = delete;
    DB_UnComfirmIAPOrderForm& operator=(const DB_UnComfirmIAPOrderForm&) = delete;

    // Stores a waiting receipt (bytes exactly as given) and returns its new record id, or -1
    // when it could not be stored. accountID: the account credited; nullopt takes the user
    // logged in now (setting `zqid`).
    std::int64_t insertReceip(const Bytes& receipt, std::string_view brandID,
                              std::string_view productID, int quantity,
                              std::string_view transactionID,
                              const std::optional<std::string>& accountID = std::nullopt);
    // Hands out the oldest waiting receipt and marks it as being submitted. False when none
    // waits or the file cannot be read; the record is then emptied.
    bool getRecord(IAPReceiptRecord& record);
    // The record id of the receipt of that store transaction, nullopt when none is kept (or
    // the file cannot be read): a transaction the store delivers again is stored only once.
    std::optional<std::int64_t> recordIDForTransaction(std::string_view transactionID);
    // True when the statement ran (the receipt is gone, also when it never existed).
    bool deleteReceipWithID(std::int64_t recordID);
    // True when the receipt exists and now has that value (0 puts it back in line, keeping its
    // place).
    bool updateRecharge_resultWithRecordID(std::int64_t recordID, int value);
    // Puts the receipt back to waiting behind every other one: it gets a record id no receipt
    // of this file ever had. Its new record id, nullopt when there is no such receipt or the
    // file cannot be written.
    std::optional<std::int64_t> sendToBackOfLine(std::int64_t recordID);

    std::filesystem::path databasePath() const;

private:
    bool EnsureReady();
    bool OpenDataBase();
    bool CreateTables();
    void CloseDataBase();
    bool recoverHandedOutReceipts();
    bool private_updateRecharge_resultWithRecordID(std::int64_t recordID, int value);

    // Stands for the original's serial work queue: every public operation holds it for its
    // whole body.
    std::mutex workQueue_;
    SqliteDatabase db_;
    bool open_ = false;
    std::filesystem::path fixedFile_;
    std::filesystem::path recoveredFile_;
};
