/*
 * Collects account, number, contact, server-setting, sound and alert helpers as static functions
 * over shared services: local settings storage, the system-message store, the sound player and the
 * alert presenter. The state kept here is two process-wide records, each behind its own mutex: the
 * account's country, refreshed whenever SetAccountCountryCodeAndName stores a code, and whether a
 * long sound is playing. Several number helpers consult isAccountCHN, so their output depends on
 * the last country set. SaveSysMessageSetting handles a server reply: it copies settings into
 * storage and syncs the system-message store with the reply's list.
 */
#include "Common/PublicFunc.h"

#include "Common/CommonStaticMethod.h"
#include "Common/DB_SystemMessage.h"
#include "Common/SystemMessageNotifications.h"
#include "Common/DB_TeskList.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/Utf8Text.h"
#include "platform/device/SoundPlayer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Random.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace {

// The account's country, written on the main thread and read from any thread.
struct AccountCountry {
    std::mutex mutex;
    // Counts as China until a country is set; resetAccountCountry returns to these values.
    bool isChina = true;
    std::string code = PublicFunc::kDefaultCountryCode;
    std::string name = PublicFunc::kDefaultCountryName;
};

// Created on first use, so callers that run before any country is set read the defaults.
AccountCountry& accountCountry() {
    static AccountCountry country;
    return country;
}

// Whether a long sound was started and not stopped since.
struct LongSoundState {
    std::mutex mutex;
    bool playing = false;
};

LongSoundState& longSound() {
    static LongSoundState state;
    return state;
}

constexpr char kInvitationText[] =
    "给你推荐一款软件——Tuvo，打长途低至8分钱，备份手机通讯录随时随地一键获取，丢手机也不丢“人”，"
    "你也下载试试吧 ";

// substr clamps to the text, so a prefix longer than the text never matches.
bool publicFuncStartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Scans left to right and does not rescan inserted text: replacing "+" with "00" in "+1+2" gives
// "001002".
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t position = 0;
    for (;;) {
        const std::size_t found = text.find(from, position);
        if (found == std::string_view::npos) break;
        out.append(text.substr(position, found - position));
        out.append(to);
        position = found + from.size();
    }
    out.append(text.substr(position));
    return out;
}

// Counts code points, not bytes, so a three-byte CJK character counts once.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        Utf8Text::nextCodePoint(text, position);
        ++count;
    }
    return count;
}

bool isTrailingSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' ||
           c == 0x85 || c == 0xA0 || c == 0x2028 || c == 0x2029 || c == 0x3000 ||
           (c >= 0x2000 && c <= 0x200A);
}

// Removes white space and line breaks from the end of the text.
std::string trimTrailing(std::string_view text) {
    // keep marks the byte just past the last code point that is not white space; a sequence that
    // does not decode counts as content, so "ab \n" gives "ab".
    std::size_t keep = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const auto codePoint = Utf8Text::nextCodePoint(text, position);
        if (!codePoint || !isTrailingSpace(*codePoint)) keep = position;
    }
    return std::string(text.substr(0, keep));
}

// Server message ids compare as numbers when both are whole numbers ("007" is 7, as the
// integer column stores it), else as texts.
bool sameServerId(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // Both ids must be whole numbers, so "007" equals "7"; a value too large for long long makes
    // stoll throw, and the ids then count as different unless their texts are equal.
    if (!CommonFunc::IsNSStringPureInt(a) || !CommonFunc::IsNSStringPureInt(b)) return false;
    try {
        return std::stoll(a) == std::stoll(b);
    } catch (...) {
        return false;
    }
}

void storeRandomElement(const platform::Value::Array& list, const char* key) {
    // An empty list leaves the stored setting as it was, and a single element is stored without
    // drawing a random number.
    if (list.empty()) return;
    std::size_t index = 0;
    if (list.size() > 1) index = platform::Random::shared().next32() % list.size();
    CommonFunc::SetLocalDataValue(list[index], key);
}

struct ListedMessage {
    std::string content;
    std::string title;
    std::string id;
};

// The messages of a reply the store can hold: each server id once (as first listed), and of
// more than the store keeps the last ones, which are those it would keep taking the list in
// order. Inserting more would push out messages this very reply lists, which the next reply
// would insert again as new, unread ones.
std::vector<ListedMessage> newestStorable(std::vector<ListedMessage> listed) {
    // Each entry is compared with every entry already kept, so "07" listed after "7" is dropped.
    std::vector<ListedMessage> distinct;
    for (auto& entry : listed) {
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const ListedMessage& earlier) {
            return sameServerId(earlier.id, entry.id);
        });
        if (!seen) distinct.push_back(std::move(entry));
    }
    const std::size_t keep = DB_SystemMessage::kMaxMessages;
    // With a limit of 3 and distinct ids a, b, c, d, e, the ids c, d and e are kept.
    if (distinct.size() > keep) distinct.erase(distinct.begin(), distinct.end() - keep);
    return distinct;
}

void saveSystemMessages(const platform::Value::Array& entries) {
    std::vector<ListedMessage> listed;
    for (const platform::Value& item : entries) {
        // Trailing white space is trimmed before matching and storing, so "12 \n" and "12" are the
        // same id.
        listed.push_back(ListedMessage{trimTrailing(item["content"].asText()),
                               trimTrailing(item["title"].asText()),
                               trimTrailing(item["id"].asText())});
    }
    // An empty list leaves the store untouched, including messages that a non-empty list would
    // have deleted.
    if (listed.empty()) return;
    listed = newestStorable(std::move(listed));

    DB_SystemMessage& store = DB_SystemMessage::instance();
    // System messages the reply no longer lists (or lists past the newest) go; the others stay
    // as they are.
    if (auto stored = store.getAllSystemMessageData()) {
        for (const SystemMessageRecord& message : *stored) {
            const bool stillListed =
                std::any_of(listed.begin(), listed.end(), [&](const ListedMessage& entry) {
                    return sameServerId(entry.id, message.msg_msgId);
                });
            // Deletes by the row key msg_id, while matching uses the server id msg_msgId.
            if (!stillListed) store.deleteData(message.msg_id);
        }
    }
    const std::string receivedAt = localTimeStampNow();
    bool added = false;
    for (const ListedMessage& entry : listed) {
        // Ids already stored are skipped, so their existing rows are left as they are.
        if (store.queryMsgId(entry.id)) continue;
        // insertData is evaluated first, so every new entry is inserted even after an earlier
        // insert succeeded, and added is true if any insert reports success.
        added = store.insertData(entry.content, receivedAt, entry.title, entry.id, "1") || added;
    }
    // A message centre already open (say, opened by the notification of this very message)
    // shows what came in.
    if (added) {
        // Posted through the main run loop, whatever thread saved the messages.
        platform::RunLoop::main().post(
            [] { platform::NotificationCenter::defaultCenter().post(system_message::kMessagesAddedNotification); });
    }
}

// A text box with its buttons, left to right, shown through the shared presenter.
platform::AlertId showMessageBox(int tag, std::string_view title, std::string_view content,
                                 std::vector<std::string> buttonTitles,
                                 std::weak_ptr<platform::AlertDelegate> delegate) {
    platform::AlertRequest request;
    request.tag = tag;
    request.title = title;
    request.message = content;
    request.buttonTitles = std::move(buttonTitles);
    request.delegate = std::move(delegate);
    return platform::AlertPresenter::shared()->show(std::move(request));
}

}  // namespace

// --- Account ------------------------------------------------------------------------------

std::string PublicFunc::GetUserID() {
    // A missing setting reads as "".
    return CommonFunc::GetLocalDataString(setting_key::zqid).value_or(std::string());
}

std::string PublicFunc::GetUserPwd() {
    return CommonFunc::GetLocalDataString(setting_key::zqpsw).value_or(std::string());
}

std::string PublicFunc::GetUserPath() {
    const auto folder = CommonStaticMethod::beSureHaveUserFile();
    return folder ? folder->string() : std::string();
}

void PublicFunc::SetAccountCountryCodeAndName(const std::optional<std::string>& code,
                                              const std::optional<std::string>& name) {
    CommonFunc::SetLocalDataString(code, setting_key::countrycode);
    CommonFunc::SetLocalDataString(name, setting_key::countryname);
    AccountCountry& country = accountCountry();
    std::lock_guard<std::mutex> guard(country.mutex);
    // Code and name are read back from storage, so the cache holds what storage kept; isChina
    // follows the argument: absent, empty or equal to kDefaultCountryCode.
    country.code = CommonFunc::GetLocalDataString(setting_key::countrycode).value_or("");
    country.name = CommonFunc::GetLocalDataString(setting_key::countryname).value_or("");
    country.isChina = !code || code->empty() || *code == kDefaultCountryCode;
}

std::string PublicFunc::GetAccountCountryCode() {
    AccountCountry& country = accountCountry();
    std::lock_guard<std::mutex> guard(country.mutex);
    return country.code;
}

std::string PublicFunc::GetAccountCountryName() {
    AccountCountry& country = accountCountry();
    std::lock_guard<std::mutex> guard(country.mutex);
    return country.name;
}

bool PublicFunc::isAccountCHN() {
    AccountCountry& country = accountCountry();
    std::lock_guard<std::mutex> guard(country.mutex);
    return country.isChina;
}

void PublicFunc::resetAccountCountry() {
    AccountCountry& country = accountCountry();
    std::lock_guard<std::mutex> guard(country.mutex);
    country.isChina = true;
    country.code = kDefaultCountryCode;
    country.name = kDefaultCountryName;
}

// --- Numbers ------------------------------------------------------------------------------

std::string PublicFunc::DealWithPhoneNumber(std::string_view number) {
    std::string result;
    result.reserve(number.size());
    // Spaces, hyphens and parentheses are dropped for every account; only China accounts get the
    // steps below.
    for (char c : number) {
        if (c != ' ' && c != '-' && c != '(' && c != ')') result.push_back(c);
    }
    if (!isAccountCHN()) return result;
    // Every "+86" is removed wherever it is, then each prefix at most once in this order: "0086
    // 17951 138-0013-8000" becomes "00861795113800138000", then "1795113800138000", then
    // "13800138000".
    result = replaceAll(result, "+86", "");
    for (std::string_view prefix : {"0086", "12593", "17951", "17911"}) {
        if (publicFuncStartsWith(result, prefix)) result.erase(0, prefix.size());
    }
    return result;
}

bool PublicFunc::IsMobileNumber(std::string_view number) {
    const std::string normalised = DealWithPhoneNumber(number);
    // Works on the normalised form, so "+86 138 0013 8000" is a mobile number for China accounts,
    // while for other accounts the "+86" remains and the check fails.
    return characterCount(normalised) == 11 && publicFuncStartsWith(normalised, "1");
}

bool PublicFunc::IsInternationalNumber(std::string_view number) {
    // All-digit text needs "00" but not "0086"; any other text needs a leading "+" but not "+86":
    // "00852..." passes, while "+8613800138000" and "1234" fail.
    if (characterCount(number) <= 4) return false;
    if (CommonFunc::IsNSStringPureInt(number)) {
        return publicFuncStartsWith(number, "00") && !publicFuncStartsWith(number, "0086");
    }
    return publicFuncStartsWith(number, "+") && !publicFuncStartsWith(number, "+86");
}

std::string PublicFunc::dealWithInternationalPhoneNumber(std::string_view number) {
    // Every "+" becomes "00"; for non-China accounts without a leading "00", the stored country
    // code, with its "+" turned into "00", is prefixed unless the number already starts with it,
    // and with no stored code the prefix is "" and the converted number is returned.
    std::string result = replaceAll(number, "+", "00");
    if (isAccountCHN() || publicFuncStartsWith(result, "00")) return result;
    const std::string countryPrefix = replaceAll(
        CommonFunc::GetLocalDataString(setting_key::countrycode).value_or(""), "+", "00");
    if (publicFuncStartsWith(result, countryPrefix)) return result;
    // Prefixes the number as passed in, not the converted form.
    return countryPrefix + std::string(number);
}

// --- Address book -------------------------------------------------------------------------

std::optional<std::string> PublicFunc::getNameByContact(const AddressBookPerson* person) {
    if (!person) return std::nullopt;
    auto present = [](const std::optional<std::string>& part) {
        return part && !part->empty();
    };
    auto pick = [&](const std::optional<std::string>& main,
                    const std::optional<std::string>& phonetic) -> std::optional<std::string> {
        // Empty text counts as missing, so an empty first name falls back to its phonetic form.
        if (present(main)) return main;
        if (present(phonetic)) return phonetic;
        return std::nullopt;
    };
    const auto given = pick(person->firstName, person->firstNamePhonetic);
    const auto family = pick(person->lastName, person->lastNamePhonetic);
    if (given && family) {
        // If either part contains Chinese, the result is family name then given name with no
        // space; otherwise "Smith" and "John" give "Smith John".
        const bool chinese =
            CommonFunc::IsContainChinese(*family) || CommonFunc::IsContainChinese(*given);
        return chinese ? *family + *given : *family + " " + *given;
    }
    if (family) return family;
    if (given) return given;
    // Gives "" rather than nullopt when there is no name and no organization; nullopt comes only
    // from a null person.
    return person->organization.value_or(std::string());
}

std::string PublicFunc::nameOfPerson(const platform::Person& person) {
    const AddressBookPerson parts = AddressBookPerson::of(person);
    return getNameByContact(&parts).value_or(std::string());
}

std::vector<std::pair<std::string, std::string>> PublicFunc::getContactPhoneNumberList(
    const std::vector<AddressBookPhoneEntry>* phones, bool onlyTeskNumber) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!phones) return pairs;
    for (const AddressBookPhoneEntry& entry : *phones) {
        // Entries without a number are skipped, and the filter checks the normalised number, which
        // is also the one returned.
        if (!entry.number) continue;
        std::string number = DealWithPhoneNumber(*entry.number);
        if (onlyTeskNumber && !DB_TeskList::instance().isTeskUser(number)) continue;
        pairs.emplace_back(entry.localizedLabel, std::move(number));
    }
    return pairs;
}

// --- Server-supplied settings -------------------------------------------------------------

void PublicFunc::SetOptimalDirctCallVoip(const platform::Value::Array& servers) {
    storeRandomElement(servers, setting_key::voip);
}

void PublicFunc::SetOptimalDirctCallPort(const platform::Value::Array& ports) {
    storeRandomElement(ports, setting_key::voipPort);
}

void PublicFunc::SaveSysMessageSetting(const platform::Value& reply) {
    const platform::Value& payInfo = reply["pay_info"];
    // pay_info is stored only when it is non-empty text.
    if (payInfo.text() && !payInfo.text()->empty()) {
        CommonFunc::SetLocalDataValue(payInfo, setting_key::pay_info);
    }
    if (reply.contains("favourable_info")) {
        const platform::Value& favourable = reply["favourable_info"];
        // The read flag is cleared whenever the reply's value differs from the stored one, even
        // when the new value is empty and so is not stored below.
        if (favourable != CommonFunc::GetLocalDataValue(setting_key::favourable_info)) {
            CommonFunc::SetLocalDataBoolen(false, setting_key::favourable_info_read);
        }
        if (!favourable.asText().empty()) {
            CommonFunc::SetLocalDataValue(favourable, setting_key::favourable_info);
        }
    }
    static constexpr std::pair<const char*, const char*> kCopied[] = {
        {"service_phone", setting_key::customserver_phone},
        {"service_qq", setting_key::customserver_qq},
        {"wapsite", setting_key::DATA_STORE_CUSTOMSERVER_WEB},
        {"website", setting_key::DATA_STORE_CUSTOMSERVER_PCWEB},
    };
    for (const auto& [replyKey, settingKey] : kCopied) {
        // Copied whenever the key is present, empty or not; absent keys keep their stored values.
        if (reply.contains(replyKey)) CommonFunc::SetLocalDataValue(reply[replyKey], settingKey);
    }
    // Only an array under syslist reaches the message store.
    if (const platform::Value::Array* entries = reply["syslist"].array()) {
        saveSystemMessages(*entries);
    }
}

std::string PublicFunc::getInvitedMessage() {
    const std::string stored =
        CommonFunc::GetLocalDataString(setting_key::sms_info).value_or(std::string());
    // A stored sms_info text takes precedence over the built-in invitation text.
    if (!stored.empty()) return stored;
    std::string text = std::string(kInvitationText) + kMobileDownloadPage;
    const std::string userId = GetUserID();
    // With no user id, the link gets no "/a" suffix.
    if (!userId.empty()) text += "/a" + userId;
    return text;
}

void PublicFunc::setNumAward(int count) {
    CommonFunc::SetLocalDataValue(platform::Value(count), setting_key::awar_count);
}

int PublicFunc::getNumAward() {
    // Gives 0 when nothing is stored.
    return static_cast<int>(CommonFunc::GetLocalDataValue(setting_key::awar_count).asInt(0));
}

// --- Sound and audio route ----------------------------------------------------------------

void PublicFunc::LoudSpeaker(bool on) {
    platform::SoundPlayer::shared()->setLoudSpeaker(on);
}

void PublicFunc::PlayBigResourceSound(std::string_view name, std::string_view extension,
                                      int repeatTimes, bool playOnLoudSpeaker, float volume) {
    LongSoundState& state = longSound();
    std::lock_guard<std::mutex> guard(state.mutex);
    auto player = platform::SoundPlayer::shared();
    // Any long sound still playing is stopped first, so at most one long sound plays; an empty
    // name only stops.
    if (state.playing) {
        player->stopLong();
        state.playing = false;
    }
    if (name.empty()) return;
    player->setLoudSpeaker(playOnLoudSpeaker);
    const auto file =
        platform::Bundle::main().pathForResource(std::string(name), std::string(extension));
    // When the resource is missing, the earlier sound stays stopped and playing stays false; the
    // volume is clamped to 0 to 1.
    if (!file) return;
    player->playLong(*file, repeatTimes, std::clamp(volume, 0.0f, 1.0f));
    state.playing = true;
}

void PublicFunc::PlayShortResourceSound(std::string_view name, std::string_view extension) {
    const auto file =
        platform::Bundle::main().pathForResource(std::string(name), std::string(extension));
    if (file) platform::SoundPlayer::shared()->playShort(*file);
}

// --- Alert boxes --------------------------------------------------------------------------

platform::AlertId PublicFunc::ShowMessageBox(int tag, std::string_view title,
                                             std::string_view content,
                                             std::string_view cancelButton,
                                             std::weak_ptr<platform::AlertDelegate> delegate) {
    return showMessageBox(tag, title, content, {std::string(cancelButton)}, std::move(delegate));
}

platform::AlertId PublicFunc::ShowMessageBox(int tag, std::string_view title,
                                             std::string_view content,
                                             std::string_view cancelButton,
                                             std::string_view confirmButton,
                                             std::weak_ptr<platform::AlertDelegate> delegate) {
    return showMessageBox(tag, title, content,
                          {std::string(cancelButton), std::string(confirmButton)},
                          std::move(delegate));
}

platform::AlertId PublicFunc::ShowProcessBox(int tag, std::string_view title,
                                             std::weak_ptr<platform::AlertDelegate> delegate) {
    // Uses a fixed frame, centre and activity-indicator rectangle and sets no button titles.
    platform::AlertRequest request;
    request.tag = tag;
    request.title = title;
    request.frame = platform::AlertRect{0, 0, 279, 150};
    request.center = platform::AlertPoint{160, 220};
    request.activityIndicator = platform::AlertRect{120, 50, 40, 40};
    request.delegate = std::move(delegate);
    return platform::AlertPresenter::shared()->show(std::move(request));
}

// --- Other --------------------------------------------------------------------------------

std::string PublicFunc::getSIMOperators(std::string_view mobileCountryCode,
                                        std::string_view mobileNetworkCode) {
    // Joins the two codes; any pair not listed gives "".
    const std::string code = std::string(mobileCountryCode) + std::string(mobileNetworkCode);
    if (code == "46000" || code == "46002") return "cmcc";
    if (code == "46001") return "cu";
    if (code == "46003") return "ct";
    return {};
}

bool PublicFunc::listIsSameWithOther(const platform::Value::Array& a,
                                     const platform::Value::Array& b) {
    // Checks the sizes and that each element of a occurs somewhere in b; counts are not compared,
    // so [x, x, y] and [x, y, y] count as the same.
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const platform::Value& element) {
        return std::find(b.begin(), b.end(), element) != b.end();
    });
}
