/*
 * Shows one call-log row in detail: a header with photo, name and a function button, then a
 * grouped table of the contact's numbers, direct and other call lines, a savings line and actions.
 * sectionKind decides the section order and numberOfSections counts the same sections, so the two
 * must change together. Taps lead to calls through CallWrapper, SMS invites, new or existing
 * contacts, or clearing the row's records, and sheets and alerts report back by their tags.
 * copyPhones and refresh re-read phones_ and the name from the address book, and refreshView runs
 * both after a contact is saved.
 */
#include "dial/calllog/CallListDetailViewController.h"

#include "Common/ContactDataCollection.h"
#include "Common/DB_TeskList.h"
#include "Common/ImageScaleGeometry.h"
#include "Common/PhoneNumberAttribution.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "screens/ContactDetailCell.h"
#include "dial/call/CallWrapper.h"
#include "dial/calllog/CallListDataModel.h"
#include "dial/calllog/CallListPhotoQueue.h"
#include "dial/calllog/CallRecordLinesCell.h"
#include "dial/calllog/CallRecordTexts.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "screens/ContactScreens.h"
#include "screens/SheetHost.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

using namespace platform::ui;

namespace {

const Color kLineColor = Color::rgb(194, 194, 194);
constexpr double kHeaderHeight = 134;
constexpr double kPhotoSide = 120;  // points the photo is scaled to
// Footers take practically no height, so only the headers space the sections.
constexpr double kSectionFooterHeight = 0.000001;

// Weak, so it never keeps a closed screen alive; viewDidLoad sets it, and shareContactDeatailView
// returns null once that screen is gone.
std::weak_ptr<CallListDetailViewController>& lastDetailScreen() {
    static std::weak_ptr<CallListDetailViewController> screen;
    return screen;
}


// The person with the record id: from the contact store's address book, or, when the store has
// not yet heard of a person saved a moment ago, from the address book file itself.
std::shared_ptr<const platform::Person> personWithRecordID(int recordId) {
    if (recordId == CallListNode::kNoPerson) return nullptr;
    if (auto person = contactPersonWithRecordID(recordId)) return person;
    const auto book = platform::AddressBook::create();
    return book ? book->personWithId(recordId) : nullptr;
}

// The number in the form the location lookup reads: "+" as "00", and a number without an
// international prefix behind the account's country code.
std::string internationalForm(const std::string& number) {
    std::string n;
    for (char c : number) {
        if (c == '+') {
            n += "00";
        } else {
            n += c;
        }
    }
    // For example, "+8613800" becomes "008613800" and returns here unchanged.
    if (n.rfind("00", 0) == 0) return n;
    const std::string code = PublicFunc::GetAccountCountryCode();
    // With "+86", "13800" becomes "008613800"; another code such as "+1" becomes "001" in front of
    // the number.
    if (code == "+86") return "0086" + n;
    std::string prefix;
    for (char c : code) prefix += c == '+' ? std::string("00") : std::string(1, c);
    return prefix + n;
}

// The photo scaled as the image category scales it: grown to fit when smaller both ways,
// else covering the square and cut, centred.
QImage scaledPhoto(const QImage& photo, int side) {
    QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    // A photo that failed to load gives a null image, which loadPhoto drops.
    if (photo.isNull() || photo.width() <= 0 || photo.height() <= 0) return {};
    // The placement's offset and factor set the scaled photo inside the square, and anything
    // outside the target's bounds is clipped when painted.
    const ImageScalePlacement placement = scaleToSizePlacement(side, side, photo.width(), photo.height());
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(placement.x, placement.y, photo.width() * placement.factor,
                             photo.height() * placement.factor),
                      photo);
    return target;
}

}  // namespace

CallListDetailViewController::CallListDetailViewController(int recordID, std::shared_ptr<CallListNode> node,
                                                           int addressViewType, SheetHost* sheets,
                                                           ContactScreens* contacts)
    : sheets_(sheets),
      contacts_(contacts),
      recordID_(recordID),
      addressViewType_(addressViewType),
      callNode_(node ? std::move(node) : std::make_shared<CallListNode>()) {
    copyPhones();
    // The row's number, used for the name when there is no contact and for calls, SMS invites and
    // new contacts.
    telFromCallList_ = callNode_->personPhoneNum;
}

CallListDetailViewController::~CallListDetailViewController() = default;

std::shared_ptr<CallListDetailViewController> CallListDetailViewController::shareContactDeatailView() {
    return lastDetailScreen().lock();
}

void CallListDetailViewController::copyPhones() {
    const auto person = personWithRecordID(recordID_);
    // nullopt means no person was found and an empty list means a person without numbers;
    // inviteFriends tells the two apart.
    phones_ = person ? std::optional(AddressBookPhoneEntry::listOf(*person)) : std::nullopt;
}

// --- Building ------------------------------------------------------------------------------

void CallListDetailViewController::viewDidLoad() {
    // shared_from_this needs a shared_ptr that already owns this controller.
    lastDetailScreen() = std::static_pointer_cast<CallListDetailViewController>(shared_from_this());
    // 568 - 113 gives 455 points on a tall screen; 480 - 113 gives 367 otherwise.
    const double height = (Screen::main().isTall() ? 568 : 480) - 20 - 44 - 49;
    detailTableView_ = view()->makeSubview<TableView>(Rect{0, 0, 320, height}, TableViewStyle::Grouped);
    detailTableView_->setObjectName("calllogdetail.table");
    detailTableView_->setScrollsToTop(true);
    detailTableView_->setSeparatorColor(kLineColor);
    detailTableView_->setBackgroundView(nullptr);
    detailTableView_->setBackgroundColor(Color::clearColor());
    view()->setBackgroundColor(Color::rgb(237, 237, 237));

    auto* header = new View(Rect{0, 0, 320, kHeaderHeight});
    headImageView_ = header->makeSubview<ImageView>(Rect{15, 12, 60, 60});
    headImageView_->setObjectName("calllogdetail.photo");
    nameLable_ = header->makeSubview<Label>(Rect{85, 12, 220, 60});
    nameLable_->setObjectName("calllogdetail.name");
    nameLable_->setFont(Font::boldSystemFontOfSize(18));
    nameLable_->setBackgroundColor(Color::clearColor());
    nameLable_->setLineBreakMode(LineBreakMode::TailTruncation);
    freeCallImageView_ = header->makeSubview<ImageView>(Rect{270, 27, 30, 30});
    freeCallImageView_->setVisible(false);
    functionButton_ = header->makeSubview<Button>(Rect{10, 84, 300, 40});
    functionButton_->setObjectName("calllogdetail.function");
    functionButton_->setClipsToBounds(true);
    functionButton_->setBackgroundColor(Color::whiteColor());
    functionButton_->setCornerRadius(10);
    functionButton_->setBorder(1, kLineColor);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The button holds only a weak reference, so a tap after the screen is gone does nothing.
    functionButton_->addTarget(TouchUpInside, [weak](Control&) {
        if (auto self = std::static_pointer_cast<CallListDetailViewController>(weak.lock())) self->functionAction();
    });
    detailTableView_->setTableHeaderView(header);

    auto self = std::static_pointer_cast<CallListDetailViewController>(shared_from_this());
    // The controller serves as both delegate and data source of its table through shared_ptr
    // casts.
    detailTableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    detailTableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    // Fills the header now that its views exist; refresh returns early before this point.
    refresh();
}

void CallListDetailViewController::viewWillAppear(bool) { setTitle("通话记录详情"); }

void CallListDetailViewController::refresh() {
    // Before viewDidLoad the header views do not exist, so refreshView on a screen not yet loaded
    // only updates the data.
    if (!nameLable_) return;
    const auto person = personWithRecordID(recordID_);
    // Cleared first so that a photo from an earlier record does not stay, and a person without a
    // photo shows none.
    headImageView_->setImage(Image());
    if (person && person->hasImage()) loadPhoto(person->thumbnail());

    std::string name;
    if (withoutContact()) {
        // With no contact the name is the number, or the service name for the service number.
        name = isCustomerServiceNumber(telFromCallList_) ? customerServiceName() : telFromCallList_;
    } else if (person) {
        const AddressBookPerson parts = AddressBookPerson::of(*person);
        name = PublicFunc::getNameByContact(&parts).value_or("");
    }
    nameLable_->setText(name);
    // The customer-service name gets the fixed logo in place of any contact photo.
    if (name == customerServiceName()) {
        headImageView_->setImage(Image::named("helplogo.png"));
        headImageView_->setCornerRadius(5);
        headImageView_->setBorder(1, kLineColor);
    }

    // The button is always set up as the invite button here; functionAction decides on each tap
    // whether to call or invite.
    functionButton_->setTitle("快邀请Ta使用Tuvo吧");
    functionButton_->setTitleColor(Color::whiteColor());
    functionButton_->setBackgroundImage(Image::named("friend_bg_nor.png").stretchableImage(22, 22));
    functionButton_->setBackgroundImage(Image::named("friend_bg_press.png").stretchableImage(22, 22),
                                        StateHighlighted);
    functionButton_->setBorder(1, kLineColor);
    functionButton_->setVisible(true);
    freeCallImageView_->setVisible(false);
}

void CallListDetailViewController::refreshView(int recordID, int viewType) {
    recordID_ = recordID;
    copyPhones();
    viewType_ = viewType;
    if (detailTableView_) detailTableView_->reloadData();
    refresh();
}

void CallListDetailViewController::loadPhoto(const std::vector<std::uint8_t>& data) {
    // Pixels, not points: at scale 2 the square is 240 x 240, and the device pixel ratio set below
    // shows it at 120 points.
    const int side = static_cast<int>(kPhotoSide * Screen::main().scale());
    const double scale = Screen::main().scale();
    // The task gets its own copy of the bytes and does not refer to the caller's vector.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data);
    std::weak_ptr<ViewController> weak = weak_from_this();
    CallListPhotoQueue::shared().async([bytes, side, scale, weak] {
        QImage photo;
        photo.loadFromData(bytes->data(), static_cast<int>(bytes->size()));
        QImage scaled = scaledPhoto(photo, side);
        // A failed decode leaves the photo null, scaledPhoto then returns null, and the task ends
        // here.
        if (scaled.isNull()) return;
        // The screen may be gone by now: the main loop hands the photo to it only if it is not.
        platform::RunLoop::main().post([weak, scaled = std::move(scaled), scale] {
            auto self = std::static_pointer_cast<CallListDetailViewController>(weak.lock());
            if (!self) return;
            QPixmap pixmap = QPixmap::fromImage(scaled);
            pixmap.setDevicePixelRatio(scale);
            self->showPhoto(Image::fromPixmap(pixmap, "contact photo"));
        });
    });
}

void CallListDetailViewController::showPhoto(const Image& image) {
    // headImageView_ is null only before viewDidLoad; a photo arriving then is dropped.
    if (!headImageView_) return;
    headImageView_->setImage(image);
    headImageView_->setCornerRadius(6);
    headImageView_->setClipsToBounds(true);
}

// --- Sections --------------------------------------------------------------------------------

CallListDetailViewController::Section CallListDetailViewController::sectionKind(int section) const {
    // Section order: numbers, then direct calls with their savings line when there are direct
    // calls, then other calls when there are any, then actions. For example, a row with only
    // callback records gives Numbers, CallBack, Actions.
    std::vector<Section> kinds{Section::Numbers};
    if (!callNode_->directCallListArray.empty()) {
        kinds.push_back(Section::Direct);
        kinds.push_back(Section::Savings);
    }
    if (!callNode_->callBackCallListArray.empty()) kinds.push_back(Section::CallBack);
    kinds.push_back(Section::Actions);
    // An index past the list reads as Actions.
    if (section < 0 || static_cast<std::size_t>(section) >= kinds.size()) return Section::Actions;
    return kinds[static_cast<std::size_t>(section)];
}

int CallListDetailViewController::numberOfSections(TableView&) {
    // Counts the same sections as sectionKind: 2 always (numbers and actions), 2 more for direct
    // calls and savings, 1 for other calls. For example, both lists non-empty gives 5.
    sectionNum_ = 2 + (callNode_->directCallListArray.empty() ? 0 : 2) + (callNode_->callBackCallListArray.empty() ? 0 : 1);
    return sectionNum_;
}

int CallListDetailViewController::numberOfRowsInSection(TableView&, int section) {
    switch (sectionKind(section)) {
    case Section::Numbers:
        // A number without a contact has one row, its own number.
        if (withoutContact()) return 1;
        return phones_ ? static_cast<int>(phones_->size()) : 0;
    case Section::Actions:
        // Without a contact there are three rows (new contact, add to existing, clear); with one
        // there is only clear.
        return withoutContact() ? 3 : 1;
    default:
        return 1;
    }
}

double CallListDetailViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    switch (sectionKind(indexPath.section)) {
    case Section::Direct:
        return CallRecordLinesCell::rowHeight(callNode_->directCallListArray);
    case Section::CallBack:
        return CallRecordLinesCell::rowHeight(callNode_->callBackCallListArray);
    default:
        return 44;
    }
}

// Section 1, the first after the numbers, gets the taller 20-point header.
double CallListDetailViewController::heightForHeaderInSection(TableView&, int section) { return section == 1 ? 20 : 10; }

double CallListDetailViewController::heightForFooterInSection(TableView&, int) { return kSectionFooterHeight; }

TableViewCell* CallListDetailViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    switch (sectionKind(indexPath.section)) {
    case Section::Numbers:
        return numberCell(tableView, indexPath.row);
    case Section::Direct:
        return tableView.makeCell<CallRecordLinesCell>(callNode_->directCallListArray, true);
    case Section::CallBack:
        return tableView.makeCell<CallRecordLinesCell>(callNode_->callBackCallListArray, false);
    case Section::Savings:
        // The savings text is recomputed each time this cell is built and kept in saveMoneyForZB_.
        saveMoneyForZB_ = saveMoneyText(*callNode_);
        return textCell("以上通话为您节省 " + saveMoneyForZB_, TextAlignment::Left, true);
    case Section::Actions:
        break;
    }
    static const char* const kNumberActions[] = {"新建联系人", "添加到现有联系人", "清除记录"};
    // Rows past those three, and any row of a row with a contact, read as clearing the records.
    const char* text = withoutContact() && indexPath.row < 3 ? kNumberActions[indexPath.row] : "清除记录";
    return textCell(text, TextAlignment::Center, false);
}

TableViewCell* CallListDetailViewController::textCell(const std::string& text, TextAlignment alignment, bool bold) {
    auto* cell = detailTableView_->makeCell<TableViewCell>(TableViewCellStyle::Default);
    cell->setBackgroundColor(Color::whiteColor());
    Label* label = cell->textLabel();
    label->setText(text);
    label->setFont(bold ? Font::boldSystemFontOfSize(14) : Font::systemFontOfSize(14));
    label->setTextColor(Color::blackColor());
    label->setTextAlignment(alignment);
    label->setBackgroundColor(Color::clearColor());
    return cell;
}

CallListDetailViewController::ShownPhone CallListDetailViewController::phoneOfRow(int row) const {
    if (withoutContact()) return {"移动电话", telFromCallList_};
    // Rows outside the phone list give an empty label and number.
    if (!phones_ || row < 0 || static_cast<std::size_t>(row) >= phones_->size()) return {};
    const AddressBookPhoneEntry& entry = (*phones_)[static_cast<std::size_t>(row)];
    // A number saved without a label is still the person's number: shown and called, as the
    // contact's own detail does, with the label left empty.
    if (!entry.number || entry.number->empty()) return {};
    // The number is shown after DealWithPhoneNumber, and that form is also what a tap calls.
    return {entry.localizedLabel, PublicFunc::DealWithPhoneNumber(*entry.number)};
}

TableViewCell* CallListDetailViewController::numberCell(TableView& tableView, int row) {
    // Number cells are reused under one identifier; the other cells are made fresh each time.
    auto* cell = dynamic_cast<ContactDetailCell*>(tableView.dequeueReusableCellWithIdentifier("fristSection"));
    if (!cell) cell = tableView.makeCell<ContactDetailCell>("fristSection");
    cell->setBackgroundColor(Color::whiteColor());
    const auto [label, number] = phoneOfRow(row);
    // The location is looked up on the international form; an empty number skips the lookup.
    const std::string location =
        number.empty() ? std::string() : PhoneNumberAttribution::instance().getAttribution(internationalForm(number));
    cell->setPhoneType(label, number, location);
    cell->setNetType(CommonFunc::GetCurrentPhoneNetType());
    return cell;
}

// --- Taps ------------------------------------------------------------------------------------

void CallListDetailViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // readOnly stops every tap action; startCall and functionAction check it again.
    if (readOnly()) return;
    switch (sectionKind(indexPath.section)) {
    case Section::Numbers:
        platform::AnalyticsKit::shared().event("ClickCallOnTongHuaJLXQ");
        // Number rows call with type 2; the function button and the number sheets use type 0.
        startCall(2, phoneOfRow(indexPath.row).number);
        return;
    case Section::Actions:
        // With a contact, Actions has one row and row 0 asks to clear. Without one, row 0 adds a
        // contact, row 1 adds to an existing one and row 2 asks to clear.
        if (!withoutContact() || indexPath.row == 2) {
            if (withoutContact() || indexPath.row == 0) showClearConfirmation();
        } else if (indexPath.row == 0) {
            addPerson();
        } else if (indexPath.row == 1) {
            addExistPerson();
        }
        return;
    default:
        return;
    }
}

void CallListDetailViewController::startCall(int callType, const std::string& tel) {
    if (readOnly()) return;
    CallWrapper::share().startToConnect(tel, nameLable_ ? nameLable_->text() : std::string(), callType, recordID_);
}

void CallListDetailViewController::showClearConfirmation() {
    auto* alert = new AlertView("", "确定要清除记录吗？", std::dynamic_pointer_cast<AlertViewDelegate>(shared_from_this()),
                                "取消", {"确定"});
    alert->setTag(kTagClearConfirmation);
    alert->show();
}

void CallListDetailViewController::didDismissWithButtonIndex(AlertView& alert, int buttonIndex) {
    // Only button index 1 of the clear alert deletes anything.
    if (alert.tag() != kTagClearConfirmation || buttonIndex != 1) return;
    DB_CallContacts store(PublicFunc::GetUserPath());
    // A record that could not be deleted shows again when the log is built next.
    for (const std::string& rowId : callNode_->allRowIds()) store.delCallContactFromID(rowId);
    // Held so that this controller outlives the pop until the method returns, even if the pop
    // releases the navigation's reference.
    auto keepAlive = shared_from_this();
    if (NavigationController* navigation = navigationController()) navigation->popViewController(true);
}

void CallListDetailViewController::showSheet(ActionSheet* sheet) {
    // Without a sheet host the sheet is given a null view.
    sheet->showInView(sheets_ ? sheets_->tabShellView() : nullptr);
}

void CallListDetailViewController::functionAction() {
    // Resets the button's background on every tap, even a read-only one.
    functionButton_->setBackgroundColor(Color::whiteColor());
    if (readOnly()) return;
    std::vector<std::pair<std::string, std::string>> servicePhones;
    // Only a known record with a phone list can offer numbers.
    if (recordID_ != kNoRecord && phones_) servicePhones = PublicFunc::getContactPhoneNumberList(&*phones_, true);
    // One number is called at once, several open a sheet, and none falls through to the row's own
    // number.
    if (servicePhones.size() == 1) {
        startCall(0, servicePhones.front().second);
        return;
    }
    if (servicePhones.size() > 1) {
        sheetNumbers_.clear();
        std::vector<std::string> titles;
        for (const auto& [label, number] : servicePhones) {
            // Each title is label, two spaces, number; sheetNumbers_ keeps the numbers in the same
            // order for clickedButtonAtIndex.
            titles.push_back(label + "  " + number);
            sheetNumbers_.push_back(number);
        }
        auto* sheet = new ActionSheet("拨打电话 " + nameLable_->text(),
                                std::dynamic_pointer_cast<ActionSheetDelegate>(shared_from_this()), "取消", "", titles);
        sheet->setTag(kTagCallNumbers);
        showSheet(sheet);
        return;
    }
    // With no contact numbers to offer, a number isTeskUser accepts is called and any other gets
    // an invite.
    if (DB_TeskList::instance().isTeskUser(telFromCallList_)) {
        startCall(0, telFromCallList_);
    } else {
        inviteFriends();
    }
}

void CallListDetailViewController::inviteFriends() {
    platform::AnalyticsKit::shared().event("ClickYQHYOnTongHuaJLXQ");
    // No person: invite the row's number. A person without numbers: a message with no recipient.
    // One number: that number. Several: a sheet to pick from.
    if (!phones_) {
        sendSMS(telFromCallList_, true);
    } else if (phones_->empty()) {
        sendSMS("", true);
    } else if (phones_->size() == 1) {
        sendSMS(phones_->front().number.value_or(""), true);
    } else {
        selectPhonesSheetView(kTagInviteNumbers);
    }
}

void CallListDetailViewController::selectPhonesSheetView(int tag) {
    // Without numbers no sheet appears, so callers must offer at least one.
    if (!phones_ || phones_->empty()) return;
    std::vector<std::string> titles;
    sheetNumbers_.clear();
    for (const AddressBookPhoneEntry& entry : *phones_) {
        titles.push_back(entry.localizedLabel + "  " + entry.number.value_or(""));
        sheetNumbers_.push_back(entry.number.value_or(""));
    }
    auto* sheet = new ActionSheet("请选择号码", std::dynamic_pointer_cast<ActionSheetDelegate>(shared_from_this()), "取消",
                                  "", titles);
    sheet->setTag(tag);
    showSheet(sheet);
}

void CallListDetailViewController::deleteContact() {
    auto* sheet = new ActionSheet("", std::dynamic_pointer_cast<ActionSheetDelegate>(shared_from_this()), "取消",
                                  "删除联系人");
    sheet->setTag(kTagDeleteContact);
    showSheet(sheet);
}

void CallListDetailViewController::clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {
    if (buttonIndex == sheet.cancelButtonIndex()) return;
    if (sheet.tag() == kTagDeleteContact) {
        // Index 0 is the destructive "删除联系人" button.
        if (buttonIndex != 0) return;
        const auto store = ContactDataCollection::share();
        if (const auto book = store ? store->addressBook() : nullptr) {
            book->removePerson(recordID_);
            book->save();
        }
        auto keepAlive = shared_from_this();
        if (NavigationController* navigation = navigationController()) navigation->popToRootViewController(true);
        return;
    }
    // The number sheets: the button's index picks the number offered at that place.
    const int offset = sheet.destructiveButtonIndex() >= 0 ? 1 : 0;
    const int choice = buttonIndex - offset;
    // Indexes outside the offered numbers do nothing.
    if (choice < 0 || static_cast<std::size_t>(choice) >= sheetNumbers_.size()) return;
    const std::string number = sheetNumbers_[static_cast<std::size_t>(choice)];
    if (sheet.tag() == kTagInviteNumbers) {
        sendSMS(number, true);
    } else if (sheet.tag() == kTagCallNumbers) {
        startCall(0, number);
    }
}

void CallListDetailViewController::sendSMS(const std::string& number, bool isFree) {
    // On a device that cannot send text, a message box appears instead of the composer.
    if (!platform::MessageComposeViewController::canSendText()) {
        PublicFunc::ShowMessageBox(1, "", "您的设备不支持发短信", "我知道了");
        return;
    }
    auto composer = std::make_shared<platform::MessageComposeViewController>();
    composer->setMessageComposeDelegate(
        std::dynamic_pointer_cast<platform::MessageComposeViewControllerDelegate>(shared_from_this()));
    // isFree puts the invitation text in the body; otherwise the body is left unset.
    if (isFree) composer->setBody(PublicFunc::getInvitedMessage());
    // An empty number opens the composer with no recipients.
    composer->setRecipients(number.empty() ? std::vector<std::string>{} : std::vector<std::string>{number});
    presentViewController(composer, true);
}

void CallListDetailViewController::messageComposeViewControllerDidFinish(platform::MessageComposeViewController&,
                                                                         platform::MessageComposeResult result) {
    // The sound plays only for a sent message, but the composer closes on every result.
    if (result == platform::MessageComposeResult::Sent) PublicFunc::PlayShortResourceSound("SentMessageOK", "caf");
    dismissViewController(true);
}

void CallListDetailViewController::addPerson() {
    platform::Person person;
    // The new contact starts with the row's number as its mobile number.
    person.phones.push_back({platform::AddressBookLabels::kMobile, telFromCallList_});
    auto screen = std::make_shared<platform::NewPersonViewController>();
    screen->setDisplayedPerson(std::move(person));
    screen->setNewPersonViewDelegate(
        std::dynamic_pointer_cast<platform::NewPersonViewControllerDelegate>(shared_from_this()));
    presentViewController(std::make_shared<NavigationController>(screen), true);
}

void CallListDetailViewController::newPersonViewControllerDidComplete(platform::NewPersonViewController&,
                                                                      std::shared_ptr<platform::Person> person) {
    // A saved person becomes this screen's record as a contact view, which reloads its numbers,
    // table and header.
    if (person) refreshView(static_cast<int>(person->recordId), kViewTypeContact);
    dismissViewController(true);
}

void CallListDetailViewController::addExistPerson() {
    auto list = contacts_ ? contacts_->makeAddToContactList(telFromCallList_) : nullptr;
    // Without ContactScreens or a list, nothing is shown.
    if (!list) return;
    presentViewController(std::make_shared<NavigationController>(list), true);
}
