#pragma once
// "通讯录备份": backs the address book up to the operator's contact-backup service and restores
// it from there by hand, and shows how many contacts the phone and the service hold and when
// the last backup and restore were. Without its view it is also the worker of the automatic
// backup the shell starts on activation. The requests themselves are ContactBackupClient's.
#include "contacts/backup/ContactBackupClient.h"
#include "contacts/backup/ContactBackupClientDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace platform::ui {
class Label;
}

class ContactManagerViewController : public platform::ui::ViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate,
                                     public platform::ui::AlertViewDelegate,
                                     public ContactBackupClientDelegate {
public:
    static constexpr int kStatusLabelTag = 1001;
    static constexpr int kBackupAlertTag = 10;
    static constexpr int kRestoreAlertTag = 11;
    static constexpr int kCheckAgainAlertTag = 12;
    static constexpr char kStatusFormat[] = "本地通讯录 : %@人\r\n网络通讯录 : %@人\r\n%@\r\n%@";

    ContactManagerViewController();
    ~ContactManagerViewController() override;

    // The shell's activation step (main loop): a controller without its screen backs the
    // address book up when an automatic backup is due, and is let go; its request keeps it
    // until the answer has been handled.
    static void dealWithAutoBackup();

    // The client's requests (Part of the screen's own interface).
    void updateInfo();
    void recoverContact();
    void uploadContactToSvr(int uploadKind);
    bool isNeedAutoBackup();
    void removeAndSetNew();

    int netRequetType() { return client().netRequetType(); }
    int nUpLoadType() { return client().nUpLoadType(); }
    int nLocalContact() { return client().nLocalContact(); }
    std::string iResumeTime() { return client().iResumeTime(); }
    platform::ui::TableView* tableView() const { return table_; }
    platform::ui::Label* statusLabel() const { return statusLabel_; }

    // Table.
    int numberOfRowsInSection(platform::ui::TableView&, int) override { return 2; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

    // Alerts.
    void didDismissWithButtonIndex(platform::ui::AlertView& alert, int buttonIndex) override;

    // Client.
    void contactBackupCounting(int localCount) override;
    void contactBackupChecked(int localCount, const std::string& contactNum, const std::string& lastBackup,
                              const std::string& lastRenew) override;
    void contactBackupNotFound(int localCount) override;
    void contactBackupSucceeded(int localCount, const std::string& reason, const std::string& resumeTime) override;
    void contactBackupRestored() override;
    void contactBackupNothingToRestore() override;
    void contactBackupRestoreNotSaved() override;
    void contactBackupRefused(int requestKind, int result, const std::string& reason) override;
    void contactBackupNoAnswer(int requestKind) override;

protected:
    void viewDidLoad() override;

private:
    ContactBackupClient& client();
    // The navigation controller's view, which the overlay covers; nullptr without a screen.
    platform::ui::View* overlayHost();
    void setStatusText(const std::string& text);
    void showOverlayError(const std::string& text, double delay);
    void closeOverlay();

    std::shared_ptr<ContactBackupClient> client_;
    platform::ui::TableView* table_ = nullptr;
    platform::ui::Label* statusLabel_ = nullptr;
};
