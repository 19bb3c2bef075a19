/*
 * The contact backup screen is a two-row table (manual backup and manual restore) with a status
 * label laid over it. It also acts as the delegate of a lazily made ContactBackupClient. Taps
 * check address book access, confirm with an alert, then start the client's request under a
 * progress overlay. The client's callbacks rewrite the status text and end the overlay with a
 * success or error message. When no view is loaded, `overlayHost` returns nullptr, so the same
 * callbacks change nothing on screen for the automatic-backup worker.
 */
#include "contacts/ContactManagerViewController.h"

#include "LogicLayer/source/LocalTimeStamp.h"
#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

#include <initializer_list>

using namespace platform::ui;

namespace {

constexpr char kLineBreak[] = "\r\n";


// The format with each "%@" replaced, in order, by the texts; the texts are never read as formats.
std::string filled(const std::string& format, std::initializer_list<std::string> texts) {
    // Each text fills the next "%@" in turn. Extra texts are dropped, and placeholders without a
    // text stay as they are: filled("a%@b%@", {"1"}) gives "a1b%@".
    std::string out;
    std::size_t from = 0;
    for (const std::string& text : texts) {
        const std::size_t at = format.find("%@", from);
        if (at == std::string::npos) break;
        out += format.substr(from, at - from);
        out += text;
        // The search resumes after the placeholder in `format`, and inserted texts go only to
        // `out`, so a "%@" inside a text is never filled.
        from = at + 2;
    }
    return out + format.substr(from);
}

std::string localLine(int count) { return "本地通讯录 : " + std::to_string(count) + "人"; }

std::string backupLine(const std::string& time) {
    return time.empty() ? "最近一次备份时间 :没有备份过" : "最近一次备份时间 : " + time;
}

std::string restoreLine(const std::string& time) {
    return time.empty() ? "最近一次恢复时间 :没有恢复过" : "最近一次恢复时间 : " + time;
}

}  // namespace

ContactManagerViewController::ContactManagerViewController() = default;

ContactManagerViewController::~ContactManagerViewController() = default;

// The worker must be owned by a shared_ptr because `client()` calls shared_from_this. If no backup
// is due, it is destroyed on return; otherwise the request's callback holds it until the answer is
// handled.
void ContactManagerViewController::dealWithAutoBackup() {
    auto worker = std::make_shared<ContactManagerViewController>();
    if (worker->isNeedAutoBackup()) worker->uploadContactToSvr(ContactBackupClient::Automatic);
}

ContactBackupClient& ContactManagerViewController::client() {
    // The client is made on first use and is given this controller as its delegate. This requires
    // the controller to be held by a shared_ptr at that point.
    if (!client_) {
        client_ = ContactBackupClient::create();
        client_->setDelegate(std::static_pointer_cast<ContactManagerViewController>(shared_from_this()));
    }
    return *client_;
}

void ContactManagerViewController::viewDidLoad() {
    setTitle("通讯录备份");
    view()->setBackgroundColor(Color::rgb(237, 237, 237));

    // The table is a fixed 320 points wide, and 568 or 480 points tall depending on the screen
    // height.
    table_ = view()->makeSubview<TableView>(Rect{0, 0, 320, Screen::main().isTall() ? 568.0 : 480.0},
                                            TableViewStyle::Grouped);
    table_->setSeparatorColor(Color::rgb(194, 194, 194));
    table_->setBackgroundColor(Color::clearColor());
    table_->setBackgroundView(nullptr);
    table_->setObjectName("contactBackup.table");
    auto self = std::static_pointer_cast<ContactManagerViewController>(shared_from_this());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));

    // The label sits inside the table, below the two 50-point rows of the grouped section.
    statusLabel_ = table_->makeSubview<Label>(Rect{20, 130, 280, 90});
    statusLabel_->setTag(kStatusLabelTag);
    statusLabel_->setNumberOfLines(0);
    statusLabel_->setTextAlignment(TextAlignment::Left);
    statusLabel_->setBackgroundColor(Color::clearColor());
    statusLabel_->setTextColor(Color::rgb(76, 86, 108));
    statusLabel_->setShadow(Color::whiteColor(), Point{0, 1});
    statusLabel_->setFont(Font::systemFontOfSize(14));
    // Spaces fill the four placeholders until the first answer, so the label shows the layout
    // without numbers.
    statusLabel_->setText(filled(kStatusFormat, {" ", " ", " ", " "}));

    // A check request is started as soon as the view loads; its answer fills the label.
    updateInfo();
}

TableViewCell* ContactManagerViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Subtitle, "Cell");
    cell->textLabel()->setFont(Font::boldSystemFontOfSize(17));
    cell->detailTextLabel()->setFont(Font::systemFontOfSize(13));
    cell->setBackgroundColor(Color::whiteColor());
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    cell->setAccessoryType(TableViewCellAccessoryType::None);
    // The table has two rows: row 0 is backup and any other row is restore.
    const bool backup = indexPath.row == 0;
    cell->textLabel()->setText(backup ? "手动备份" : "手动恢复");
    cell->detailTextLabel()->setText(backup ? "手机通讯录完全备份至服务器" : "服务器通讯录完全覆盖至手机");
    cell->setObjectName(backup ? "contactBackup.backup" : "contactBackup.restore");
    return cell;
}

void ContactManagerViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const bool backup = indexPath.row == 0;
    platform::AnalyticsKit::shared().event(backup ? "ClickHandBackUpOnBackUp" : "ClickHandRecoverOnBackUp");
    // Without address book access, only an error overlay is shown for 1 second; no alert and no
    // request follow.
    if (!platform::AddressBookAuthorization::isAuthorized()) {
        if (View* host = overlayHost()) {
            ProgressOverlay::showInView(host)->showError(platform::localized(backup ? "backup_error" : "recover_error"), 1);
        }
        return;
    }
    auto* alert = new AlertView(platform::localized(backup ? "bei_fen" : "hui_fu"),
                                platform::localized(backup ? "bei_fen_phone_to_servers" : "hui_fu_servers_to_phone"),
                                std::static_pointer_cast<ContactManagerViewController>(shared_from_this()),
                                platform::localized("qu_xiao"), {platform::localized("ji_xu")});
    // The tag is what `didDismissWithButtonIndex` uses to tell the backup confirmation from the
    // restore one.
    alert->setTag(backup ? kBackupAlertTag : kRestoreAlertTag);
    alert->show();
}

void ContactManagerViewController::didDismissWithButtonIndex(AlertView& alert, int buttonIndex) {
    switch (alert.tag()) {
    case kBackupAlertTag:
        // Index 1 is the button after "qu_xiao", the "ji_xu" button; cancelling does nothing.
        if (buttonIndex == 1) uploadContactToSvr(ContactBackupClient::Manual);
        break;
    case kRestoreAlertTag:
        if (buttonIndex == 1) recoverContact();
        break;
    case kCheckAgainAlertTag:
        // This alert refreshes the counts whichever button closed it.
        updateInfo();
        break;
    default:
        break;
    }
}

// --- Requests ----------------------------------------------------------------------------

void ContactManagerViewController::updateInfo() { client().updateInfo(); }

void ContactManagerViewController::recoverContact() {
    // The overlay stays up until one of the restore callbacks replaces or hides it.
    if (View* host = overlayHost()) ProgressOverlay::showInView(host, "正在恢复");
    client().recoverContact();
}

void ContactManagerViewController::uploadContactToSvr(int uploadKind) {
    // An unauthorized upload returns without any message; the client repeats this check itself.
    if (!platform::AddressBookAuthorization::isAuthorized()) return;
    // Only a manual upload shows the waiting overlay. An automatic one has no view to show it on,
    // and its success callback finds no overlay.
    if (uploadKind == ContactBackupClient::Manual)
        if (View* host = overlayHost()) ProgressOverlay::showInView(host, platform::localized("bei_fen_waitting"));
    client().uploadContactToSvr(uploadKind);
}

bool ContactManagerViewController::isNeedAutoBackup() { return client().isNeedAutoBackup(); }

void ContactManagerViewController::removeAndSetNew() { client().removeAndSetNew(); }

// --- What the answers show ----------------------------------------------------------------

View* ContactManagerViewController::overlayHost() {
    // A navigation controller's view is preferred so the overlay covers the bar too. Without one,
    // the overlay goes on the own view only if it is loaded, so nothing creates the view here.
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return isViewLoaded() ? view() : nullptr;
}

void ContactManagerViewController::setStatusText(const std::string& text) {
    // The label exists only after `viewDidLoad`; the automatic worker never has one.
    if (statusLabel_) statusLabel_->setText(text);
}

void ContactManagerViewController::showOverlayError(const std::string& text, double delay) {
    View* host = overlayHost();
    if (!host) return;
    // An overlay already up, such as the restore's "正在恢复", is reused so the error replaces its
    // spinner instead of stacking a second overlay.
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(host);
    if (!overlay) overlay = ProgressOverlay::showInView(host);
    overlay->showError(text, delay);
}

void ContactManagerViewController::closeOverlay() {
    if (View* host = overlayHost()) ProgressOverlay::hideForView(host, true);
}

void ContactManagerViewController::contactBackupCounting(int localCount) {
    // This interim text shows while the check is in flight; `contactBackupChecked` or
    // `contactBackupNotFound` replaces it.
    setStatusText(localLine(localCount) + kLineBreak + "网络通讯录 : 正在查询...");
}

void ContactManagerViewController::contactBackupChecked(int localCount, const std::string& contactNum,
                                                        const std::string& lastBackup, const std::string& lastRenew) {
    // The overlay is left as it is: a restore's "恢复成功" runs its time.
    setStatusText(filled(kStatusFormat,
                         {std::to_string(localCount), contactNum, backupLine(lastBackup), restoreLine(lastRenew)}));
}

// This handles the service's result -1: there is no backup for this account, so only the local
// count is shown.
void ContactManagerViewController::contactBackupNotFound(int localCount) {
    setStatusText(localLine(localCount) + kLineBreak + "没有备份过");
    closeOverlay();
}

void ContactManagerViewController::contactBackupSucceeded(int localCount, const std::string& reason,
                                                          const std::string& resumeTime) {
    // After a successful backup the service holds what was just sent, so the local count is shown
    // for both lines.
    const std::string count = std::to_string(localCount);
    // Calendar year and 24-hour clock: a week-based year and a 12-hour clock would misdate the
    // backup in the last days of December and every afternoon.
    const std::string now = localTimeStamp(platform::Clock::shared()->wallNow());
    setStatusText(filled(kStatusFormat, {count, count, "最近一次备份时间 : " + now, "最近一次恢复时间 : " + resumeTime}));
    // A success message appears only over an existing overlay, which only a manual backup puts up.
    if (View* host = overlayHost())
        if (ProgressOverlay* overlay = ProgressOverlay::overlayForView(host)) overlay->showSuccess(reason, 2);
}

void ContactManagerViewController::contactBackupRestored() {
    if (View* host = overlayHost()) {
        ProgressOverlay* overlay = ProgressOverlay::overlayForView(host);
        // The restore's overlay may already be gone, so one is made to carry the success message
        // for 2 seconds.
        if (!overlay) overlay = ProgressOverlay::showInView(host);
        overlay->showSuccess("恢复成功", 2);
    }
}

void ContactManagerViewController::contactBackupNothingToRestore() {
    // The waiting overlay is hidden before the alert. The alert needs a screen, so the worker
    // without a view shows nothing.
    closeOverlay();
    if (!overlayHost()) return;
    (new AlertView(platform::localized("bei_fen"), platform::localized("never_bei_fen"), {}, platform::localized("que_ding")))->show();
}

void ContactManagerViewController::contactBackupRestoreNotSaved() { showOverlayError(platform::localized("recover_error"), 1); }

void ContactManagerViewController::contactBackupRefused(int requestKind, int result, const std::string& reason) {
    // A -4 result, or a refusal of a backup or restore, shows the service's reason for 1 second.
    // Any other refused check just ends the overlay: a check answering -2 leaves the status text
    // as it was.
    if (result == -4 || requestKind != ContactBackupClient::Check) {
        showOverlayError(reason, 1);
        return;
    }
    closeOverlay();
}

// The request kind is not used; every unanswered request shows the same network error.
void ContactManagerViewController::contactBackupNoAnswer(int) { showOverlayError(platform::localized("net_error"), 1); }
