/*
 * Groups call records into call-log rows and answers each row's name and contact.
 * buildCallListDataModel walks the records once and finds or starts a group per contact, or per
 * number no contact holds. It hands each record to appendToGroup, which picks the direct or the
 * other list and merges the record into the entry for its number. The name helpers read the shared
 * contact store and the localised service name on each call, so their answers follow the address
 * book as it stands.
 */
#include "dial/calllog/CallListDataModel.h"

#include "Common/AddressBookPerson.h"
#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/foundation/Bundle.h"

#include <algorithm>

namespace {

constexpr int kDirectCallType = CallRecordDirect;

// The calltype text as an integer, as the log has always read it: leading digits, else 0.
int recordType(const std::string& text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Growth stops past 1000. For example, "99999" reads 9, 99, 999, 9999 and stops at 9999;
        // "4x" reads 4; "" or "x4" reads 0.
        if (value > 1000) break;
    }
    return value;
}

PhoneCallListNode entryFor(const CallRecord& record) {
    PhoneCallListNode entry;
    entry.phoneNum = record.telephone;
    entry.appendRecord(record.rowid, record.create_at, record.calltime);
    return entry;
}

void appendToGroup(CallListNode& group, const CallRecord& record, int recordId) {
    auto& list = recordType(record.calltype) == kDirectCallType ? group.directCallListArray
                                                                 : group.callBackCallListArray;
    // Every record in a kNoPerson group has the group's number, because the match in
    // buildCallListDataModel compares numbers, so the first entry is the only one needed.
    if (recordId == CallListNode::kNoPerson) {
        // A group without contact holds one number.
        if (!list.empty()) {
            list.front().appendRecord(record.rowid, record.create_at, record.calltime);
        } else {
            list.push_back(entryFor(record));
        }
        return;
    }
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const PhoneCallListNode& entry) { return entry.phoneNum == record.telephone; });
    if (same != list.end()) {
        same->appendRecord(record.rowid, record.create_at, record.calltime);
    } else {
        list.push_back(entryFor(record));
    }
}

}  // namespace

CallList buildCallListDataModel(const std::vector<CallRecord>& records, const RecordIdLookup& recordIdOf) {
    CallList groups;
    for (const CallRecord& record : records) {
        // Without a lookup every record counts as having no contact, so rows split by number
        // alone.
        const int recordId = recordIdOf ? recordIdOf(record.telephone) : CallListNode::kNoPerson;
        auto match = std::find_if(groups.begin(), groups.end(), [&](const auto& group) {
            if (group->personId != recordId) return false;
            // Contact groups match on record id alone, so all numbers of one contact share a row;
            // groups without a contact must also match the number.
            return recordId != CallListNode::kNoPerson || group->personPhoneNum == record.telephone;
        });
        if (match != groups.end()) {
            appendToGroup(**match, record, recordId);
            continue;
        }
        auto group = std::make_shared<CallListNode>();
        group->personId = recordId;
        group->personPhoneNum = record.telephone;
        group->personPhoneAttribution = record.attribution;
        // The first record of a group sets its date, which is the group's newest only when records
        // come newest first.
        group->latestCallDate = record.create_at;
        appendToGroup(*group, record, recordId);
        groups.push_back(std::move(group));
    }
    return groups;
}

int recordIDOfNumber(const std::string& number) {
    const auto store = ContactDataCollection::share();
    return store ? store->getRecordIDOfDic(number) : CallListNode::kNoPerson;
}

std::shared_ptr<const platform::Person> contactPersonWithRecordID(int recordId) {
    if (recordId == CallListNode::kNoPerson) return nullptr;
    const auto store = ContactDataCollection::share();
    const auto book = store ? store->addressBook() : nullptr;
    return book ? book->personWithId(recordId) : nullptr;
}

std::string customerServiceName() {
    return platform::Bundle::main().localizedStringForKey("app_help_phone_name");
}

bool isCustomerServiceNumber(const std::string& number) {
    const auto service = CommonFunc::GetLocalDataString("customserver_phone");
    return service && !service->empty() && *service == number;
}

std::string getCalledName(const std::string& number, int recordId) {
    std::string name;
    if (const auto person = contactPersonWithRecordID(recordId)) {
        const AddressBookPerson parts = AddressBookPerson::of(*person);
        name = PublicFunc::getNameByContact(&parts).value_or("");
    }
    if (name.empty()) name = number;
    // The name equals the number both when no contact name was found and when the contact's name
    // is the number itself; in either case the service number reads as the service name.
    if (name == number && isCustomerServiceNumber(number)) name = customerServiceName();
    return name;
}

std::string callListNameLine(const std::string& name, std::size_t recordCount) {
    if (recordCount < 2) return name;
    // For example, "Alice" with 3 records gives "Alice (3)", and with 1 record just "Alice".
    return name + " (" + std::to_string(recordCount) + ")";
}
