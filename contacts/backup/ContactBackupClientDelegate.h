#pragma once
// What the contact-backup client tells the screen that shows it. Every call comes on the main
// run loop; a client working without a screen (the automatic backup) has no delegate.
#include <string>

class ContactBackupClientDelegate {
public:
    virtual ~ContactBackupClientDelegate() = default;

    // The local count is known and the check is about to be sent.
    virtual void contactBackupCounting(int localCount) {}
    // A check answered 0.
    virtual void contactBackupChecked(int localCount, const std::string& contactNum, const std::string& lastBackup,
                                      const std::string& lastRenew) {}
    // Any answer -1: the service holds no backup.
    virtual void contactBackupNotFound(int localCount) {}
    // A backup answered 0; the resume time is the client's last known restore time.
    virtual void contactBackupSucceeded(int localCount, const std::string& reason, const std::string& resumeTime) {}
    // A restore was saved (the new check has been sent).
    virtual void contactBackupRestored() {}
    // A restore answer with nothing to restore; the address book is untouched.
    virtual void contactBackupNothingToRestore() {}
    // A restore whose save failed; the address book is untouched.
    virtual void contactBackupRestoreNotSaved() {}
    // An answer with another result: the kind of the request (0 backup, 1 restore, 2 check).
    virtual void contactBackupRefused(int requestKind, int result, const std::string& reason) {}
    // A manual backup or a restore got no answer (connection failed, or no integer result).
    virtual void contactBackupNoAnswer(int requestKind) {}
};
