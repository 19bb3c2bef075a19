#pragma once
// Receiver of NetPhoneServerController's answers, called on the main run loop. Both
// callbacks are optional: the defaults do nothing.
#include "platform/foundation/Value.h"

#include <string>

class NetPhoneServerControllerDelegate {
public:
    virtual ~NetPhoneServerControllerDelegate() = default;

    // The server answered, whatever its status. reply is the JSON object of a 2xx answer, and
    // empty for an error status or a body that is not a JSON object (so it holds no "result").
    // returnString is the reply's "reason" when it is a non-empty text, else "系统繁忙，请稍后再试".
    virtual void requestNetPhoneServerFinish(const platform::Value& reply,
                                             const std::string& returnString, int serverType) {}
    // No answer: no connection, time-out, a connection closed before a whole answer, or a
    // request that could not be built.
    virtual void requestNetPhoneServerFailed(int serverType) {}
};
