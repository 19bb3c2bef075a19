#pragma once
// The call entry as the More tab places the customer-service call through it.
#include <string>

class CallEntry {
public:
    virtual ~CallEntry() = default;
    // Places a call to `number` shown as `name`, of the requested call type, for the address
    // book record (a negative id: none).
    virtual void startToConnect(const std::string& number, const std::string& name, int callType, int recordId) = 0;
};
