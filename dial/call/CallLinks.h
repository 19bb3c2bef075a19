#pragma once
// What the call screens ask of the rest of the application, handed to the call entry when the
// application makes it and passed down to every screen of a call. A link left null does
// nothing (no contacts list: the in-call contacts overlay shows an empty screen; no area-code
// overlay: the call-setting prompt's "call_setting" button opens nothing).
class AccountSwitching;
class CallReporting;
class CityCodeOverlays;
class ContactScreens;
class DialNumberReset;
class TabSwitching;

struct CallLinks {
    TabSwitching* tabs = nullptr;
    AccountSwitching* accounts = nullptr;
    DialNumberReset* dialNumber = nullptr;
    CallReporting* reporting = nullptr;
    ContactScreens* contacts = nullptr;
    CityCodeOverlays* cityCodes = nullptr;
};
