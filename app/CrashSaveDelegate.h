#pragma once
// Told of an exception that is about to end the process, while a report of it can still be
// sent. Whatever catches such exceptions (nothing yet) calls it.
#include <exception>

class CrashSaveDelegate {
public:
    virtual ~CrashSaveDelegate() = default;
    // `exception` may be null (nothing is reported then).
    virtual void onCrash(const std::exception* exception) = 0;
};
