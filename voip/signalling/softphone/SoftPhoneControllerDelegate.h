#pragma once
// Observers of the soft phone. Each callback has an empty default, so an observer overrides
// only what it wants. Both are called on the library's event thread (argument-check reports
// of sp_register_login excepted, which come on the caller's thread); an observer hands work
// to the main thread itself and may call back into the soft phone.
#include <string>

class SoftPhoneControllerDelegate {
public:
    virtual ~SoftPhoneControllerDelegate() = default;
    // Registration and call events (SoftPhoneEvent numbers).
    virtual void softPhoneCallBack(int event, int state, const std::string& description,
                                   int reason) {}
};

class SoftPhoneReportDelegate {
public:
    virtual ~SoftPhoneReportDelegate() = default;
    // A failure report: level 1, 4 or 2048; the detail is the call-flow log of the attempt
    // (or an engine notice's detail), the summary the failing status.
    virtual void softPhoneReportWithLevel(int level, const std::string& detail,
                                          const std::string& summary) {}
};
