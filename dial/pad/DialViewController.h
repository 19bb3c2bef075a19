#pragma once
// The dial tab: the dial pad sheet over a table of the contacts that match the typed keys
// (T9 search), or, while nothing is typed, the free-trial banner. The typed number is called
// through CallWrapper; it can be added to the address book as a new person or to an existing
// one; a row calls its contact's number, its detail button opens the contact.
//
// The search is built on a thread of its own once the launch's contact store is complete,
// and again (with the typed keys replayed) whenever the address book changes.
#include "dial/pad/DialSheetViewController.h"
#include "dial/pad/DialTabControls.h"
#include "dial/pad/ExplainView.h"
#include "dial/t9/T9ContactRecord.h"
#include "platform/addressbook/ui/NewPersonViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WidgetOwner.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class ContactScreens;
class ContactStoreReadiness;
class DialModeButtons;
class SheetHost;
class SimCountry;
class T9SearchEngine;
class TabBadges;

class DialViewController : public platform::ui::ViewController,
                           public DialSheetViewControllerDelegate,
                           public DialTabControls,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public platform::ui::ActionSheetDelegate,
                           public platform::NewPersonViewControllerDelegate {
public:
    static constexpr int kAddContactSheetTag = 17;
    static constexpr int kRowSheetTag = 16;
    static constexpr int kDirectCall = 3;
    static constexpr double kRowHeight = 38;
    // Numbers this short are no telephone numbers.
    static constexpr std::size_t kShortestNumber = 5;

    // What the dial tab asks of the rest of the application: the shell's dial-mode buttons and
    // the More tab's badge, the launch's contact store (the search is built once it is
    // complete), the SIM's country (the banner's picture) and the contact screens (the picker
    // of 添加到现有联系人, a row's detail) and the host of its sheets.
    struct Collaborators {
        DialModeButtons& modeButtons;
        TabBadges& badges;
        ContactStoreReadiness& contactStore;
        SimCountry& simCountry;
        ContactScreens& contactScreens;
        // The view its sheets slide up in (null: over the screen).
        SheetHost* sheets = nullptr;
    };

    // A new dial controller, recorded as the one share() answers.
    static std::shared_ptr<DialViewController> make(const Collaborators& collaborators);
    static std::shared_ptr<DialViewController> share();

    explicit DialViewController(const Collaborators& collaborators);
    ~DialViewController() override;

    DialSheetViewController* dialSheetViewController() const { return dialSheetViewController_.get(); }
    platform::ui::TableView* utv() const { return utv_; }
    ExplainView* explainView() const { return explainView_.get(); }
    std::size_t textLength() const { return textLength_; }
    const std::string& numberText() const { return numberText_; }
    const std::vector<T9ContactRecord>& t9result() const { return t9result_; }
    T9SearchEngine& inputT9() const { return *inputT9_; }

    // From the sheet.
    void buttonsAction(const std::string& text, std::int32_t tag) override;
    void deleteButtonLongPress() override;
    // From the tab shell.
    void dialNumber() override;
    void addContact() override;
    void setHiddenSheetView() override;
    // From the in-call screen at the end of a call, and the logout.
    void clearNumber();
    // From the banner: hides the pad when shown.
    void setHiddenSheetView(bool hidden);
    void setHiddenTabImage(bool hidden);
    void setHiddenNavigation(bool hidden);

    void startToConnect(const std::string& number, int callType);
    static std::int32_t keyTag2KeypressMean(std::int32_t tag);
    void searchRecord(std::int32_t tag);
    void reloadContactData();
    bool sheetShown() const;
    // Where the tab's sheets slide up (the shell's view; none: the screen).
    platform::ui::View* sheetHost() const;

    // The table.
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(platform::ui::TableView& tableView,
                                                  const platform::ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;
    // The add-contact sheet.
    void clickedButtonAtIndex(platform::ui::ActionSheet& sheet, int buttonIndex) override;

    // The contact picker closed (the number added, or cancelled).
    void dismissWithAddSuccessFlag(bool success);
    void newPersonViewControllerDidComplete(platform::NewPersonViewController& controller,
                                            std::shared_ptr<platform::Person> person) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    struct SearchLoad;
    void initSearchData();
    void showBanner();
    void removeBanner();
    void showTypingButtons(bool typing);
    void refillResult();
    void replayTypedKeys();
    void addTypedNumber(const std::string& text);
    void openNewPerson();
    void openContactPicker();
    void presentInBarTint(std::shared_ptr<platform::ui::ViewController> root);
    std::shared_ptr<DialViewController> self();

    Collaborators shell_;
    std::shared_ptr<DialSheetViewController> dialSheetViewController_;
    platform::ui::TableView* utv_ = nullptr;
    platform::ui::WidgetOwner<ExplainView> explainView_;
    std::size_t textLength_ = 0;
    std::string numberText_;
    std::shared_ptr<T9SearchEngine> inputT9_;
    std::vector<T9ContactRecord> t9result_;
    // Keys typed before the first build could take them: nothing is listed until the text
    // is cleared (or a rebuild types them all again).
    bool keysMissed_ = false;
    bool replayOnLoadFinished_ = false;
    std::uint64_t reloadObserver_ = 0;
    std::shared_ptr<SearchLoad> searchLoad_;
    std::thread searchThread_;
};
