/*
 * Turns a numbered request type and the caller's info dictionary into a GET request. RowBuilder
 * reads info values as text and RC4-encodes the ones that go out as cipher text. build picks the
 * address, the path and an ordered parameter list for each type, and url() joins them with percent
 * escaping. Most signs are MD5 over one or more field values followed by the public key, so a sign
 * changes with every value it covers. build gives nothing for an unknown type or a value the
 * cipher rejected, and reports which of the two through the optional Failure out-parameter.
 */
#include "LogicLayer/source/ServerGetRequest.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/UrlTextEscaping.h"
#include "LogicLayer/source/vaso_md5.h"
#include "LogicLayer/source/vaso_rc4.h"
#include "platform/foundation/Random.h"

#include <cstdint>
#include <limits>

namespace {

// Digest through the shared vaso_md5 instance; build uses it both for signs and for hashing
// passwords.
std::string md5(const std::string& text) { return vaso_md5::shareUtility().md5(text); }

// A fresh non-negative 31-bit serial number from the process's one random engine.
std::string serialNumber() {
    // Written as plain decimal text, which is the form that later enters both the sn parameter and
    // the sign of a row.
    return std::to_string(platform::Random::shared().uniform(0, std::numeric_limits<std::int32_t>::max()));
}

// Builds one row of the table; remembers the first value that could not be formed.
class RowBuilder {
public:
    // Holds references only, so info and settings must outlive the builder; build keeps it local
    // to one call.
    RowBuilder(const platform::Value& info, const ServerRequestSettings& settings)
        : info_(info), settings_(settings) {}

    // Every in(...) read in build reaches the info dictionary through here, converted by asText.
    std::string info(const char* key) const { return info_[key].asText(); }
    // On a failed encode the field is filled with an empty string and the flag is set. build then
    // discards the whole request rather than sending it.
    std::string rc4(const std::string& text) {
        auto cipher = vaso_rc4::encrypt_rc4(text, settings_.publicKey);
        if (!cipher) unencodable_ = true;
        return cipher.value_or("");
    }
    bool unencodable() const { return unencodable_; }

private:
    const platform::Value& info_;
    const ServerRequestSettings& settings_;
    // Sticky: the first failing rc4 sets it and nothing clears it, so a later successful encode
    // does not undo an earlier failure.
    bool unencodable_ = false;
};

} // namespace

// Appends path to address with no separator of its own. The first parameter follows '?' and every
// later one '&', in list order; with no parameters the result is just address + path.
std::string ServerGetRequest::url() const {
    std::string url = address + path;
    char separator = '?';
    for (const auto& parameter : parameters) {
        url += separator;
        url += parameter.name;
        url += '=';
        // Only parameters flagged preEscaped go through percentEscapeUnlessEscaped; in build that
        // flag is set on the suggestions field of type 21 alone.
        url += parameter.preEscaped ? url_text::percentEscapeUnlessEscaped(parameter.value)
                                    : url_text::percentEscape(parameter.value);
        separator = '&';
    }
    return url;
}

// Whenever failure is non-null it is always written: UnknownType for a type without a case,
// UnencodableValue when any RC4 field failed, and None on success.
std::optional<ServerGetRequest> ServerGetRequest::build(int type, const platform::Value& info,
                                                        const ServerRequestSettings& settings,
                                                        Failure* failure) {
    const ServerRequestSettings& s = settings;
    const std::string& K = s.publicKey;
    const std::string& B = s.brandId;
    const std::string& V = s.version;
    const std::string& PV = s.phoneType;
    const std::string& INV = s.invite;
    RowBuilder row(info, settings);
    auto in = [&](const char* key) { return row.info(key); };

    ServerGetRequest request;
    request.type = type;
    // Default address of every row; GetNumber and AppStoreLookup replace it with their own
    // servers.
    request.address = s.serverAddress;
    using P = std::vector<ServerQueryParameter>;

    switch (type) {
    case NetPhoneServerTypeRegister: {
        // Read once, so the same text feeds both the phone parameter and its sign: with phone
        // "138" and K "k" the sign is md5("138k").
        const std::string phone = in("kRegPhone");
        request.path = "/mobile/register";
        request.parameters = P{{"phone", phone}, {"invite", INV}, {"v", V}, {"pv", PV},
                               {"sign", md5(phone + K)}, {"brandid", B},
                               {"device_id", in("kRegMacAddress")},
                               {"invitedflag", in("kRegInvitedFlag")},
                               {"invitedway", in("kRegInvitedWay")}};
        break;
    }
    case NetPhoneServerTypeEmailRegister: {
        const std::string email = in("kEmailRegEmail");
        request.path = "/mobile/emailreg";
        // This password is RC4 cipher text, not a digest, so a password the cipher rejects makes
        // build fail with UnencodableValue.
        request.carriesSecrets = true;
        request.parameters = P{{"account", email}, {"password", row.rc4(in("kEmailRegPwd"))},
                               {"invite", INV}, {"v", V}, {"pv", PV},
                               {"sign", md5(email + K)}, {"brandid", B},
                               {"device_id", in("kEmailRegMacAddress")},
                               {"invitedflag", in("kEmailRegInvitedFlag")},
                               {"invitedway", in("kEmailRegInvitedWay")}};
        break;
    }
    case NetPhoneServerTypeGetNumber: {
        const std::string oldPhone = in("kSimRegOldPhone");
        // Sent to the number service and signed with that service's own key instead of the public
        // key.
        request.address = s.numberServiceAddress;
        request.path = "/getnum";
        request.parameters = P{{"oldphone", oldPhone}, {"invite", INV}, {"brandid", B},
                               {"phone_type", in("kSimRegPhoneType")},
                               {"net_type", in("kSimRegNetType")},
                               {"mobile_type", in("kSimRegMobileType")},
                               {"imsi", in("kSimRegIMSI")},
                               {"sign", md5(oldPhone + s.numberServiceKey)}};
        break;
    }
    case NetPhoneServerTypeAutoRegister: {
        const std::string sid = in("kSimRegSid");
        request.path = "/auto/reg";
        // shortTimeout is set for this type and TrackMac only.
        request.shortTimeout = true;
        request.parameters = P{{"sid", sid}, {"invite", INV}, {"pv", PV}, {"v", V}, {"brandid", B},
                               {"phone_type", in("kSimRegPhoneType")},
                               {"net_type", in("kSimRegNetType")},
                               {"mobile_type", in("kSimRegMobileType")},
                               {"imsi", in("kSimRegIMSI")}, {"time", in("kSimRegTime")},
                               {"phonenumber", in("kSimRegPhoneNum")}, {"sign", md5(sid + K)},
                               {"device_id", in("kSimRegMacAddress")}};
        break;
    }
    case NetPhoneServerTypeLogin: {
        const std::string account = in("kLoginAccount");
        request.path = "/mobile/login";
        request.carriesSecrets = true;
        // Login passwords travel as MD5 digests, while EmailRegister and ChangePassword send RC4
        // cipher text.
        request.parameters = P{{"account", account}, {"pwd", md5(in("kLoginPwd"))}, {"v", V},
                               {"pv", PV}, {"sign", md5(account + K)}, {"brandid", B},
                               {"netmode", s.netMode}, {"ptype", s.deviceType}};
        break;
    }
    case NetPhoneServerTypeEmailLogin: {
        const std::string email = in("kEmailLoginEmail");
        request.path = "/mobile/emaillogin";
        request.carriesSecrets = true;
        request.parameters = P{{"account", email}, {"password", md5(in("kEmailLoginPwd"))},
                               {"v", V}, {"pv", PV}, {"sign", md5(email + K)}, {"brandid", B}};
        break;
    }
    case NetPhoneServerTypeCallBack:
    case NetPhoneServerTypeChangePhone:
    case NetPhoneServerTypeBindNewPhone: {
        // The three types share one parameter layout and differ only in path, info keys and the
        // name of the third parameter; the final branch of the selector serves BindNewPhone, the
        // only remaining type that reaches it.
        struct Keys { const char* path; const char* account; const char* pwd; const char* extraName; const char* extra; };
        static const Keys callBack{"/mobile/call", "kCallAccount", "kCallPwd", "called_number", "kCallPhone"};
        static const Keys changePhone{"/mobile/change_phone", "kChangePhoneAccount", "kChangePhonePwd", "new_phone", "kChangePhoneNewPhone"};
        static const Keys bindPhone{"/mobile/bind_new_phone", "kBindNewPhoneAccount", "kBindNewPhonePwd", "code", "kBindNewPhoneCode"};
        const Keys& keys = type == NetPhoneServerTypeCallBack      ? callBack
                           : type == NetPhoneServerTypeChangePhone ? changePhone
                                                                   : bindPhone;
        const std::string account = in(keys.account);
        request.path = keys.path;
        request.carriesSecrets = true;
        request.parameters = P{{"zqid", account}, {"pwd", md5(in(keys.pwd))},
                               {keys.extraName, in(keys.extra)}, {"sign", md5(account + K)},
                               {"pv", PV}, {"v", V}, {"brandid", B}};
        break;
    }
    case NetPhoneServerTypeSearchBalance: {
        const std::string account = in("kSearchBalanceAccount");
        request.path = "/mobile/search_balance";
        request.carriesSecrets = true;
        request.parameters = P{{"zqid", account}, {"pwd", md5(in("kSearchBalancePwd"))},
                               {"sign", md5(account + K)}, {"pv", PV}, {"v", V}, {"brandid", B}};
        break;
    }
    case NetPhoneServerTypeFindPassword: {
        const std::string phone = in("kFindPwdAccount");
        request.path = "/mobile/find_password";
        request.parameters = P{{"phone", phone}, {"sign", md5(phone + K)}, {"brandid", B}};
        break;
    }
    case NetPhoneServerTypeEmailFindPassword: {
        const std::string email = in("kEmailFindPwdEmail");
        request.path = "/mobile/email_find_password";
        request.parameters = P{{"account", email}, {"sign", md5(email + K)}, {"brandid", B}};
        break;
    }
    case NetPhoneServerTypeChangePassword: {
        const std::string uid = in("kModifyPwdAccount");
        request.path = "/mobile/change_password";
        request.carriesSecrets = true;
        request.parameters = P{{"brandid", B}, {"uid", uid},
                               {"oldpwd", row.rc4(in("kModifyPwdOldPwd"))},
                               {"newpwd", row.rc4(in("kModifyPwdNewPwd"))}, {"v", V}, {"pv", PV},
                               {"sign", md5(uid + K)}};
        break;
    }
    case NetPhoneServerTypeOpenService: {
        const std::string uid = in("kDisplayPhoneAccount");
        // The hashed password, not the raw one, enters the sign: md5(uid + md5(pwd) + operate +
        // K).
        const std::string pwd = md5(in("kDisplayPhonePwd"));
        const std::string operate = in("kDisplayPhoneOperate");
        request.path = "/mobile/openService";
        request.carriesSecrets = true;
        request.parameters = P{{"uid", uid}, {"pwd", pwd}, {"operate", operate},
                               {"sign", md5(uid + pwd + operate + K)}, {"brandid", B}};
        break;
    }
    case NetPhoneServerTypeShowNumber: {
        const std::string uid = in("kShowPhoneAccount");
        const std::string pwd = md5(in("kShowPhonePwd"));
        const std::string operate = in("kShowPhoneOperate");
        // Drawn once and reused for both the sn parameter and the sign, so the two always carry
        // the same number.
        const std::string sn = serialNumber();
        request.path = "/mobile/shownumber";
        request.carriesSecrets = true;
        request.parameters = P{{"uid", uid}, {"pwd", pwd}, {"operate", operate},
                               {"sign", md5(uid + pwd + sn + operate + K)}, {"brandid", B},
                               {"sn", sn}};
        break;
    }
    case NetPhoneServerTypeCharge: {
        const std::string userId = in("kRechargeZqid");
        request.path = "/charge";
        request.carriesSecrets = true;
        request.parameters = P{{"src", in("kRechargeSrc")}, {"zqid", userId},
                               {"paytype", in("kRechargePaytype")},
                               {"goodstype", in("kRechargeGoodtype")},
                               {"money", in("kRechargeMoney")}, {"cardno", in("kRechargeCardno")},
                               {"cardpwd", in("kRechargeCardPwd")}, {"pv", PV}, {"v", V},
                               {"sign", md5(userId + K)}, {"buynum", in("kRechargeBuynum")},
                               {"brandid", B}, {"moneygroup", in("KRechargeGoodGroup")}};
        break;
    }
    case NetPhoneServerTypeSysMsg:
        request.path = "/sysmsg/";
        // Unsigned row: no sign parameter, and partner is a fixed value.
        request.parameters = P{{"pv", PV}, {"v", V}, {"partner", "zq"},
                               {"zqid", in("kGetSysMessageAccount")}, {"brandid", B},
                               {"netmode", s.netMode}, {"ptype", s.deviceType}};
        break;
    case NetPhoneServerTypeAppStoreLookup:
        request.address = s.appStoreLookupAddress;
        request.path = "lookup";
        // Only the app id is sent, without a sign, to the lookup address from settings.
        request.parameters = P{{"id", s.appStoreId}};
        break;
    case NetPhoneServerTypeTrackMac: {
        // The MAC is encrypted first, and the cipher text, not the raw MAC, goes into both the mac
        // parameter and md5(B + mac + K).
        const std::string mac = row.rc4(in("kMacAddress"));
        request.path = "/mobile/trackmac";
        request.shortTimeout = true;
        request.carriesSecrets = true;
        request.parameters = P{{"brandid", B}, {"mac", mac}, {"notify_time", in("kNotifyTime")},
                               {"sign", md5(B + mac + K)}, {"pv", PV}, {"v", V}};
        break;
    }
    case NetPhoneServerTypeRecordInstall: {
        // The MAC comes from CommonFunc, not from info; when none is available, device_id and the
        // sign both use an empty string.
        const std::string mac = CommonFunc::getMacAddress().value_or("");
        request.path = "/mobile/recordinstall";
        request.parameters = P{{"brandid", B}, {"channel_id", INV}, {"device_id", mac},
                               {"pv", PV}, {"v", V}, {"sign", md5(B + mac + K)}};
        break;
    }
    case NetPhoneServerTypeSubmitSuggestion: {
        const std::string uid = in("KSuggestionAccount");
        request.path = "/mobile/submit_suggestion";
        request.carriesSecrets = true;
        // The password is sent as given in info, without hashing; the suggestion text is the one
        // preEscaped parameter.
        request.parameters = P{{"uid", uid}, {"pwd", in("kSuggestionPassword")}, {"v", V},
                               {"pv", PV}, {"sign", md5(uid + K)}, {"brandid", B},
                               {"suggestions", in("KSuggestionsContentStr"), true}};
        break;
    }
    case NetPhoneServerTypeServiceConfig: {
        const std::string uid = in("kServiceConfigAccount");
        request.path = "/mobile/serviceconfig";
        request.carriesSecrets = true;
        // The sign covers brand id, uid and key, but not the password.
        request.parameters = P{{"v", V}, {"pv", PV}, {"sign", md5(B + uid + K)}, {"uid", uid},
                               {"pwd", md5(in("kServiceConfigPwd"))}, {"brandid", B}};
        break;
    }
    case NetPhoneServerTypeDefaultConfig: {
        const std::string password = in("KServiceDefaultConfigPwd");
        const std::string sn = serialNumber();
        request.path = "/mobile/defaultconfig";
        request.carriesSecrets = true;
        // An empty password stays empty instead of becoming the digest of empty text, and the sign
        // covers brand id, sn and key, not the uid.
        request.parameters = P{{"v", V}, {"pv", PV}, {"sign", md5(B + sn + K)},
                               {"uid", in("KServiceDefaultConfigAccount")},
                               {"pwd", password.empty() ? password : md5(password)},
                               {"brandid", B}, {"sn", sn}};
        break;
    }
    case NetPhoneServerTypePushFeedback: {
        const std::string uid = in("kPushFeedbackAccount");
        const std::string password = in("kPushFeedbackPWD");
        const std::string pushId = in("kPushFeedbackPushid");
        const std::string sn = serialNumber();
        request.path = "/mobile/push_feedback";
        request.carriesSecrets = true;
        // Sign is md5(B + uid + pushId + sn + K); pwd follows the same rule as DefaultConfig,
        // where an empty password stays empty.
        request.parameters = P{{"v", V}, {"pv", PV}, {"sign", md5(B + uid + pushId + sn + K)},
                               {"uid", uid}, {"pwd", password.empty() ? "" : md5(password)},
                               {"brandid", B}, {"push_id", pushId}, {"sn", sn}};
        break;
    }
    default:
        // Every type above 24, the POST-only types included, ends here, since only types 1 to 24
        // have a row.
        if (failure) *failure = Failure::UnknownType;
        return std::nullopt;
    }
    // Checked after the switch so that the whole row is built first; an RC4 failure in any of its
    // fields discards the request.
    if (row.unencodable()) {
        if (failure) *failure = Failure::UnencodableValue;
        return std::nullopt;
    }
    if (failure) *failure = Failure::None;
    return request;
}
