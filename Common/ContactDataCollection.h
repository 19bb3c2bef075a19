#pragma once
// The contact store: the in-memory index of the device address book that every contact screen
// reads (ContactIndex: entry lists, number map, sections), two lookups by number, whether a
// person uses the service, and a rebuild whenever the address book changes, told to the
// screens by the notification "reloadContactData".
//
// share() is the store created or rebuilt last. Each build is made aside and swapped in
// whole, so a reader on another thread sees one build or the next, never a mixture; a reader
// that needs several containers of one build takes content() once. Builds are serialised; an
// address-book change that arrives during a build causes one more build after it.
#include "Common/ContactIndex.h"
#include "platform/addressbook/AddressBook.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ContactDataCollection : public std::enable_shared_from_this<ContactDataCollection> {
public:
    // "No record" in every lookup that answers a record id.
    static constexpr int kNoRecord = -9999;
    // Posted on the main thread after each rebuild caused by an address-book change.
    static constexpr char kReloadNotification[] = "reloadContactData";
    // getContactTeskUserStatus answers.
    static constexpr int kTeskUser = 0;
    static constexpr int kNotTeskUser = 2;

    // The store created or rebuilt last; nullptr before the first.
    static std::shared_ptr<ContactDataCollection> share();
    // Tests: forget the shared store.
    static void resetShare();

    // A new store: becomes the shared store at once, builds its content, opens the handle it
    // watches and registers the change callback on the main thread. Off the main thread it
    // waits until the main run loop has registered it; on the main thread it registers at once.
    static std::shared_ptr<ContactDataCollection> init();

    // The collator's locale for the section sort (ICU's name, such as "zh_CN"); empty, the
    // default: the process's locale.
    static void setSortLocale(std::string localeName);

    ~ContactDataCollection();
    ContactDataCollection(const ContactDataCollection&) = delete;
    ContactDataCollection& operator=(const ContactDataCollection&) = delete;

    // Builds again from a new address-book handle and becomes the shared store. Waits for a
    // build under way to finish first.
    void reload();
    void regNotification();
    void unRegNotification();

    bool canReload() const { return canReload_.load(); }
    void setCanReload(bool canReload) { canReload_.store(canReload); }
    void disableChange() { setCanReload(false); }
    void enableChange() { setCanReload(true); }

    // The current build as a whole.
    std::shared_ptr<const ContactIndex> content() const;
    // Copies of single containers of the current build.
    std::vector<std::string> telephoneArray() const { return content()->telephoneArray; }
    std::unordered_map<std::string, std::string> telephoneDic() const { return content()->telephoneDic; }
    std::vector<std::string> nameArray() const { return content()->nameArray; }
    std::vector<std::string> personIDArray() const { return content()->personIDArray; }
    std::vector<std::string> na() const { return content()->na; }
    std::map<std::string, std::vector<std::string>> nma() const { return content()->nma; }
    std::map<std::string, std::vector<std::string>> personIDNma() const { return content()->personIDNma; }
    std::shared_ptr<platform::AddressBook> addressBook() const { return content()->addressBook; }
    std::shared_ptr<platform::AddressBook> theAddressBook() const;

    // Replace one container of the current content (until the next build).
    void setTelephoneArray(std::vector<std::string> value);
    void setTelephoneDic(std::unordered_map<std::string, std::string> value);
    void setNameArray(std::vector<std::string> value);
    void setPersonIDArray(std::vector<std::string> value);
    void setNa(std::vector<std::string> value);
    void setNma(std::map<std::string, std::vector<std::string>> value);
    void setPersonIDNma(std::map<std::string, std::vector<std::string>> value);
    void setAddressBook(std::shared_ptr<platform::AddressBook> value);

    // The name of the first entry whose number, normalised again, is the given (normalised)
    // number; "" when none (and for an empty number).
    std::string GetContactName(std::string_view number) const;
    // The record id of the first entry whose number's international form is the given text;
    // kNoRecord when none (and for an empty number).
    int getRecordID(std::string_view number) const;
    // The record id telephoneDic holds for the text (the last entry with that form);
    // kNoRecord for no text, no entry or the id 0.
    int getRecordIDOfDic(std::optional<std::string_view> number) const;
    // kTeskUser when one of the person's numbers belongs to a user of the service, else
    // kNotTeskUser (also for a person the address book does not know).
    int getContactTeskUserStatus(int recordId) const;
    // A number's international form: unchanged for a China account; otherwise "+" becomes
    // "00", and a number not starting with "00" gets the account's country code in front.
    static std::string removeCharacter(std::string_view number);

private:
    ContactDataCollection();
    // Builds from a new handle and swaps the result in; serialised with other builds.
    void setData();
    void replaceContent(const std::function<void(ContactIndex&)>& change);
    // The change callback: rebuilds the shared store and tells the screens.
    static void addressBookChanged();

    mutable std::mutex contentMutex_;
    std::shared_ptr<const ContactIndex> content_;

    std::mutex buildMutex_;  // held for a whole build
    mutable std::mutex stateMutex_;  // guards the three members below
    bool building_ = false;
    bool changeDuringBuild_ = false;
    std::shared_ptr<platform::AddressBook> theAddressBook_;
    std::optional<platform::AddressBook::CallbackId> callbackId_;

    std::atomic<bool> canReload_{true};
};
