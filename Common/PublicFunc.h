#pragma once
// What many screens need about the logged-in account and about phone numbers: the stored
// user id and password, the per-user folder, the account's country, number normalisation,
// the display name of an address-book person, the SIP server and port choice, the settings
// that come with the system-message reply, sounds, the loudspeaker route and standard alert
// boxes. Class operations only; every one may be called from any thread.
#include "Common/AddressBookPerson.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertPresenter.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PublicFunc {
public:
    // Address of the product's mobile download page, ending the built-in invitation text.
    static constexpr char kMobileDownloadPage[] = "http://m.tuvo.cn";
    static constexpr char kDefaultCountryCode[] = "+86";
    static constexpr char kDefaultCountryName[] = "中国";

    // --- Account --------------------------------------------------------------------------
    // Setting `zqid`; empty when nobody is logged in.
    static std::string GetUserID();
    // The stored password (setting `zqpsw`, kept in the secret store); empty when none.
    static std::string GetUserPwd();
    // The per-user folder (documents/<zqid>), created when missing; empty when nobody is
    // logged in or the stored id is no plain folder name ([A-Za-z0-9_-]{1,64}).
    static std::string GetUserPath();

    // Stores `countrycode` and `countryname`, reads both back into the account values and
    // makes the account a China account when the code is nothing or "+86".
    static void SetAccountCountryCodeAndName(const std::optional<std::string>& code,
                                             const std::optional<std::string>& name);
    static std::string GetAccountCountryCode();
    static std::string GetAccountCountryName();
    static bool isAccountCHN();
    // Tests: back to the start values ("+86", "中国", China account).
    static void resetAccountCountry();

    // --- Numbers --------------------------------------------------------------------------
    // Removes blanks, "-", "(" and ")"; for a China account also every "+86", then a leading
    // "0086", "12593", "17951" and "17911" in that order. Never fails.
    static std::string DealWithPhoneNumber(std::string_view number);
    // The normalised number has exactly 11 characters and starts with "1".
    static bool IsMobileNumber(std::string_view number);
    // More than 4 characters and: digits only (IsNSStringPureInt) starting with "00" but not
    // "0086"; otherwise starting with "+" but not "+86".
    static bool IsInternationalNumber(std::string_view number);
    // "+" becomes "00"; an account outside China puts its country code (as "00...") in front
    // of a number that does not start with "00".
    static std::string dealWithInternationalPhoneNumber(std::string_view number);

    // --- Address book ---------------------------------------------------------------------
    // Family and given name (phonetic ones when missing) joined without a blank when either
    // has a Chinese character, with one blank otherwise; one part alone; else the
    // organisation; else the empty text. nullopt for no person.
    static std::optional<std::string> getNameByContact(const AddressBookPerson* person);
    // The same for an address-book record: the name every screen shows for the person.
    static std::string nameOfPerson(const platform::Person& person);
    // (localised label, normalised number) for each entry with a number, in entry order;
    // onlyTeskNumber keeps only numbers of users of the same service (none in this client).
    static std::vector<std::pair<std::string, std::string>> getContactPhoneNumberList(
        const std::vector<AddressBookPhoneEntry>* phones, bool onlyTeskNumber);

    // --- Server-supplied settings ---------------------------------------------------------
    // Stores one element of the list under `voip` / `voipPort`: the only one, or one chosen
    // with the process's random engine; an empty list changes nothing.
    static void SetOptimalDirctCallVoip(const platform::Value::Array& servers);
    static void SetOptimalDirctCallPort(const platform::Value::Array& ports);
    // Stores the settings of the system-message reply and its messages ("syslist"): afterwards
    // the store holds exactly the listed system messages, those already stored keeping their
    // read state.
    static void SaveSysMessageSetting(const platform::Value& reply);
    // The invitation SMS text: setting `sms_info`, else the built-in text with the download
    // page (plus "/a<user id>" when logged in).
    static std::string getInvitedMessage();
    static void setNumAward(int count);
    static int getNumAward();

    // --- Sound and audio route ------------------------------------------------------------
    static void LoudSpeaker(bool on);
    // Stops the long sound playing now; an empty name stops it only. Otherwise routes the
    // audio (loudspeaker flag) and plays bundle resource name.extension with the loop count
    // (negative: until stopped) and volume (0.0 to 1.0). A missing resource plays nothing.
    static void PlayBigResourceSound(std::string_view name, std::string_view extension,
                                     int repeatTimes, bool playOnLoudSpeaker, float volume);
    static void PlayShortResourceSound(std::string_view name, std::string_view extension);

    // --- Alert boxes ----------------------------------------------------------------------
    static platform::AlertId ShowMessageBox(int tag, std::string_view title,
                                            std::string_view content,
                                            std::string_view cancelButton,
                                            std::weak_ptr<platform::AlertDelegate> delegate = {});
    static platform::AlertId ShowMessageBox(int tag, std::string_view title,
                                            std::string_view content,
                                            std::string_view cancelButton,
                                            std::string_view confirmButton,
                                            std::weak_ptr<platform::AlertDelegate> delegate);
    // A button-less box with a title and a spinning activity indicator; the caller dismisses
    // it with the returned id.
    static platform::AlertId ShowProcessBox(int tag, std::string_view title,
                                            std::weak_ptr<platform::AlertDelegate> delegate = {});

    // --- Other ----------------------------------------------------------------------------
    // "cmcc" for 460-00 and 460-02, "cu" for 460-01, "ct" for 460-03, else the empty text.
    static std::string getSIMOperators(std::string_view mobileCountryCode,
                                       std::string_view mobileNetworkCode);
    // Same count and every element of a found in b.
    static bool listIsSameWithOther(const platform::Value::Array& a,
                                    const platform::Value::Array& b);

    PublicFunc() = delete;
};
