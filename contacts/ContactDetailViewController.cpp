/*
 * Implements the contact detail screen, acting as its own table data source and delegate and as
 * the delegate of its action sheets, alert, SMS composer and person editors. Its state is
 * recordID_, viewType_, phones_ (read from the shared ContactDataCollection's address book) and
 * the call-record fields the constructor copies. viewType_ picks the table layout: 0 gives one
 * section of numbers; any other value gives numbers, the call line, a cost section when
 * typeFromCallList > 1, and an action section. viewWillAppear calls refreshView on every
 * appearance, which re-reads the numbers, reloads the table and redraws the header through
 * refresh. An address view type of 1 blocks calls, invitations and deletion through callsAllowed.
 */
#include "contacts/ContactDetailViewController.h"

#include "contacts/ContactCallRecordCells.h"
#include "screens/ContactDetailCell.h"
#include "contacts/ContactHeadImage.h"

#include "Common/AddressBookPerson.h"
#include "Common/ContactDataCollection.h"
#include "Common/PhoneNumberAttribution.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "dial/call/CallWrapper.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "screens/ContactScreens.h"

#include <QPixmap>

using namespace platform::ui;

namespace {

constexpr double kRowHeight = 44;
// The tab shell's bar of buttons along the bottom of the screen, which stays shown here.
constexpr double kTabBarHeight = 49;
// Only phone cells are dequeued under this identifier, so the static cast in phoneCell always
// meets a ContactDetailCell; action and record cells are made fresh each time.
const char* const kPhoneCellIdentifier = "fristSection";
// viewDidLoad sets this, so shareContactDeatailView returns the last screen whose view loaded, or
// empty once that screen is destroyed.
std::weak_ptr<ContactDetailViewController> lastCreated;


// The number's international form for the location lookup.
std::string internationalForm(const std::string& number) {
    // Each '+' becomes "00". The search resumes two characters on to step past the zeros just
    // inserted, so "+8613…" becomes "008613…".
    auto plusToZeros = [](std::string text) {
        for (std::size_t at = text.find('+'); at != std::string::npos; at = text.find('+', at + 2))
            text.replace(at, 1, "00");
        return text;
    };
    std::string n = plusToZeros(number);
    // A number that already starts with "00", including one that had a leading '+', is taken as
    // international as it stands.
    if (n.rfind("00", 0) == 0) return n;
    const std::string code = PublicFunc::GetAccountCountryCode();
    // Other country codes are prefixed and then converted, so code "+1" and "5551234" give
    // "0015551234". An empty code returns the number unchanged.
    if (code == "+86") return "0086" + n;
    return plusToZeros(code + n);
}

// The delete button's pressed look: plain grey.
Image plainGreyImage() {
    QPixmap grey(2, 2);
    grey.fill(QColor(170, 170, 170));
    return Image::fromPixmap(grey);
}

// Returns null when there is no shared store, the store has no address book, or no person has this
// id.
std::shared_ptr<platform::Person> storePerson(int recordID) {
    const auto store = ContactDataCollection::share();
    const auto book = store ? store->addressBook() : nullptr;
    return book ? book->personWithId(recordID) : nullptr;
}

}  // namespace

// The numbers are loaded at once. The call-record fields stay empty and typeFromCallList stays 0
// unless callRecord holds a dictionary. viewType_ is not set here; it stays 0 until setViewType or
// refreshView changes it.
ContactDetailViewController::ContactDetailViewController(int recordID, std::optional<platform::Value> callRecord,
                                                         int addressViewType, ContactScreens& contactScreens)
    : recordID_(recordID),
      m_nAddressViewType(addressViewType),
      contactScreens_(contactScreens),
      phones_(getPhoneValueWithRecordID(recordID)) {
    if (callRecord && callRecord->isDictionary()) {
        const platform::Value& r = *callRecord;
        typeFromCallList = static_cast<int>(r["calltype"].asInt());
        telFromCallList = r["telephone"].asText();
        addressFromCallList = r["attribution"].asText();
        timeFromCallList = r["create_at"].asText();
        messageIdFromCallList = r["rowid"].asText();
        callTimeFromCallList = r["calltime"].asText();
    }
}

ContactDetailViewController::~ContactDetailViewController() = default;

// shared_from_this requires that a shared_ptr already owns the controller. The table, sheets,
// alert and composer all receive this pointer as their delegate.
std::shared_ptr<ContactDetailViewController> ContactDetailViewController::self() {
    return std::static_pointer_cast<ContactDetailViewController>(shared_from_this());
}

std::shared_ptr<ContactDetailViewController> ContactDetailViewController::shareContactDeatailView() {
    return lastCreated.lock();
}

std::optional<ContactDetailViewController::Phones> ContactDetailViewController::getPhoneValueWithRecordID(
    int recordID) {
    const auto person = storePerson(recordID);
    if (!person) return std::nullopt;
    return person->phones;
}

// ---------------------------------------------------------------------------------------------
// View

void ContactDetailViewController::viewDidLoad() {
    lastCreated = self();
    // The screen stays in the contacts tab, under its navigation bar and above the tab bar, whose
    // buttons would cover the invitation button lower down.
    const double height = (Screen::main().isTall() ? 504 : 416) - kTabBarHeight;
    view()->setBackgroundColor(Color::rgb(237, 237, 237));

    backView_ = view()->makeSubview<View>(Rect{0, 0, 320, 90});
    backView_->setBackgroundColor(Color::clearColor());
    headImageView_ = backView_->makeSubview<ImageView>(Rect{15, 15, 60, 60});
    headImageView_->setObjectName("detail.head");
    headImageView_->setClipsToBounds(true);
    nameLable_ = backView_->makeSubview<Label>(Rect{90, 30, 215, 30});
    nameLable_->setObjectName("detail.name");
    nameLable_->setFont(Font::boldSystemFontOfSize(20));
    nameLable_->setBackgroundColor(Color::clearColor());
    freeCallImageView_ = backView_->makeSubview<ImageView>(Rect{280, 35, 20, 20});
    freeCallImageView_->setHidden(true);

    detailTableView_ = view()->makeSubview<TableView>(Rect{0, 90, 320, height - 90 - 64}, TableViewStyle::Plain);
    detailTableView_->setObjectName("detail.table");
    detailTableView_->setSeparatorColor(Color::rgb(194, 194, 194));
    detailTableView_->setBackgroundColor(Color::clearColor());
    detailTableView_->setSectionHeaderHeight(10);

    functionButton_ = view()->makeSubview<Button>(Rect{10, height - 56, 300, 44});
    functionButton_->setObjectName("detail.invite");
    functionButton_->setBackgroundColor(Color::whiteColor());
    functionButton_->setCornerRadius(10);
    functionButton_->setBorder(1, Color::rgb(194, 194, 194));
    functionButton_->addTarget(this, &ContactDetailViewController::functionAction, TouchUpInside);

    auto me = self();
    // Data source and delegate are set before the first refresh. Until then refresh returns early
    // because the view is not yet loaded.
    detailTableView_->setDataSource(me);
    detailTableView_->setDelegate(me);
    refresh();

    // viewType_ is checked only once, at load. A later switch through refreshView neither adds nor
    // removes the edit button or the footer.
    if (viewType_ != 0) return;
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        "编辑", BarButtonItemStyle::Bordered, [this] { OnRightBarEdit(); }));
    auto* footer = new View(Rect{0, 0, 320, 100});
    // The footer stays 100 points tall even when the delete button is left out.
    if (m_nAddressViewType == 0) {
        auto* remove = footer->makeSubview<Button>(Rect{10, 10, 300, 44});
        remove->setObjectName("detail.delete");
        remove->setTitle(kDeleteTitle);
        remove->setTitleColor(Color::blackColor());
        remove->setTitleFont(Font::systemFontOfSize(14));
        remove->setBackgroundColor(Color::whiteColor());
        remove->setCornerRadius(10);
        remove->setBorder(1, Color::rgb(194, 194, 194));
        remove->setBackgroundImage(plainGreyImage(), StateHighlighted);
        remove->addTarget(this, &ContactDetailViewController::deleteContact, TouchUpInside);
    }
    detailTableView_->setTableFooterView(footer);
}

void ContactDetailViewController::viewWillAppear(bool) {
    setTitle(viewType_ == 0 ? "联系人详情" : "通话记录详情");
    // Re-reading the numbers on each appearance brings back changes made in the person view after
    // it is popped.
    refreshView(recordID_, viewType_);
}

void ContactDetailViewController::refreshView(int recordID, int viewType) {
    recordID_ = recordID;
    phones_ = getPhoneValueWithRecordID(recordID);
    viewType_ = viewType;
    // Before the view loads there is no table yet, so only the fields change; refresh then returns
    // early.
    if (detailTableView_) detailTableView_->reloadData();
    refresh();
}

void ContactDetailViewController::refresh() {
    // A call before the view loads, or before the name label exists, does nothing.
    if (!isViewLoaded() || !nameLable_) return;
    netType_ = CommonFunc::GetCurrentPhoneNetType();
    const auto person = storePerson(recordID_);
    if (person) {
        // Falls back to the default head when the person has no image or the picture fails to
        // decode. With no person at all, the previous image stays.
        const QImage picture = person->hasImage() ? decodeScaledHeadImage(person->imageData, 120) : QImage();
        headImageView_->setImage(picture.isNull() ? Image::named("contact_default_head.png")
                                                  : Image::fromPixmap(QPixmap::fromImage(picture)));
        headImageView_->setCornerRadius(6);
    }
    // With no person in the store the name is cleared, but in unknown-number mode it is replaced
    // just below.
    nameLable_->setText(person ? PublicFunc::nameOfPerson(*person) : std::string());
    if (viewType_ == 2) {
        const auto hotlineNumber = CommonFunc::GetLocalDataString("customserver_phone");
        // A missing or empty stored hotline never matches, so the record's number is shown
        // instead.
        const bool hotline = hotlineNumber && !hotlineNumber->empty() && *hotlineNumber == telFromCallList;
        nameLable_->setText(hotline ? platform::localized("app_help_phone_name") : telFromCallList);
    }
    // This compares the shown text, so a contact whose name equals the help-line name also gets
    // the help logo.
    if (nameLable_->text() == platform::localized("app_help_phone_name")) {
        headImageView_->setImage(Image::named("helplogo.png"));
        headImageView_->setCornerRadius(5);
        headImageView_->setBorder(1, Color::rgb(194, 194, 194));
    }
    // The invitation button is restyled and shown on every refresh, and the free-call icon is
    // always cleared and hidden.
    functionButton_->setBackgroundImage(Image::named("friend_bg_nor.png"));
    functionButton_->setBackgroundImage(Image::named("friend_bg_press.png"), StateHighlighted);
    functionButton_->setTitle(kInviteTitle);
    functionButton_->setTitleColor(Color::whiteColor());
    functionButton_->setBorder(1, Color::rgb(194, 194, 194));
    functionButton_->setHidden(false);
    freeCallImageView_->setImage({});
    freeCallImageView_->setHidden(true);
}

// ---------------------------------------------------------------------------------------------
// Table

ContactDetailViewController::Phones ContactDetailViewController::shownPhones() const {
    // In unknown-number mode the record's number is the only row, labelled mobile, and phones_ is
    // ignored.
    if (viewType_ == 2) return {{platform::AddressBookLabels::kMobile, telFromCallList}};
    return phones_.value_or(Phones{});
}

// The action section follows the cost section when there is one: section 3 if typeFromCallList >
// 1, otherwise 2.
int ContactDetailViewController::actionSection() const { return typeFromCallList > 1 ? 3 : 2; }

int ContactDetailViewController::numberOfSections(TableView&) {
    if (viewType_ == 0) return 1;
    return typeFromCallList > 1 ? 4 : 3;
}

int ContactDetailViewController::numberOfRowsInSection(TableView&, int section) {
    if (section == 0) return static_cast<int>(shownPhones().size());
    // Unknown-number mode offers three actions (new contact, add to an existing one, clear); a
    // known contact's record offers only clear.
    if (section == actionSection()) return viewType_ == 2 ? 3 : 1;
    return 1;
}

double ContactDetailViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

double ContactDetailViewController::heightForHeaderInSection(TableView&, int section) {
    return section == 1 ? 20 : 10;
}

double ContactDetailViewController::heightForFooterInSection(TableView&, int) { return 0.01; }

TableViewCell* ContactDetailViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    if (indexPath.section == 0) return phoneCell(tableView, indexPath.row);
    if (indexPath.section == actionSection()) return actionCell(tableView, indexPath.row);
    const ContactCallRecordValues record{telFromCallList, addressFromCallList, timeFromCallList, typeFromCallList,
                                         callTimeFromCallList};
    // Any section that is not 0, 1 or the action section is the cost section, which exists only
    // when typeFromCallList > 1.
    if (indexPath.section == 1) return makeCallRecordLineCell(tableView, record);
    return makeCallRecordCostCell(tableView, record);
}

TableViewCell* ContactDetailViewController::phoneCell(TableView& tableView, int row) {
    auto* cell = static_cast<ContactDetailCell*>(tableView.dequeueReusableCellWithIdentifier(kPhoneCellIdentifier));
    if (!cell) cell = tableView.makeCell<ContactDetailCell>(kPhoneCellIdentifier);
    cell->setBackgroundColor(Color::whiteColor());
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    const Phones phones = shownPhones();
    // An out-of-range row or an empty number gives a blank cell rather than a stale one from
    // reuse.
    if (row < 0 || row >= static_cast<int>(phones.size()) || phones[row].value.empty()) {
        cell->setPhoneType({}, {}, {});
    } else {
        const auto& phone = phones[row];
        // A number saved without a label is still the person's number: shown and callable, label empty.
        // The location is looked up for the number as shown: blanks and dashes would hide it.
        const std::string number = PublicFunc::DealWithPhoneNumber(phone.value);
        // Only a non-empty label goes through the address book's localization.
        cell->setPhoneType(phone.label.empty() ? std::string() : platform::AddressBook::copyLocalizedLabel(phone.label),
                           number, PhoneNumberAttribution::instance().getAttribution(internationalForm(number)));
    }
    // The network type comes from the last refresh, not from a fresh reading.
    cell->setNetType(netType_);
    return cell;
}

TableViewCell* ContactDetailViewController::actionCell(TableView& tableView, int row) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default, std::string());
    static const char* const kKnown[] = {"清除记录"};
    static const char* const kUnknown[] = {"新建联系人", "添加到现有联系人", "清除记录"};
    // row % 3 keeps the index inside kUnknown. Known-contact records have a single row, which is
    // always the clear action.
    cell->textLabel()->setText(viewType_ == 2 ? kUnknown[row % 3] : kKnown[0]);
    cell->textLabel()->setTextAlignment(TextAlignment::Center);
    cell->textLabel()->setFont(Font::systemFontOfSize(14));
    cell->textLabel()->setTextColor(Color::blackColor());
    return cell;
}

void ContactDetailViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == actionSection() && viewType_ != 0) {
        // In known-contact record mode the single row maps to 2, which is the clear action.
        actionTapped(viewType_ == 2 ? indexPath.row : 2);
        return;
    }
    if (indexPath.section != 0 || !callsAllowed()) return;
    platform::AnalyticsKit::shared().event("ClickCallOnTongXunLuXQ");
    // The dialled number is the cell's shown text, which DealWithPhoneNumber has already
    // formatted. 2 is the call type passed for taps in the number list.
    auto* cell = dynamic_cast<ContactDetailCell*>(tableView.cellForRowAtIndexPath(indexPath));
    if (cell) startCall(2, cell->numberLabel()->text());
}

void ContactDetailViewController::actionTapped(int row) {
    // Clearing is only confirmed here; the deletion runs when alertViewClickedButtonAtIndex
    // receives kTagClearAlert.
    if (row == 0) addPerson();
    else if (row == 1) addExistPerson();
    else PublicFunc::ShowMessageBox(kTagClearAlert, "", platform::localized("clear_history"), platform::localized("qu_xiao"),
                                    platform::localized("que_ding"), self());
}

// ---------------------------------------------------------------------------------------------
// Calls and invitations

void ContactDetailViewController::startCall(int callType, const std::string& number) {
    if (!callsAllowed()) return;
    // In unknown-number mode the name passed is the shown number or the help-line name.
    CallWrapper::share().startToConnect(number, nameLable_ ? nameLable_->text() : std::string(), callType, recordID_);
}

void ContactDetailViewController::functionAction() {
    if (!callsAllowed()) return;
    inviteFriends();
}

void ContactDetailViewController::inviteFriends() {
    platform::AnalyticsKit::shared().event("ClickYQHYOnTongXunLuXQ");
    // With no person, the record's number is invited. If that number is empty, the composer opens
    // with no recipient.
    if (!phones_) {
        sendSMS(telFromCallList, true);
        return;
    }
    // A person with no numbers gets an empty composer; one number is sent to directly; several
    // open a sheet to choose from.
    if (phones_->empty()) sendSMS({}, true);
    else if (phones_->size() == 1) sendSMS(phones_->front().value, true);
    else selectPhonesSheetView(kTagInviteSheet);
}

void ContactDetailViewController::selectPhonesSheetView(int tag) {
    if (!phones_ || phones_->empty()) return;
    // The sheet's choices are copied, so an index picked later still matches even if refreshView
    // replaces phones_ while the sheet is open.
    sheetPhones_ = *phones_;
    auto* sheet = new ActionSheet("请选择号码", self(), "", "");
    for (const auto& phone : sheetPhones_)
        sheet->addButtonWithTitle(platform::AddressBook::copyLocalizedLabel(phone.label) + "  " + phone.value);
    // Cancel is added after the numbers, so buttons 0 to n−1 line up with sheetPhones_.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("取消"));
    sheet->setTag(tag);
    sheet->showInView(nullptr);
}

void ContactDetailViewController::sendSMS(const std::string& number, bool isFree) {
    if (!platform::MessageComposeViewController::canSendText()) {
        PublicFunc::ShowMessageBox(1, "", platform::localized("device_cannot_sendmsg"), platform::localized("me_know"));
        return;
    }
    auto composer = std::make_shared<platform::MessageComposeViewController>();
    composer->setMessageComposeDelegate(self());
    // Every call in this file passes true, so the composer is filled with the invitation text.
    if (isFree) composer->setBody(PublicFunc::getInvitedMessage());
    composer->setTintColor(Color::rgb(58, 58, 58));
    // An empty number opens the composer with no recipient filled in.
    composer->setRecipients(number.empty() ? std::vector<std::string>{} : std::vector<std::string>{number});
    presentViewController(composer, true);
}

void ContactDetailViewController::messageComposeViewControllerDidFinish(platform::MessageComposeViewController& controller,
                                                                        platform::MessageComposeResult result) {
    // The sound plays only on Sent; the composer is dismissed for every result.
    if (result == platform::MessageComposeResult::Sent) PublicFunc::PlayShortResourceSound("SentMessageOK", "caf");
    controller.dismissViewController(true);
}

// ---------------------------------------------------------------------------------------------
// Sheets and alerts

void ContactDetailViewController::clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {
    if (buttonIndex == sheet.cancelButtonIndex()) return;
    if (sheet.tag() == kTagDeleteSheet) {
        // Only the destructive button deletes. If there is no address book or removePerson fails,
        // nothing is saved and the screen stays.
        if (buttonIndex != sheet.destructiveButtonIndex()) return;
        const auto store = ContactDataCollection::share();
        const auto book = store ? store->addressBook() : nullptr;
        if (!book || !book->removePerson(recordID_)) return;
        // The removal is saved before the pop to the list's root, since this screen's person no
        // longer exists.
        book->save();
        if (navigationController()) navigationController()->popToRootViewController(true);
        return;
    }
    // Numbers are chosen by button index from the list the sheet offered, not read back from
    // a button's title (a label may itself hold two spaces).
    if (buttonIndex < 0 || buttonIndex >= static_cast<int>(sheetPhones_.size())) return;
    const std::string number = sheetPhones_[buttonIndex].value;
    if (sheet.tag() == kTagInviteSheet) sendSMS(number, true);
    else if (sheet.tag() == kTagCallSheet) startCall(0, number);
}

void ContactDetailViewController::alertViewClickedButtonAtIndex(int tag, int buttonIndex) {
    // Index 1 is the "que_ding" button, the second one passed to ShowMessageBox in actionTapped.
    if (tag != kTagClearAlert || buttonIndex != 1) return;
    // Removes the call-log row by the rowid copied in the constructor, then leaves the screen.
    DB_CallContacts(PublicFunc::GetUserPath()).delCallContactFromID(messageIdFromCallList);
    if (navigationController()) navigationController()->popViewController(true);
}

// ---------------------------------------------------------------------------------------------
// Edit, delete, add

void ContactDetailViewController::OnRightBarEdit() {
    const auto store = ContactDataCollection::share();
    const auto book = store ? store->addressBook() : nullptr;
    const auto person = book ? book->personWithId(recordID_) : nullptr;
    if (!person) return;
    // The person view lists the phone numbers only: nothing else of the card is changed here.
    if (!picker_) picker_ = std::make_shared<platform::PersonViewController>();
    picker_->setAddressBook(book);
    picker_->setDisplayedPerson(person);
    picker_->setPersonViewDelegate(self());
    picker_->setNameFormat(&PublicFunc::nameOfPerson);
    picker_->setAllowsEditing(true);
    picker_->setEditing(true);
    if (navigationController()) navigationController()->pushViewController(picker_, true);
}

void ContactDetailViewController::deleteContact() {
    // This check repeats the one made at load, where the delete button is only added for address
    // view type 0.
    if (!callsAllowed()) return;
    auto* sheet = new ActionSheet("", self(), "取消", kDeleteTitle);
    sheet->setTag(kTagDeleteSheet);
    sheet->showInView(nullptr);
}

bool ContactDetailViewController::shouldPerformDefaultActionForPerson(platform::PersonViewController&,
                                                                      const platform::Person&, int) {
    // Declines the person view's default action for every tapped entry.
    return false;
}

void ContactDetailViewController::addPerson() {
    platform::Person person;
    // The new card is filled in with the record's number, labelled mobile.
    person.phones = {{platform::AddressBookLabels::kMobile, telFromCallList}};
    auto screen = std::make_shared<platform::NewPersonViewController>();
    screen->setDisplayedPerson(person);
    screen->setNewPersonViewDelegate(self());
    auto navigation = std::make_shared<NavigationController>(screen);
    navigation->setTintColor(Color::rgb(58, 58, 58));
    presentViewController(navigation, true);
}

void ContactDetailViewController::newPersonViewControllerDidComplete(platform::NewPersonViewController& controller,
                                                                     std::shared_ptr<platform::Person> person) {
    // A null person is treated as a cancel. A saved one switches this screen into known-contact
    // record mode for the new record id.
    if (person) refreshView(person->recordId, 1);
    controller.dismissViewController(true);
}

void ContactDetailViewController::addExistPerson() {
    auto picker = contactScreens_.makeAddToContactList(telFromCallList);
    // When no list screen is made for the number, nothing opens.
    if (!picker) return;
    presentViewController(std::make_shared<NavigationController>(picker), true);
}
