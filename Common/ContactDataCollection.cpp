/*
 * Keeps the shared contact store and the sort locale in one process-wide slot behind one mutex.
 * init() publishes a new store, builds its content and registers the address-book change callback
 * on the main run loop. That callback, addressBookChanged(), rebuilds the shared store through
 * reload(), or marks one more build when a build is under way. Content is an immutable
 * ContactIndex behind contentMutex_: builds and setters make a new index and swap the pointer, so
 * a reader copies the pointer once. stateMutex_ guards the build flags, the watched handle and the
 * callback id, and buildMutex_ serialises whole builds.
 */
#include "Common/ContactDataCollection.h"

#include "Common/DB_TeskList.h"
#include "Common/PublicFunc.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <charconv>
#include <future>

namespace {

// The shared store and the locale for the section sort; the one mutex guards both fields.
struct SharedState {
    std::mutex mutex;
    std::shared_ptr<ContactDataCollection> store;
    std::string sortLocale;
};

SharedState& sharedState() {
    // A function-local static, so the state is constructed on first use from whichever thread
    // comes first.
    static SharedState state;
    return state;
}

void setShared(std::shared_ptr<ContactDataCollection> store) {
    // The store replaced may be the last owner: it goes after the lock is released, since
    // its end cancels timers under the run loop's lock.
    {
        std::lock_guard lock(sharedState().mutex);
        std::swap(sharedState().store, store);
    }
    store.reset();
}

// Copies the locale under the lock, since setSortLocale may replace it from another thread at the
// same time.
std::string sortLocale() {
    std::lock_guard lock(sharedState().mutex);
    return sharedState().sortLocale;
}

// Each '+' anywhere in the text becomes "00", so "+4930" gives "004930"; all other characters are
// kept as they are.
std::string replacePlus(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '+')
            out += "00";
        else
            out += c;
    }
    return out;
}

// from_chars stops at the first non-digit, so "123" gives 123 and "12x" gives 12. Text that starts
// with no digit, or a value outside int's range, gives kNoRecord.
int recordIdOf(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : ContactDataCollection::kNoRecord;
}

} // namespace

std::shared_ptr<ContactDataCollection> ContactDataCollection::share() {
    std::lock_guard lock(sharedState().mutex);
    return sharedState().store;
}

// Goes through setShared, so the old store is released outside the lock.
void ContactDataCollection::resetShare() { setShared(nullptr); }

void ContactDataCollection::setSortLocale(std::string localeName) {
    std::lock_guard lock(sharedState().mutex);
    sharedState().sortLocale = std::move(localeName);
}

// Starts with an empty index, so content() never returns null, even before the first setData.
ContactDataCollection::ContactDataCollection()
    : content_(std::make_shared<const ContactIndex>(ContactIndex::build({}, {}))) {}

// Removes this store's registration from its watched handle.
ContactDataCollection::~ContactDataCollection() { unRegNotification(); }

std::shared_ptr<ContactDataCollection> ContactDataCollection::init() {
    // Plain new because the constructor is private. The store is published before it builds, so
    // share() finds it and a change arriving during the build sees building_.
    std::shared_ptr<ContactDataCollection> store(new ContactDataCollection);
    setShared(store);
    // The watched handle is opened before the build reads the address book, so that a change
    // made while the build runs is not missed.
    {
        auto watched = platform::AddressBook::create();
        std::lock_guard lock(store->stateMutex_);
        store->theAddressBook_ = std::move(watched);
    }
    store->setData();
    auto& mainLoop = platform::RunLoop::main();
    if (mainLoop.isCurrent()) {
        // A screen that finds no store builds one on the main thread: waiting would deadlock.
        store->regNotification();
    } else {
        // Off the main thread, the registration is posted to the main run loop and this thread
        // blocks until it has run. The promise lives on this stack, which lasts past the wait.
        std::promise<void> registered;
        auto done = registered.get_future();
        mainLoop.post([store, &registered] {
            store->regNotification();
            registered.set_value();
        });
        done.wait();
    }
    return store;
}

// Runs the whole build under buildMutex_, so a reload waits for a build that is under way.
// building_ is set first so that addressBookChanged() records a change instead of starting a
// build. The index is built with no content lock and swapped in with one pointer assignment.
void ContactDataCollection::setData() {
    std::lock_guard build(buildMutex_);
    {
        std::lock_guard lock(stateMutex_);
        building_ = true;
    }
    auto book = platform::AddressBook::create();
    // A handle that fails to open gives no people, so the build yields an empty but valid index.
    const auto people = book ? book->people() : std::vector<std::shared_ptr<platform::Person>>();
    auto index = std::make_shared<ContactIndex>(ContactIndex::build(people, sortLocale()));
    index->addressBook = std::move(book);
    {
        std::lock_guard lock(contentMutex_);
        content_ = std::move(index);
    }
    bool changedMeanwhile = false;
    {
        std::lock_guard lock(stateMutex_);
        building_ = false;
        // exchange clears the flag, so several changes during one build lead to exactly one
        // follow-up build.
        changedMeanwhile = std::exchange(changeDuringBuild_, false);
    }
    // The follow-up is posted, not called here: addressBookChanged() would reach setData() again
    // while this thread still holds buildMutex_.
    if (changedMeanwhile) platform::RunLoop::main().post([] { addressBookChanged(); });
}

// Publishes this store after the build, even when it is not the current share().
void ContactDataCollection::reload() {
    setData();
    setShared(shared_from_this());
}

void ContactDataCollection::addressBookChanged() {
    // Acts on share(), not on the store that registered the callback. It stops when there is no
    // store or when reloading was switched off with disableChange().
    auto store = share();
    if (!store || !store->canReload()) return;
    // Runs for every change that passes the check, including one that is then deferred because a
    // build is under way.
    DB_TeskList::instance().updateTeskListFromServer();
    {
        std::lock_guard lock(store->stateMutex_);
        if (store->building_) {
            // The build under way has read the address book already: one more follows it.
            store->changeDuringBuild_ = true;
            return;
        }
    }
    store->reload();
    // Posted only after a finished rebuild; a deferred change posts when its follow-up, run
    // through this method again, completes.
    platform::NotificationCenter::defaultCenter().post(kReloadNotification);
}

void ContactDataCollection::regNotification() {
    // The book is called without our lock: its change callback takes our lock under the
    // book's own, so holding ours across the registration would order the two both ways.
    std::shared_ptr<platform::AddressBook> book;
    {
        std::lock_guard lock(stateMutex_);
        // Nothing to do without a watched handle, or when a callback is already registered.
        if (!theAddressBook_ || callbackId_) return;
        book = theAddressBook_;
    }
    // The callback captures no store; it always acts on whatever share() holds when it fires.
    const auto id = book->registerExternalChangeCallback([] { addressBookChanged(); });
    {
        std::lock_guard lock(stateMutex_);
        if (!callbackId_) {
            callbackId_ = id;
            return;
        }
    }
    book->unregisterExternalChangeCallback(id);  // another registration won meanwhile
}

// Takes the id out under the lock so that only one caller unregisters it. The book is then called
// without the lock, for the same lock-order reason as registration.
void ContactDataCollection::unRegNotification() {
    std::shared_ptr<platform::AddressBook> book;
    std::optional<platform::AddressBook::CallbackId> id;
    {
        std::lock_guard lock(stateMutex_);
        book = theAddressBook_;
        id = std::exchange(callbackId_, std::nullopt);
    }
    if (book && id) book->unregisterExternalChangeCallback(*id);
}

std::shared_ptr<platform::AddressBook> ContactDataCollection::theAddressBook() const {
    std::lock_guard lock(stateMutex_);
    return theAddressBook_;
}

// Returns the pointer, not a copy: the caller keeps this build alive while a later build replaces
// content_.
std::shared_ptr<const ContactIndex> ContactDataCollection::content() const {
    std::lock_guard lock(contentMutex_);
    return content_;
}

// Copy-on-write under contentMutex_: the whole index is copied for every change, and readers
// holding the old index keep it unchanged. The next setData discards the change.
void ContactDataCollection::replaceContent(const std::function<void(ContactIndex&)>& change) {
    std::lock_guard lock(contentMutex_);
    auto changed = std::make_shared<ContactIndex>(*content_);
    change(*changed);
    content_ = std::move(changed);
}

void ContactDataCollection::setTelephoneArray(std::vector<std::string> value) {
    replaceContent([&](ContactIndex& c) { c.telephoneArray = std::move(value); });
}
void ContactDataCollection::setTelephoneDic(std::unordered_map<std::string, std::string> value) {
    replaceContent([&](ContactIndex& c) { c.telephoneDic = std::move(value); });
}
void ContactDataCollection::setNameArray(std::vector<std::string> value) {
    replaceContent([&](ContactIndex& c) { c.nameArray = std::move(value); });
}
void ContactDataCollection::setPersonIDArray(std::vector<std::string> value) {
    replaceContent([&](ContactIndex& c) { c.personIDArray = std::move(value); });
}
void ContactDataCollection::setNa(std::vector<std::string> value) {
    replaceContent([&](ContactIndex& c) { c.na = std::move(value); });
}
void ContactDataCollection::setNma(std::map<std::string, std::vector<std::string>> value) {
    replaceContent([&](ContactIndex& c) { c.nma = std::move(value); });
}
void ContactDataCollection::setPersonIDNma(std::map<std::string, std::vector<std::string>> value) {
    replaceContent([&](ContactIndex& c) { c.personIDNma = std::move(value); });
}
void ContactDataCollection::setAddressBook(std::shared_ptr<platform::AddressBook> value) {
    replaceContent([&](ContactIndex& c) { c.addressBook = std::move(value); });
}

// Linear scan in entry order. Each stored number is normalised again with DealWithPhoneNumber
// before the comparison, and the name is read from the same index k.
std::string ContactDataCollection::GetContactName(std::string_view number) const {
    if (number.empty()) return {};
    const auto index = content();
    for (std::size_t k = 0; k < index->telephoneArray.size(); ++k)
        if (PublicFunc::DealWithPhoneNumber(index->telephoneArray[k]) == number)
            return index->nameArray[k];
    return {};
}

// Skips the entries of people without numbers, whose stored number is empty. The id is parsed as
// in recordIdOf, so a non-numeric id gives kNoRecord.
int ContactDataCollection::getRecordID(std::string_view number) const {
    if (number.empty()) return kNoRecord;
    const auto index = content();
    for (std::size_t k = 0; k < index->telephoneArray.size(); ++k) {
        const auto& stored = index->telephoneArray[k];
        if (!stored.empty() && removeCharacter(stored) == number)
            return recordIdOf(index->personIDArray[k]);
    }
    return kNoRecord;
}

// The text is used unchanged as the telephoneDic key, so callers pass the international form. An
// empty string is still looked up; only nullopt returns early.
int ContactDataCollection::getRecordIDOfDic(std::optional<std::string_view> number) const {
    if (!number) return kNoRecord;
    const auto index = content();
    const auto found = index->telephoneDic.find(std::string(*number));
    if (found == index->telephoneDic.end()) return kNoRecord;
    const int id = recordIdOf(found->second);
    return id == 0 ? kNoRecord : id;
}

// Reads the person from the handle of the current build (addressBook()), not from
// theAddressBook(). Each number is normalised with DealWithPhoneNumber before the task list is
// asked.
int ContactDataCollection::getContactTeskUserStatus(int recordId) const {
    const auto book = addressBook();
    const auto person = book ? book->personWithId(recordId) : nullptr;
    if (!person) return kNotTeskUser;
    for (const auto& phone : person->phones)
        if (DB_TeskList::instance().isTeskUser(PublicFunc::DealWithPhoneNumber(phone.value)))
            return kTeskUser;
    return kNotTeskUser;
}

// This is the form build() uses for the telephoneDic keys. For example, if GetAccountCountryCode()
// gave "+44", "0123" does not start with "00", so "+440123" is passed through replacePlus and
// becomes "00440123"; "+44 123" becomes "0044 123" and is returned as it is.
std::string ContactDataCollection::removeCharacter(std::string_view number) {
    if (PublicFunc::isAccountCHN()) return std::string(number);
    std::string form = replacePlus(number);
    if (form.starts_with("00")) return form;
    return replacePlus(PublicFunc::GetAccountCountryCode() + std::string(number));
}
