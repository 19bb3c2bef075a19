#pragma once
// The call log's rows from the store's records (newest first): one row per contact, or per
// number that no contact holds, ordered by each row's newest call; direct calls (type 4) in
// one list, every other type in the other, one entry per number. The rows' names come from
// the contact store's address book as it is when they are asked for.
#include "LogicLayer/source/DB_CallContacts.h"
#include "dial/calllog/CallListNode.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
struct Person;
}

using CallList = std::vector<std::shared_ptr<CallListNode>>;

// The record id of the contact holding a number, or CallListNode::kNoPerson.
using RecordIdLookup = std::function<int(const std::string& number)>;

CallList buildCallListDataModel(const std::vector<CallRecord>& records, const RecordIdLookup& recordIdOf);

// The shared contact store's answer (getRecordIDOfDic); kNoPerson without a store.
int recordIDOfNumber(const std::string& number);
// The person with the record id in the contact store's address book, or nullptr.
std::shared_ptr<const platform::Person> contactPersonWithRecordID(int recordId);
// The contact's display name, or the number when there is no such person or the name is
// empty; the customer-service number that came out as itself reads "app_help_phone_name".
std::string getCalledName(const std::string& number, int recordId);
// A row's name line: "%@ (%d)" for two records and more, else the name.
std::string callListNameLine(const std::string& name, std::size_t recordCount);
// The localised name of the customer-service line.
std::string customerServiceName();
bool isCustomerServiceNumber(const std::string& number);
