/*
 * Builds and sends the configuration, goods-list, installation-report, system-message,
 * hardware-address and caller-display requests, then stores their answers as local settings. Each
 * request body is built on the calling thread: a BizJsonWriter text is wrapped by commonPost, and
 * sendOnMain then replaces the matching client member on the main loop and sets this object as its
 * delegate. Answers come back through requestNetPhoneServerFinish. It passes each one through
 * ServerAnswerLimits::check, holds the refused paths in refusedInAnswer_ for that one call only,
 * and dispatches by server type to the save methods. The alive_ pointer is cleared at destruction,
 * so posted sends and the retry timer then do nothing.
 */
#include "app/ServerConfigure.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/BizJsonWriter.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/CustomSetObject.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/vaso_md5.h"
#include "app/AppScreens.h"
#include "app/ServerAnswerLimits.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Logger.h"
#include "recharge/RechargeConfigStore.h"

#include <chrono>

using platform::Value;

namespace {

constexpr char kServerConfigureTag[] = "config";
// A config answer with this result is skipped only while a same-flag is stored for that request;
// see handleConfigAnswer.
constexpr int kResultUnchanged = 101;
// Delay of the one-shot timer in requestOutTimer; each firing may send request 29 again and
// schedule the next.
constexpr auto kRetryInterval = std::chrono::milliseconds(6000);
// Passed to host_.displayView after every stored service configuration.
constexpr int kFreeTrialBannerTag = 22223;
constexpr char kUnionPay[] = "ggdpowd";

// Setting keys for the three same-flags: each config request sends the stored flag as "flag", and
// handleConfigAnswer rewrites or clears it.
constexpr char kDefaultSameFlag[] = "kDefaultSameFlag";
constexpr char kServerConfigSameFlag[] = "kServerConfigSameFlag";
constexpr char kTemeplateConfigSameFlag[] = "kTemeplateConfigSameFlag";
// Set from the installation-report answer; once true, initActiveSetting stops sending the report.
constexpr char kIsRecordInstall[] = "IsRecordInstall";
// Set true by any cpcactive answer, accepted or not, and false when that request fails.
constexpr char kUploadMacType[] = "upload_mac_type";

void storeText(const std::string& text, const char* key) { CommonFunc::SetLocalDataString(text, key); }
// Stores the text only when it is not empty.
void storeIfAny(const Value& value, const char* key) {
    const std::string text = value.asText();
    if (!text.empty()) storeText(text, key);
}

// Every POST here carries the biz text plus bid/fid naming the service and a fixed ver "1.0"; for
// example, getDynamicConfigure sends bid "appserver", fid "service_config".
Value commonPost(const char* bid, const char* fid, const std::string& biz) {
    Value info{Value::Dictionary{}};
    customSetObject(info, "biz_str", Value(biz));
    customSetObject(info, "bid", Value(bid));
    customSetObject(info, "fid", Value(fid));
    customSetObject(info, "ver", Value("1.0"));
    return info;
}

// An empty password stays empty instead of being hashed. The service and template requests
// therefore send pwd "" without a stored password, while getDefaultConfige sends the stored
// password as it is.
std::string md5OrEmpty(const std::string& password) {
    return password.empty() ? std::string() : vaso_md5::shareUtility().md5(password);
}

// The six share texts under `path`; an absent member removes its setting, but one the bounds
// refused is no word on it: what was stored stays.
void storeShareTexts(const Value& recommend, const std::string& path, const std::vector<std::string>& refused) {
    // Maps each answer member under recommend_url to the setting key it is stored under.
    static const std::pair<const char*, const char*> texts[] = {
        {"weixin", "share_text_weixin"},     {"weixinquan", "share_text_weixin_quan"},
        {"renren", "share_text_renren"},     {"weibo", "share_text_sina_weibo"},
        {"tqq", "share_text_tencent_weibo"}, {"sms", "share_text_sms"}};
    for (const auto& [member, key] : texts) {
        if (recommend.contains(member)) {
            storeText(recommend[member].asText(), key);
        } else if (!ServerAnswerLimits::refusedAt(refused, path + "." + member)) {
            CommonFunc::SetLocalDataString(std::nullopt, key);
        }
    }
}

// A reply is storable when it is a non-empty dictionary that server_answer::accepted approves;
// handleConfigAnswer and every save method require this before writing anything.
bool storable(const Value& reply) {
    return reply.isDictionary() && reply.size() > 0 && server_answer::accepted(reply);
}

}  // namespace

// alive_ points back at this object; posted tasks and the timer hold it only through weak_ptrs.
ServerConfigure::ServerConfigure(Host host)
    : host_(std::move(host)), alive_(std::make_shared<ServerConfigure*>(this)) {}

// Cleared first, so a task already posted finds a null pointer and returns without touching the
// destroyed object.
ServerConfigure::~ServerConfigure() {
    *alive_ = nullptr;
    if (dynamicRequestTimer_) dynamicRequestTimer_->invalidate();
}

// The member pointer picks which client slot is replaced, so a new request of one kind never
// disturbs a client of another kind.
void ServerConfigure::sendOnMain(Client ServerConfigure::*member, int httpKind, int type, Value info) {
    std::weak_ptr<ServerConfigure*> alive = alive_;
    platform::RunLoop::main().post([alive, member, httpKind, type, info = std::move(info)] {
        auto self = alive.lock();
        // Both checks are needed: the weak_ptr fails once alive_ is gone, and the inner pointer is
        // null once the destructor has run.
        if (!self || !*self) return;
        ServerConfigure& configure = **self;
        Client& client = configure.*member;
        client = std::make_unique<NetPhoneServerController>();  // the old one's answer is abandoned
        // The delegate is set before the send, so the answer reaches requestNetPhoneServerFinish
        // on this object.
        client->setDelegate(&configure);
        client->requestHttpServerType(httpKind, type, info);
        platform::Logger::shared().debug(kServerConfigureTag, "request " + std::to_string(type) + " sent");
    });
}

// The one config request also sent without a logged-in user. Its biz text carries the password
// unhashed, and uid and pwd are also attached to info under their own keys when not empty.
void ServerConfigure::getDefaultConfige() {
    const std::string uid = PublicFunc::GetUserID();
    const std::string pwd = PublicFunc::GetUserPwd();
    const std::string biz = BizJsonWriter{{"brandid", CommonFunc::GetLocalDataText(setting_key::kBrandid)}, {"uid", uid}, {"pwd", pwd},
                                          {"v", CommonFunc::GetLocalDataText(setting_key::kVersion)}, {"pv", CommonFunc::GetLocalDataText(setting_key::kPhoneType)},
                                          {"flag", CommonFunc::GetLocalDataText(kDefaultSameFlag)}}
                                .text();
    Value info = commonPost("appserver", "default_config", biz);
    if (!uid.empty()) info.set("KServiceDefaultConfigAccount", uid);
    if (!pwd.empty()) info.set("KServiceDefaultConfigPwd", pwd);
    sendOnMain(&ServerConfigure::defaultConfigServer_, NetPhoneHttpTypePost, NetPhoneServerTypeDefaultConfigPost,
               std::move(info));
}

// Unlike the default request, this one hashes the password and adds the unionpay member; its flag
// comes from kServerConfigSameFlag.
void ServerConfigure::getDynamicConfigure() {
    const std::string biz = BizJsonWriter{{"brandid", CommonFunc::GetLocalDataText(setting_key::kBrandid)}, {"uid", PublicFunc::GetUserID()},
                                          {"pwd", md5OrEmpty(PublicFunc::GetUserPwd())},
                                          {"v", CommonFunc::GetLocalDataText(setting_key::kVersion)}, {"pv", CommonFunc::GetLocalDataText(setting_key::kPhoneType)},
                                          {"unionpay", kUnionPay}, {"flag", CommonFunc::GetLocalDataText(kServerConfigSameFlag)}}
                                .text();
    sendOnMain(&ServerConfigure::serviceConfigServerController_, NetPhoneHttpTypePost,
               NetPhoneServerTypeServiceConfigPost, commonPost("appserver", "service_config", biz));
}

// Same body as the service request but without unionpay, and with the template same-flag.
void ServerConfigure::getTempletConfigure() {
    const std::string biz = BizJsonWriter{{"brandid", CommonFunc::GetLocalDataText(setting_key::kBrandid)}, {"uid", PublicFunc::GetUserID()},
                                          {"pwd", md5OrEmpty(PublicFunc::GetUserPwd())},
                                          {"v", CommonFunc::GetLocalDataText(setting_key::kVersion)}, {"pv", CommonFunc::GetLocalDataText(setting_key::kPhoneType)},
                                          {"flag", CommonFunc::GetLocalDataText(kTemeplateConfigSameFlag)}}
                                .text();
    sendOnMain(&ServerConfigure::templateConfigServerController_, NetPhoneHttpTypePost,
               NetPhoneServerTypeTemplateConfigPost, commonPost("appserver", "template_config", biz));
}

// The goods request carries no password and no same-flag, so every answer is a full list; its
// bid/fid differ from the config requests.
void ServerConfigure::getRecharegeListData() {
    const std::string biz = BizJsonWriter{{"brandid", CommonFunc::GetLocalDataText(setting_key::kBrandid)},
                                          {"pv", CommonFunc::GetLocalDataText(setting_key::kPhoneType)},
                                          {"v", CommonFunc::GetLocalDataText(setting_key::kVersion)}, {"uid", PublicFunc::GetUserID()}}
                                .text();
    sendOnMain(&ServerConfigure::rechargeListConfigServer_, NetPhoneHttpTypePost, NetPhoneServerTypeGoodsConfig,
               commonPost("term_conf", "goods_cfg", biz));
}

// uid and pwdStored are read once up front, so every decision below uses the same login state.
void ServerConfigure::initActiveSetting() {
    const std::string uid = PublicFunc::GetUserID();
    const bool pwdStored = CommonFunc::GetLocalDataString(setting_key::zqpsw).has_value();
    // Sent whether or not a user is logged in.
    getDefaultConfige();
    // The service, template and goods requests need an account, so they are sent only with a user
    // id.
    if (!uid.empty()) {
        getDynamicConfigure();
        getTempletConfigure();
        getRecharegeListData();
    }
    const bool simulator = platform::DeviceInfo::shared().isSimulator();
    // The installation report goes only when no user is logged in, it has not yet been recorded,
    // and the device is not a simulator.
    if (uid.empty() && !CommonFunc::GetLocalDataBoolen(kIsRecordInstall) && !simulator) passInstallNum();
    // The backup needs a user id and a stored zqpsw value; has_value means even a stored empty
    // string counts.
    if (!uid.empty() && pwdStored) dealWithAutoBackup();
    getSysMessage();
}

void ServerConfigure::passInstallNum() {
    sendOnMain(&ServerConfigure::updataInstallNumServerController_, NetPhoneHttpTypeGet,
               NetPhoneServerTypeRecordInstall, Value{Value::Dictionary{}});
}

void ServerConfigure::uploadMacAddress() {
    const std::string biz = BizJsonWriter{{"brandid", CommonFunc::GetLocalDataText(setting_key::kBrandid)},
                                          {"pv", CommonFunc::GetLocalDataText(setting_key::kPhoneType)},
                                          {"v", CommonFunc::GetLocalDataText(setting_key::kVersion)}, {"uid", ""},
                                          {"maci", CommonFunc::getMacAddress().value_or("")}}
                                .text();
    sendOnMain(&ServerConfigure::uploadMacAddressServerController_, NetPhoneHttpTypePost, NetPhoneServerTypeCpcActive,
               commonPost("sas", "cpcactive", biz));
}

// The account is attached only when a user id exists; otherwise the request goes with an empty
// dictionary.
void ServerConfigure::getSysMessage() {
    Value info{Value::Dictionary{}};
    const std::string uid = PublicFunc::GetUserID();
    if (!uid.empty()) customSetObject(info, "kGetSysMessageAccount", Value(uid));
    sendOnMain(&ServerConfigure::getSysMessageServerController_, NetPhoneHttpTypeGet, NetPhoneServerTypeSysMsg,
               std::move(info));
}

void ServerConfigure::dealWithAutoBackup() {
    // The backup worker is a screen's controller: it is made, asked and let go on the main loop.
    platform::RunLoop::main().post([] {
        if (const auto& backup = AppScreens::shared().dealWithAutoBackup) {
            backup();
            return;
        }
        platform::Logger::shared().info(kServerConfigureTag, "automatic contact backup skipped: no contact backup in this build");
    });
}

// Any operation other than 0, 1 or 2 gives an empty string, which setDisplayPhoneServer then sends
// as the operate value.
std::string ServerConfigure::getOperateString(int operation) {
    switch (operation) {
    case 0: return "search";
    case 1: return "open";
    case 2: return "stop";
    default: return {};
    }
}

// The operation is recorded before the send so the answer handler knows what it answers; a later
// call overwrites it even if the earlier answer is still pending.
void ServerConfigure::setDisplayPhoneServer(int operation) {
    displayPhoneOperate_ = operation;
    Value info{Value::Dictionary{}};
    customSetObject(info, "kDisplayPhoneAccount", Value(PublicFunc::GetUserID()));
    customSetObject(info, "kDisplayPhonePwd", Value(PublicFunc::GetUserPwd()));
    customSetObject(info, "kDisplayPhoneOperate", Value(getOperateString(operation)));
    sendOnMain(&ServerConfigure::displayPhoneServerController_, NetPhoneHttpTypeGet, NetPhoneServerTypeOpenService,
               std::move(info));
}

void ServerConfigure::requestNetPhoneServerFinish(const Value& answer, const std::string&, int serverType) {
    // Everything below is kept in the settings archive, rewritten whole at every change.
    auto checked = ServerAnswerLimits::check(answer, "answer " + std::to_string(serverType));
    const Value reply = std::move(checked.reply);
    // refusedInAnswer_ is valid only for this call and is cleared at its end; refused and listCut
    // have meaning only while an answer is being stored.
    refusedInAnswer_ = std::move(checked.refused);
    // A missing result becomes -9999, which matches none of the result values tested below.
    const std::int64_t result = server_answer::resultOf(reply).value_or(-9999);
    platform::Logger::shared().debug(kServerConfigureTag, "answer " + std::to_string(serverType) + " result " + std::to_string(result));
    switch (serverType) {
    case NetPhoneServerTypeDefaultConfigPost:
        // Each config type goes through handleConfigAnswer with its own flag key and save method.
        handleConfigAnswer(reply, kDefaultSameFlag, &ServerConfigure::saveServiceDefaultConfig);
        break;
    case NetPhoneServerTypeServiceConfigPost:
        handleConfigAnswer(reply, kServerConfigSameFlag, &ServerConfigure::saveServiceDynamicConfigure);
        break;
    case NetPhoneServerTypeTemplateConfigPost:
        handleConfigAnswer(reply, kTemeplateConfigSameFlag, &ServerConfigure::saveServiceTempletConfigure);
        break;
    case NetPhoneServerTypeGoodsConfig:
        saveRechargeListData(reply);
        break;
    case NetPhoneServerTypeRecordInstall:
        // Results 0 and -1 both count as recorded. Any other result stores false, so the next
        // initActiveSetting reports again.
        CommonFunc::SetLocalDataBoolen(result == 0 || result == -1, kIsRecordInstall);
        break;
    case NetPhoneServerTypeSysMsg:
        // System messages are stored only on result 0; other results leave the stored setting as
        // it was.
        if (result == 0) PublicFunc::SaveSysMessageSetting(reply);
        break;
    case NetPhoneServerTypeCpcActive:
        saveActivationAnswer(reply);
        break;
    case NetPhoneServerTypeOpenService: {
        if (displayPhoneOperate_ != 0) break;  // answers to open and stop end the exchange
        const bool wanted = CommonFunc::GetLocalDataBoolen("displayPhoneSet");
        // Answer to a search (operation 0): result 0 or 2 while displayPhoneSet is false sends a
        // stop (2); result 1 while it is true sends an open (1). The follow-up sets
        // displayPhoneOperate_ to 1 or 2, so its answer ends at the check above, and the exchange
        // is at most two requests.
        if ((result == 0 || result == 2) && !wanted) {
            setDisplayPhoneServer(2);
        } else if (result == 1 && wanted) {
            setDisplayPhoneServer(1);
        }
        break;
    }
    default:
        break;
    }
    refusedInAnswer_.clear();
}

// Only a cpcactive failure is recorded; other failed requests leave their settings untouched.
void ServerConfigure::requestNetPhoneServerFailed(int serverType) {
    if (serverType != NetPhoneServerTypeCpcActive) return;  // the others are asked again next time
    CommonFunc::SetLocalDataBoolen(false, kUploadMacType);
    // The host is told the upload settled even on failure, so nothing waits on it.
    activationUploadSettled();
}

void ServerConfigure::saveActivationAnswer(const Value& reply) {
    // The flag is set before the accepted check, so a rejected answer still marks the upload as
    // done.
    CommonFunc::SetLocalDataBoolen(true, kUploadMacType);
    if (server_answer::accepted(reply)) {
        const std::string invitedFlag = reply["invitedflag"].asText();
        storeText(invitedFlag, "invited_flag");
        // With invitedflag "1", channelid is stored as the invite; otherwise invitedby and
        // invitedway are stored. Empty values leave earlier ones in place.
        if (invitedFlag == "1") {
            storeIfAny(reply["channelid"], setting_key::kInvite);
        } else {
            storeIfAny(reply["invitedby"], setting_key::kInvite);
            storeIfAny(reply["invitedway"], "invited_way");
        }
    }
    activationUploadSettled();
}

void ServerConfigure::activationUploadSettled() {
    // The host callback is optional; with none set, settling has no effect outside this object.
    if (host_.setBUploadMacFlag) host_.setBUploadMacFlag(true);
}

void ServerConfigure::handleConfigAnswer(const Value& reply, const char* flagKey,
                                         void (ServerConfigure::*save)(const Value&)) {
    const std::string storedFlag = CommonFunc::GetLocalDataText(flagKey);
    // The skip applies only when a flag is already stored. With no stored flag, a result-101
    // answer goes on to the storable check like any other.
    if (!storedFlag.empty() && server_answer::resultOf(reply) == kResultUnchanged) return;
    // A flag names the configuration the client holds: keep it only with an answer that is
    // stored, or the next request would claim a configuration the client never got.
    if (!storable(reply)) return;
    // An answer the bounds cut is stored in part, beside what earlier answers left: no flag
    // names that mixture. Without one the next request is answered with the whole
    // configuration, refused part included, instead of "unchanged".
    const std::string flag = reply["flag"].asText();
    if (!refusedInAnswer_.empty()) {
        CommonFunc::SetLocalDataString(std::nullopt, flagKey);
    } else if (!flag.empty()) {
        storeText(flag, flagKey);
    }
    (this->*save)(reply);
}

void ServerConfigure::saveServiceDefaultConfig(const Value& reply) {
    // Checked again because this method is public and can be called without handleConfigAnswer.
    if (!storable(reply)) return;
    // The answer's settings reach the file in one write, not one per setting.
    const CommonFunc::SettingsBatch batch;
    const Value& bootini = reply["defaultconfig"]["bootini"];
    storeIfAny(bootini["url_help"], "help_url_str");
    storeIfAny(bootini["url_tariff"], "traiff_url_str");

    // A list that lost an entry to the bounds is taken as one refused whole: the stored list
    // stays, rather than losing its copy of the entry that went.
    const Value& servers = bootini["driect_call"]["sip_addr"];
    const Value& ports = bootini["driect_call"]["sip_port"];
    // Ports are considered only when the server list is taken, and the port choice is made before
    // the server choice.
    if (!listCut("defaultconfig.bootini.driect_call.sip_addr") && servers.isArray() && servers.size() > 0) {
        CommonFunc::SetLocalDataValue(servers, "storeVoipList");
        if (!listCut("defaultconfig.bootini.driect_call.sip_port") && ports.isArray() && ports.size() > 0) {
            CommonFunc::SetLocalDataValue(ports, "storePortList");
            PublicFunc::SetOptimalDirctCallPort(*ports.array());
        }
        PublicFunc::SetOptimalDirctCallVoip(*servers.array());
    }
    storeIfAny(bootini["product_id_url"], "product_id_url");
    storeIfAny(bootini["charge_record_url"], "charge_record_url");
    const std::string hide = bootini["hidefunction"].asText();
    // For example, an empty value that the bounds did not refuse, "appear" or "hide" all store
    // "1". Any other text leaves the stored value as it was; nothing here stores another value.
    if ((hide.empty() && !refused("defaultconfig.bootini.hidefunction")) || hide == "appear" || hide == "hide")
        storeText("1", "hideFunctionForApp");

    // A list the bounds refused, whole or one entry of it, is no answer to take: the stored
    // pay types stay. (A list the answer leaves out empties them.)
    if (!listCut("defaultconfig.bootini.paytypes")) {
        // savePayTypes gets the current reload flag, and whatever it returns replaces that flag.
        host_.setIsNeedReloadRechargeData(
            recharge_config::savePayTypes(bootini["paytypes"], host_.isNeedReloadRechargeData()));
    }

    const Value& tip = bootini["recommend_award"]["content"];
    storeIfAny(tip["headline"], "sms_tip_title");
    storeIfAny(tip["detail"], "sms_tip_content");

    const Value& upgrade = reply["defaultconfig"]["upgradeinfo"];
    storeIfAny(upgrade["mandatory"], "update_mandatory");
    storeIfAny(upgrade["new_version"], "update_version");
    storeIfAny(upgrade["update_addr"], "update_addr");
    storeIfAny(upgrade["update_info"], "update_info");

    // Read back after the stores, so an answer without a version falls back on a version stored
    // earlier.
    const std::string version = CommonFunc::GetLocalDataText("update_version");
    const std::string mandatory = CommonFunc::GetLocalDataText("update_mandatory");
    // With no version known at all, the app's own version is recorded and no prompt is shown.
    if (version.empty()) {
        storeText(CommonFunc::GetLocalDataText(setting_key::kVersion), "update_version");
    } else if (mandatory == "force" || (mandatory == "auto" && !host_.bShowUpdateView())) {
        if (host_.displayUpdateView) host_.displayUpdateView();
    }
}

void ServerConfigure::saveServiceDynamicConfigure(const Value& reply) {
    if (!storable(reply)) return;
    const CommonFunc::SettingsBatch batch;
    const Value& config = reply["serviceconfig"];
    storeShareTexts(config["recommend_url"], "serviceconfig.recommend_url", refusedInAnswer_);
    storeFreeTrialOffer(config["reg_award_tip"]);
    // The banner is shown after every stored service configuration, whether the offer runs or was
    // just cleared.
    if (host_.displayView) host_.displayView(kFreeTrialBannerTag);
}

void ServerConfigure::storeFreeTrialOffer(const Value& award) {
    // A refused switch says neither that the offer runs nor that it ended: the stored offer
    // and the retries stay as they are.
    constexpr char kAward[] = "serviceconfig.reg_award_tip";
    if (refused(std::string(kAward) + ".reg_award_switch")) return;
    // Any switch text other than "true" clears the three offer settings to empty text.
    if (award["reg_award_switch"].asText() != "true") {
        for (const char* key : {"new_user_info", "new_user_end_time", "new_user_end_second"}) storeText("", key);
        return;
    }
    // A running offer sets the retry counter to 10; dismissRequestServerConfig then sends nothing
    // while the limit is 10 or less.
    iCountRequest_ = 10;
    // A refused text of a running offer leaves the stored one, not an empty one.
    if (!refused(std::string(kAward) + ".info")) storeText(award["info"].asText(), "new_user_info");
    if (!refused(std::string(kAward) + ".end_time")) storeText(award["end_time"].asText(), "new_user_end_time");
    if (!refused(std::string(kAward) + ".surplus")) {
        // surplus is a count of seconds from now; for example, surplus 3600 stores a local time
        // stamp one hour after the current wall time.
        const auto end = platform::Clock::shared()->wallNow() + std::chrono::seconds(award["surplus"].asInt());
        storeText(localTimeStamp(std::chrono::time_point_cast<platform::Clock::WallTime::duration>(end)),
                  "new_user_end_second");
    }
}

void ServerConfigure::saveServiceTempletConfigure(const Value& reply) {
    if (!storable(reply)) return;
    const CommonFunc::SettingsBatch batch;
    storeShareTexts(reply["templateconfig"]["recommend_url"], "templateconfig.recommend_url", refusedInAnswer_);
}

bool ServerConfigure::refused(std::string_view path) const {
    return ServerAnswerLimits::refusedAt(refusedInAnswer_, path);
}

bool ServerConfigure::listCut(std::string_view path) const {
    return ServerAnswerLimits::listCutAt(refusedInAnswer_, path);
}

// Unlike the config answers, the goods list has no same-flag, so every storable answer is
// considered.
void ServerConfigure::saveRechargeListData(const Value& reply) {
    if (!storable(reply)) return;
    // Goods the bounds cut short would drop the stored copies of the goods that went.
    if (listCut("goods_list")) {
        platform::Logger::shared().info(kServerConfigureTag, "goods list cut by the bounds; the stored list is kept");
        return;
    }
    auto reload = recharge_config::saveGoodsList(reply["goods_list"], host_.isNeedReloadRechargeData());
    // An empty result means there is nothing to redraw and the reload flag stays as it is.
    if (!reload) return;
    // Cleared before the redraw: a tab that cannot redraw now (a purchase runs) raises the
    // flag again and redraws when the purchase ends.
    host_.setIsNeedReloadRechargeData(false);
    // The recharge view is redrawn only when the result is true and the host provided the
    // callback.
    if (*reload && host_.reloadRechargeView) host_.reloadRechargeView();
}

void ServerConfigure::requestOutTimer() {
    // Any pending timer is invalidated first, so at most one retry is ever scheduled.
    if (dynamicRequestTimer_) dynamicRequestTimer_->invalidate();
    std::weak_ptr<ServerConfigure*> alive = alive_;
    dynamicRequestTimer_ = platform::RunLoop::main().schedule(kRetryInterval, [alive] {
        auto self = alive.lock();
        if (self && *self) (*self)->dismissRequestServerConfig();
    });
}

void ServerConfigure::dismissRequestServerConfig() {
    // For example, with counter 0 and limit 3, three timer firings send request 29 and the fourth
    // stops the chain; nothing is rescheduled after that.
    if (iCountRequest_ >= needCountRequest_) return;
    ++iCountRequest_;
    getDynamicConfigure();
    requestOutTimer();
}
