#pragma once
// Where every screen that places a call hands over the number: it is normalised, the way of
// calling is chosen (direct call through the soft phone, call-back from the server, or none
// without a network), the stored area code goes in front of a fixed-line number, and the
// in-call screen opens in a window of its own above the application's.
//
// The application makes the one call entry with the links every screen of a call needs and
// installs it; share() hands out that instance. Main thread only.
#include "dial/call/CallLinks.h"

#include <memory>
#include <string>

class CallingView;

namespace platform::ui {
class View;
}

class CallWrapper {
public:
    // The call types the in-call screen is handed.
    enum CallType : int {
        CallTypeDirect = 3,
        CallTypeCallBack = 4,
        CallTypeNoAreaCode = 5,  // a caller's request to leave the area code out
        CallTypeUnavailable = 6,
    };
    // The setting `callType`.
    enum CallMode : int { CallModeSmart = 0, CallModeDirect = 1, CallModeCallBack = 2 };
    static constexpr int kNoRecordID = -9999;
    static constexpr int kTagNoNetwork = 1000;
    static constexpr int kTagCallSetting = 1001;

    explicit CallWrapper(const CallLinks& links);
    ~CallWrapper();
    CallWrapper(const CallWrapper&) = delete;
    CallWrapper& operator=(const CallWrapper&) = delete;

    // The call entry the application installed; until then (and in tests that install none)
    // one whose links are all null.
    static CallWrapper& share();
    // Installs the application's call entry (not owned; nullptr: none again).
    static void setShared(CallWrapper* wrapper);

    void startToConnect(const std::string& number, const std::string& name, int callType,
                        int recordID);
    // The type of a call from the setting `callType` and the network now; other settings
    // keep the caller's type.
    int determineTeskCallType(int callType) const;
    // Type 6: the "call_net_error" alert and nothing else; else the in-call screen.
    void teskCall(const std::string& number, const std::string& name, int callType, int recordID);

    // The call-setting prompt: call with the area code, or set the area code first. No screen
    // of the call flow opens it.
    void showCallSettingBox(const std::string& text);
    // The area-code overlay stored a code: the pending call goes out with it.
    void saveBackAction();
    // A call through the device's own telephone ("tel://"); no screen offers it.
    void systemCall(const std::string& number);
    bool isSystemCanCall(const std::string& number) const;

    const std::string& callNum() const { return callNum_; }
    const std::string& nameStr() const { return nameStr_; }
    int callType() const { return callType_; }
    int recordID() const { return recordID_; }

private:
    class Alerts;
    void alertClicked(int tag, int buttonIndex);
    void showCityCodeOverlay();

    std::string callNum_;
    std::string nameStr_;
    int callType_ = 0;
    int recordID_ = kNoRecordID;
    CallLinks links_;
    std::shared_ptr<Alerts> alerts_;
};
