#pragma once
// Receiver of NetPhoneServerController's answers, called on the main run loop. Both
// callbacks are optional: the defaults do nothing.
#include "platform/foundation/Value.h"

#include <string>

class NetPhoneServerControllerDelegate {
public:
    virtual ~NetPhoneServerControllerDelegate() = default;

    // An answer arrived: a JSON object with a 2xx status. returnString is the reply's
    // "reason" when it is a non-empty text, else "系统繁忙，请稍后再试".
    virtual void requestNetPhoneServerFinish(const platform::Value& reply,
                                             const std::string& returnString, int serverType) {}
    // No usable answer: no connection, time-out, an error status, a body that is not a JSON
    // object, or a request that could not be built.
    virtual void requestNetPhoneServerFailed(int serverType) {}
};
