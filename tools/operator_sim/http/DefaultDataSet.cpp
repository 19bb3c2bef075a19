/*
 * Holds the simulated operator's accounts and answers its API. The state covers the current
 * account, two presets and accounts registered at run time, plus the sent text messages, recharge
 * cards, the app store catalogue and credited transactions, pending phone changes and check-in
 * days. answer() routes each request: site pages and promotions first, then unknown paths, then
 * the signature, then the common interface or the GET handlers, all under mutex_. The private
 * handlers assume mutex_ is held and change the records in place. Configuration answers carry a
 * content flag so a client can be told "unchanged" only when its copy matches.
 */
#include "tools/operator_sim/http/DefaultDataSet.h"

#include "platform/kits/payment/RsaKeys.h"
#include "platform/kits/storekit/AppStoreSimulator.h"

#include "tools/operator_sim/http/MobileSite.h"
#include "tools/operator_sim/http/PromotionService.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace operator_sim {
namespace {

using Json = DefaultDataSet::Json;

// The text message that carries an account's password to its phone.
std::string passwordText(const std::string& password) {
    // Registration and find_password send the same text, so a test reading sentSms sees one form
    // for both.
    return "您的网络电话密码是" + password + "，请登录后修改";
}

// Result 0 means success; each handler picks its own nonzero codes for refusals.
Json ok(const std::string& reason) { return Json{{"result", 0}, {"reason", reason}}; }
Json refused(int result, const std::string& reason) {
    return Json{{"result", result}, {"reason", reason}};
}
// One refusal serves both an unknown id and a wrong digest, so the client cannot tell which was
// wrong.
const Json kBadAccount = refused(2, "账号或密码错误");

// Only the query string is read; a missing parameter reads as empty, and findAccount treats an
// empty id as no account.
std::string value(const RawHttpRequest& request, const char* name) {
    return request.queryValue(name).value_or("");
}

// Used as recommend_url by both serviceConfig and templateConfig.
Json shareTexts() {
    return Json{{"weixin", "我在用网络电话，打电话超便宜！"},
                {"weixinquan", "网络电话，通话清晰又省钱"},
                {"renren", "推荐一款好用的网络电话"},
                {"weibo", "#网络电话# 免费注册送通话时长"},
                {"tqq", "推荐你用网络电话"},
                {"sms", "我在用网络电话，注册就送10分钟：http://127.0.0.1/d"}};
}

// A configuration answer with its flag: "<prefix>-" and the start of the MD5 of the answer
// itself (without the flag). The flag changes whenever what is served changes (another SIP
// port, another site address), so a client that holds another server's configuration is sent
// this one whole instead of "unchanged".
Json withContentFlag(Json answer, const char* prefix) {
    // The hash covers the answer's dump before the flag is added; the prefix keeps the three
    // configurations' flags apart.
    answer["flag"] = std::string(prefix) + "-" + md5Hex(answer.dump()).substr(0, 12);
    return answer;
}

// A balance text ("12.50") with whole yuan added, in the same form.
std::string creditedBalance(const std::string& balance, int yuan) {
    // Working in whole cents with llround avoids float drift; an unparseable balance counts as 0.
    // Example: "12.50" plus 10 yuan gives 1250 + 1000 = 2250 cents, printed as "22.50".
    const long long cents = std::llround(std::strtod(balance.c_str(), nullptr) * 100) + 100LL * yuan;
    char text[32];
    // %02lld pads the cents, so 2205 becomes "22.05".
    std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
    return text;
}

} // namespace

// With no phone, this account is found only by its uid or email.
TestAccount DefaultDataSet::emailAccount() {
    TestAccount account;
    account.phone.clear();
    account.uid = "20001";
    account.password = "mail-pw1";
    account.email = "world@example.com";
    account.basicBalance = "20";
    account.giftBalance = "0.5";
    account.validDate = "2029-06-30";
    return account;
}

// A second phone account; like every account, its password is stored plainly and logins send its
// MD5 digest.
TestAccount DefaultDataSet::secondPhoneAccount() {
    TestAccount account;
    account.phone = "13900139000";
    account.uid = "20002";
    account.password = "654321";
    account.email.clear();
    account.basicBalance = "7.25";
    account.giftBalance = "1";
    account.validDate = "2028-01-31";
    return account;
}

std::string DefaultDataSet::verificationCodeFor(const std::string& phone) {
    // Six digits that follow the number, so a test can type what the SMS would carry.
    const std::string tail = phone.size() >= 6 ? phone.substr(phone.size() - 6) : phone;
    std::string code;
    // For digits, each one becomes 9 minus itself. Example: "13800138000" has the tail "138000"
    // and gives the code "861999".
    for (char digit : tail) code += static_cast<char>('0' + (9 - (digit - '0') % 10 + 10) % 10);
    return code;
}

// account_ keeps TestAccount's defaults until setAccount replaces it.
DefaultDataSet::DefaultDataSet() : presets_{emailAccount(), secondPhoneAccount()} {}

std::optional<TestAccount> DefaultDataSet::accountFor(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const TestAccount* account = findAccount(id);
    // A copy is returned, so the caller holds no pointer into vectors that later registrations can
    // reallocate.
    return account ? std::optional<TestAccount>(*account) : std::nullopt;
}

TestAccount DefaultDataSet::account() const {
    std::lock_guard lock(mutex_);
    return account_;
}

void DefaultDataSet::setAccount(TestAccount account) {
    std::lock_guard lock(mutex_);
    account_ = std::move(account);
}

// Registered accounts are searched after account_ and the presets, so an id they share resolves to
// the earlier one.
void DefaultDataSet::addAccount(TestAccount account) {
    std::lock_guard lock(mutex_);
    registered_.push_back(std::move(account));
}

// The site address appears in notify URLs and in the default configuration's tariff URL, so
// changing it changes that configuration's flag.
void DefaultDataSet::setSiteAddress(std::string address) {
    std::lock_guard lock(mutex_);
    siteAddress_ = std::move(address);
}

// A new SIP host or port changes the default configuration and its flag, so clients holding the
// old one are sent it whole.
void DefaultDataSet::setDirectCallServer(std::string host, int port) {
    std::lock_guard lock(mutex_);
    sipHost_ = std::move(host);
    sipPort_ = port;
}

std::vector<DefaultDataSet::SentSms> DefaultDataSet::sentSms() const {
    std::lock_guard lock(mutex_);
    return sentSms_;
}

void DefaultDataSet::setSmsListener(std::function<void(const SentSms&)> listener) {
    std::lock_guard lock(mutex_);
    smsListener_ = std::move(listener);
}

// This does not lock: every caller reaches it through answer() with mutex_ held. The listener
// therefore runs under the non-recursive mutex and must not call this set's locking methods.
void DefaultDataSet::sendSms(std::string phone, std::string text) {
    sentSms_.push_back({std::move(phone), std::move(text)});
    if (smsListener_) smsListener_(sentSms_.back());
}

// The SIP host and port are each sent as a one-element array of strings; the tariff URL is the
// site address plus the site's tariff path.
Json DefaultDataSet::defaultConfig(const std::string& site, const std::string& sipHost, int sipPort) {
    return withContentFlag(Json{
        {"result", 0},
        {"reason", "获取配置成功"},
        {"defaultconfig",
         {{"bootini",
           {{"driect_call",
             {{"sip_addr", Json::array({sipHost})}, {"sip_port", Json::array({std::to_string(sipPort)})}}},
            {"url_help", "http://127.0.0.1/help.html"},
            {"url_tariff", site + MobileSite::kTariffPath},
            {"product_id_url", "http://127.0.0.1/product"},
            {"charge_record_url", "http://127.0.0.1/charge_record"},
            {"hidefunction", "appear"},
            {"paytypes",
             Json::array({{{"desc", "移动充值卡"}, {"paytype", "8"}, {"paykind", 701}},
                          {{"desc", "联通充值卡"}, {"paytype", "10"}, {"paykind", 702}},
                          {{"desc", "电信充值卡"}, {"paytype", "12"}, {"paykind", 703}},
                          {{"desc", "Tuvo充值卡"}, {"paytype", "5"}, {"paykind", 708}},
                          {{"desc", "支付宝"}, {"paytype", "4"}, {"paykind", 704}},
                          {{"desc", "银联支付"}, {"paytype", "3"}, {"paykind", 705}}})},
            {"recommend_award",
             {{"content",
               {{"headline", "邀请好友送话费"},
                {"detail", "每邀请一位好友注册，双方各得5分钟通话时长"}}}}}}},
          {"upgradeinfo",
           {{"mandatory", "auto"},
            {"new_version", "1.0.0"},
            {"update_addr", "http://127.0.0.1/download"},
            {"update_info", "修复已知问题，提升通话质量"}}}}}},
        "df");
}

Json DefaultDataSet::serviceConfig() {
    return withContentFlag(Json{{"result", 0},
                                {"reason", "获取配置成功"},
                                {"serviceconfig",
                                 {{"recommend_url", shareTexts()},
                                  {"reg_award_tip",
                                   {{"reg_award_switch", "true"},
                                    {"info", "新用户免费体验30分钟"},
                                    {"end_time", "2030-12-31 23:59:59"},
                                    {"surplus", 1800}}}}}},
                           "sc");
}

// An unknown uid or a free-trial account gets the standard answer. For others the tip is switched
// off, and the old flag is erased first so the new flag hashes only the changed content.
Json DefaultDataSet::serviceConfigFor(const std::string& uid) const {
    Json answer = serviceConfig();
    const TestAccount* account = findAccount(uid);
    if (account == nullptr || account->freeTrial) return answer;
    answer.erase("flag");
    answer["serviceconfig"]["reg_award_tip"] = Json{{"reg_award_switch", "false"}};
    return withContentFlag(std::move(answer), "sc");
}

Json DefaultDataSet::templateConfig() {
    return withContentFlag(Json{{"result", 0},
                                {"reason", "获取配置成功"},
                                {"templateconfig", {{"recommend_url", shareTexts()}}}},
                           "tc");
}

// Prices are in cents, matching the names: 1000 for 10 yuan, 5050 for 50.5 yuan.
Json DefaultDataSet::goodsList() {
    return Json{
        {"result", 0},
        {"reason", "获取商品列表成功"},
        {"goods_list",
         Json::array({{{"price", 1000}, {"goods_id", 1}, {"goods_type", "1"}, {"des", "充10元送5元"},
                       {"name", "10元套餐"}, {"apple_id", "com.local.netphone.10"}},
                      {{"price", 3000}, {"goods_id", 2}, {"goods_type", "1"}, {"des", "充30元送20元"},
                       {"name", "30元套餐"}, {"apple_id", "com.local.netphone.30"}},
                      {{"price", 5050}, {"goods_id", 3}, {"goods_type", "2"}, {"des", "充50.5元送40元"},
                       {"name", "50.5元套餐"}, {"apple_id", "com.local.netphone.50"}}})}};
}

Json DefaultDataSet::systemMessages() {
    return Json{{"result", 0},
                {"reason", ""},
                {"pay_info", "充值100元送50元"},
                {"favourable_info", "<font color=\"red\">充值优惠</font>进行中"},
                {"service_phone", "4008001234"},
                {"service_qq", "800012345"},
                {"wapsite", "http://127.0.0.1/m"},
                {"website", "http://127.0.0.1/"},
                {"syslist", Json::array({{{"id", "1"}, {"title", "系统通知"},
                                          {"content", "欢迎使用网络电话，祝您通话愉快！"}}})}};
}

void DefaultDataSet::addRechargeCard(RechargeCard card) {
    std::lock_guard lock(mutex_);
    cards_.push_back(std::move(card));
}

std::vector<RechargeCard> DefaultDataSet::rechargeCards() const {
    std::lock_guard lock(mutex_);
    return cards_;
}

// mutex_ is held by the caller. A card credits once: a wrong number or password, or a used card,
// gets result 3. The credit always goes to account_.
Json DefaultDataSet::chargeCard(const std::string& number, const std::string& password) {
    for (RechargeCard& card : cards_) {
        if (card.number != number || card.password != password || card.used) continue;
        card.used = true;
        account_.basicBalance = creditedBalance(account_.basicBalance, card.yuan);
        return ok("充值成功");
    }
    return refused(3, "充值卡无效");
}

void DefaultDataSet::setAppStore(std::string publicKey, std::vector<AppStoreProduct> catalogue) {
    std::lock_guard lock(mutex_);
    appStoreKey_ = std::move(publicKey);
    appStoreCatalogue_ = std::move(catalogue);
}

// The catalogue is replaced only when every product parses; one bad price rejects the whole store
// and leaves the current catalogue untouched.
bool DefaultDataSet::setAppStore(const std::string& localStoreJson, std::string* error) {
    const auto store = platform::storekit::AppStoreSimulator::parseLocalStore(localStoreJson, error);
    if (!store) return false;
    std::vector<AppStoreProduct> catalogue;
    for (const platform::storekit::Product& product : store->products) {
        char* end = nullptr;
        const double yuan = std::strtod(product.price.c_str(), &end);
        // The price must be plain numeric text and positive; trailing characters are rejected, and
        // !(yuan > 0) also rejects NaN. Example: "6" becomes 600 cents and "0.99" becomes 99.
        if (product.price.empty() || *end != '\0' || !(yuan > 0)) {
            if (error) *error = "product " + product.productIdentifier + " has no price";
            return false;
        }
        catalogue.push_back({product.productIdentifier, static_cast<int>(std::llround(yuan * 100)), product.localizedTitle});
    }
    setAppStore(store->publicKey, std::move(catalogue));
    return true;
}

std::vector<std::string> DefaultDataSet::creditedStoreTransactions() const {
    std::lock_guard lock(mutex_);
    return creditedTransactions_;
}

// Store products follow the fixed goods with ids from 100 in catalogue order, and their price is
// their cents value.
Json DefaultDataSet::goodsWithAppStore() const {
    Json goods = goodsList();
    int id = 100;
    for (const AppStoreProduct& product : appStoreCatalogue_) {
        goods["goods_list"].push_back({{"price", product.cents}, {"goods_id", id++}, {"goods_type", "apple"},
                                       {"des", product.title}, {"name", product.title},
                                       {"apple_id", product.productID}});
    }
    return goods;
}

// A receipt upload: the receipt must carry the app store's signature; each store transaction
// credits its product's price once; the record id sent comes back as "transacton_id".
Json DefaultDataSet::iosCharge(const Json& biz) {
    // A missing or non-string key reads as empty.
    auto text = [&](const char* key) {
        auto found = biz.find(key);
        return found != biz.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    // Echoed under the same key spelling the request used, on every answer including refusals.
    const std::string echo = text("transacton_id");
    auto answer = [&](Json reply) {
        reply["transacton_id"] = echo;
        return reply;
    };
    const auto receipt = platform::payment::base64Decode(text("receipt"));
    std::string productID;
    std::string transactionID;
    // A receipt that does not decode, a store key that was never set, or a failed signature check
    // all give result 2. This check runs before the account check, so a bad receipt is reported
    // first.
    if (!receipt || appStoreKey_.empty() ||
        !platform::storekit::AppStoreSimulator::verifyReceipt(*receipt, appStoreKey_, &productID, &transactionID)) {
        return answer(refused(2, "收据无效"));
    }
    if (!isAccount(text("account"))) return answer(refused(3, "账号不存在"));
    // A transaction already credited gets success without a second credit, so a retried upload is
    // harmless.
    if (std::find(creditedTransactions_.begin(), creditedTransactions_.end(), transactionID) !=
        creditedTransactions_.end()) {
        return answer(ok("充值成功"));
    }
    const auto product = std::find_if(appStoreCatalogue_.begin(), appStoreCatalogue_.end(),
                                      [&](const AppStoreProduct& p) { return p.productID == productID; });
    // An unknown product is refused without recording the transaction, so the same receipt can
    // still credit once the product exists.
    if (product == appStoreCatalogue_.end()) return answer(refused(4, "商品不存在"));
    creditedTransactions_.push_back(transactionID);
    // Same cent arithmetic as creditedBalance. Example: "7.25" plus a 600-cent product gives 1325
    // cents, printed as "13.25".
    const long long cents = std::llround(std::strtod(account_.basicBalance.c_str(), nullptr) * 100) + product->cents;
    char balance[32];
    std::snprintf(balance, sizeof balance, "%lld.%02lld", cents / 100, cents % 100);
    account_.basicBalance = balance;
    return answer(ok("充值成功"));
}

// Order numbers come from the counter that /charge also uses. Pay type "3" gets fixed merchant
// fields; every other type gets an "A" order id and a notify URL under the site address.
Json DefaultDataSet::chargeOrder(const std::string& payType) {
    const std::string order = std::to_string(nextOrder_++);
    Json reply = ok("订单已提交，请等待支付结果");
    if (payType == "3") {
        reply["merchantId"] = "898000000000001";
        reply["merchantOrderId"] = "U" + order;
        reply["merchantOrderTime"] = "20261213120000";
        reply["sign"] = "c2lnbmVkLWJ5LXRoZS1vcGVyYXRvcg==";
    } else {
        reply["orderid"] = "A" + order;
        reply["notify_url"] = siteAddress_ + "/epay/notify";
    }
    return reply;
}

bool DefaultDataSet::isAccount(const std::string& id) const {
    // Only account_ is checked here; an empty id never matches, even where account_ has an empty
    // phone or email.
    return !id.empty() && (id == account_.phone || id == account_.uid || id == account_.email);
}

const TestAccount* DefaultDataSet::findAccount(const std::string& id) const {
    // The const overload reuses the non-const search. The pointer it returns points into account_,
    // presets_ or registered_ and becomes invalid once registered_ grows.
    return const_cast<DefaultDataSet*>(this)->findAccount(id);
}

TestAccount* DefaultDataSet::findAccount(const std::string& id) {
    if (id.empty()) return nullptr;
    if (isAccount(id)) return &account_;
    // The search order is account_, then the presets, then registered accounts, and the first
    // match wins.
    for (auto* accounts : {&presets_, &registered_})
        for (TestAccount& account : *accounts)
            if (id == account.uid || id == account.email || (!account.phone.empty() && id == account.phone))
                return &account;
    return nullptr;
}

TestAccount* DefaultDataSet::signedInAccount(const std::string& id, const std::string& digest) {
    TestAccount* account = findAccount(id);
    // Logins send the MD5 hex of the password, compared against a digest of the stored plain
    // password.
    return account && digest == md5Hex(account->password) ? account : nullptr;
}

Json DefaultDataSet::changePhone(const RawHttpRequest& request) {
    TestAccount* account = signedInAccount(value(request, "zqid"), value(request, "pwd"));
    if (!account) return kBadAccount;
    const std::string phone = value(request, "new_phone");
    // The new number must be exactly 11 digits.
    if (phone.size() != 11 || phone.find_first_not_of("0123456789") != std::string::npos)
        return refused(7, "手机号格式不正确");
    const TestAccount* holder = findAccount(phone);
    // Re-binding the account's own number is allowed; a number held by another account gets result
    // 8.
    if (holder && holder != account) return refused(8, "该号码已被其他账号绑定");
    // One pending number per uid; a later request replaces it, and the code always follows the
    // latest number.
    pendingPhone_[account->uid] = phone;
    sendSms(phone, "您的验证码是" + verificationCodeFor(phone));
    return ok("验证码已发送到新号码");
}

Json DefaultDataSet::bindNewPhone(const RawHttpRequest& request) {
    TestAccount* account = signedInAccount(value(request, "zqid"), value(request, "pwd"));
    if (!account) return kBadAccount;
    const auto pending = pendingPhone_.find(account->uid);
    // Binding before change_phone has sent a code gets result 9.
    if (pending == pendingPhone_.end()) return refused(9, "请先获取验证码");
    // The expected code is recomputed from the pending number. A wrong code keeps the pending
    // entry, so the client can retry.
    if (value(request, "code") != verificationCodeFor(pending->second)) return refused(6, "验证码错误");
    account->phone = pending->second;
    pendingPhone_.erase(pending);
    return ok("改绑成功");
}

Json DefaultDataSet::registerByEmail(const std::string& email, const std::string& password) {
    // The only format check is an '@' somewhere in the address.
    if (email.find('@') == std::string::npos) return refused(4, "邮箱格式不正确");
    if (findAccount(email)) return refused(5, "该邮箱已注册");
    TestAccount account;
    // Uids count up from 10003 by the number of registered accounts, so the first one gets 10003.
    account.uid = std::to_string(10003 + registered_.size());
    account.phone.clear();
    account.email = email;
    account.password = password;
    registered_.push_back(account);
    Json reply = ok("注册成功");
    reply["uid"] = account.uid;
    return reply;
}

// A new number gets an account whose password goes to the phone by text message; a number
// that has one gets its password sent again.
Json DefaultDataSet::registerByPhone(const std::string& phone) {
    // An empty number is refused because findAccount would match no one and a blank account would
    // be created.
    if (phone.empty()) return refused(4, "手机号码不正确");
    const TestAccount* known = findAccount(phone);
    // A known number keeps its uid and password; only the text message is sent again.
    std::string uid = known ? known->uid : std::to_string(10003 + registered_.size());
    if (!known) {
        TestAccount account;
        account.uid = uid;
        account.phone = phone;
        account.email.clear();
        // Six digits that differ from one registration to the next.
        account.password = std::to_string(100000 + (registered_.size() * 7919 + 246813) % 900000);
        registered_.push_back(account);
        // The pointer into registered_ is used right away, before anything else can grow the
        // vector.
        known = &registered_.back();
    }
    sendSms(phone, passwordText(known->password));
    Json reply = ok("注册成功，密码已通过短信发送到您的手机");
    reply["uid"] = uid;
    return reply;
}

// The service's state after the operation, with the server's own wording ("去电显示").
Json DefaultDataSet::showNumber(TestAccount& account, const std::string& operate) {
    // The fee is charged only when the service was never opened (status 0); reopening a stopped
    // service (status 2) costs nothing. The remaining balance is stored with two decimals.
    if (operate == "open") {
        if (account.showNumberStatus == 0) {
            const double balance = std::strtod(account.basicBalance.c_str(), nullptr);
            const double fee = std::strtod(kShowNumberFee, nullptr);
            if (balance < fee) return refused(-1, "基本账户余额不足，无法开通去电显示");
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", balance - fee);
            account.basicBalance = text;
            account.showNumberFlag = 2;
            account.showNumberRenewalTime = "2030-12-31";
        }
        account.showNumberStatus = 1;
    } else if (operate == "stop" || operate == "cancel" || operate == "recover") {
        // Stop, cancel and recover all need a service that was opened before. Stop changes the
        // status; cancel and recover only change the renewal flag.
        if (account.showNumberStatus == 0) return refused(3, "您尚未开通去电显示");
        if (operate == "stop") account.showNumberStatus = 2;
        if (operate == "cancel") account.showNumberFlag = 1;
        if (operate == "recover") account.showNumberFlag = 2;
    } else if (operate != "search") {
        return refused(4, "参数错误");
    }
    static const std::map<std::string, std::string> kReasons = {
        {"search", "查询去电显示成功"}, {"open", "去电显示已开通"}, {"stop", "去电显示已停止"},
        {"cancel", "去电显示自动续费已取消"}, {"recover", "去电显示自动续费已开启"}};
    // By this point operate is one of the five map keys, so at() always finds it.
    Json reply = ok(kReasons.at(operate));
    reply["status"] = account.showNumberStatus;
    reply["flag"] = account.showNumberFlag;
    reply["renewal_time"] = account.showNumberRenewalTime;
    return reply;
}

// This locks mutex_ itself, since the contact-backup server calls it from its own listener.
bool DefaultDataSet::acceptsPasswordDigest(const std::string& id, const std::string& digest) const {
    std::lock_guard lock(mutex_);
    const TestAccount* account = findAccount(id);
    return account && digest == md5Hex(account->password);
}

HttpServerReply DefaultDataSet::answer(const RawHttpRequest& request, SignatureStatus signature,
                                       const ApiConfig& config) {
    {
        std::lock_guard lock(mutex_);
        // Site pages and promotion pages are answered before any signature or path rule is
        // checked.
        if (auto page = MobileSite::answer(request, account_)) return std::move(*page);
        if (auto promotion = PromotionService::answer(request, siteAddress_)) return std::move(*promotion);
    }
    // Paths with no signature rule get 404 both in the body and as the HTTP status.
    if (!signatureRuleFor(request.path))
        return HttpServerReply::json(refused(404, "未知请求").dump(), 404);
    // Only an Invalid status is refused; any other status goes on to be answered.
    if (signature == SignatureStatus::Invalid)
        return HttpServerReply::json(refused(-1, "签名错误").dump());
    // The lock is taken again here because it was released after the page checks.
    std::lock_guard lock(mutex_);
    const Json body = request.path == "/common_interface" ? answerCommonInterface(request)
                                                           : answerGet(request, config);
    return HttpServerReply::json(body.dump());
}

Json DefaultDataSet::answerGet(const RawHttpRequest& request, const ApiConfig& config) {
    const std::string& path = request.path;
    if (path == "/mobile/register") return registerByPhone(value(request, "phone"));
    if (path == "/mobile/emailreg") {
        // The password arrives RC4-enciphered as hex under the public key; text that cannot be
        // deciphered, or deciphers to empty, gets result 3.
        const auto password = rc4DecipherHex(value(request, "password"), config.publicKey);
        if (!password || password->empty()) return refused(3, "密码格式不正确");
        return registerByEmail(value(request, "account"), *password);
    }
    // Answers with account_ whatever the request's parameters are.
    if (path == "/getnum") {
        Json reply = ok("");
        reply["phone"] = account_.phone;
        return reply;
    }
    if (path == "/auto/reg") {
        Json reply = ok("注册成功");
        reply["uid"] = account_.uid;
        return reply;
    }
    if (path == "/mobile/login" || path == "/mobile/emaillogin") {
        // Phone login sends the digest as "pwd" and email login as "password"; both look the
        // account up by "account".
        const std::string digest = value(request, path == "/mobile/login" ? "pwd" : "password");
        const TestAccount* account = signedInAccount(value(request, "account"), digest);
        if (!account) return kBadAccount;
        Json reply = ok("登录成功");
        reply["uid"] = account->uid;
        reply["mobile"] = account->phone;
        reply["invite_template"] = "我在用网络电话，打电话超便宜！下载地址：http://127.0.0.1/d/a" + account->uid;
        reply["first"] = "1";
        return reply;
    }
    if (path == "/mobile/change_phone") return changePhone(request);
    if (path == "/mobile/bind_new_phone") return bindNewPhone(request);
    if (path == "/mobile/call" || path == "/mobile/search_balance") {
        const TestAccount* account = signedInAccount(value(request, "zqid"), value(request, "pwd"));
        if (!account) return kBadAccount;
        // A callback request only checks the sign-in and changes nothing.
        if (path == "/mobile/call") return ok("回拨成功，请注意接听来电");
        Json reply = ok("查询成功");
        reply["basicbalance"] = account->basicBalance;
        reply["giftbalance"] = account->giftBalance;
        reply["valid_date"] = account->validDate;
        return reply;
    }
    if (path == "/mobile/find_password") {
        const TestAccount* account = findAccount(value(request, "phone"));
        // Only accounts with a phone can get their password by text message; unknown numbers get
        // result 10.
        if (!account || account->phone.empty()) return refused(10, "该号码尚未注册");
        sendSms(account->phone, passwordText(account->password));
        return ok("密码已通过短信发送到您的手机");
    }
    if (path == "/mobile/email_find_password") {
        const TestAccount* account = findAccount(value(request, "account"));
        // The id must be the account's email exactly, so finding the account by uid or phone is
        // not enough.
        if (!account || account->email != value(request, "account")) return refused(11, "该邮箱尚未注册");
        return ok("密码已发送到您的邮箱");
    }
    if (path == "/mobile/change_password") {
        const auto oldPassword = rc4DecipherHex(value(request, "oldpwd"), config.publicKey);
        const auto newPassword = rc4DecipherHex(value(request, "newpwd"), config.publicKey);
        TestAccount* account = findAccount(value(request, "uid"));
        // The old password is checked before the new one, so a bad old password gives result 2
        // even when the new one is also unusable.
        if (!account || !oldPassword || *oldPassword != account->password) return kBadAccount;
        if (!newPassword || newPassword->empty()) return refused(3, "新密码格式不正确");
        account->password = *newPassword;
        return ok("密码修改成功");
    }
    if (path == "/mobile/shownumber") {
        TestAccount* account = signedInAccount(value(request, "uid"), value(request, "pwd"));
        if (!account) return kBadAccount;
        return showNumber(*account, value(request, "operate"));
    }
    if (path == "/mobile/openService") {
        if (!signedInAccount(value(request, "uid"), value(request, "pwd"))) return kBadAccount;
        // The setting is only echoed back; nothing is stored.
        Json reply = ok(value(request, "operate") == "0" ? "已关闭" : "设置成功");
        reply["status"] = value(request, "operate");
        return reply;
    }
    if (path == "/charge") {
        Json reply = ok("充值请求已提交，请稍后查询余额");
        // Shares the order counter with chargeOrder, so the two kinds of order never reuse a
        // number.
        reply["orderid"] = "C" + std::to_string(nextOrder_++);
        reply["notify_url"] = siteAddress_ + "/epay/notify";
        return reply;
    }
    if (path == "/sysmsg/") return systemMessages();
    if (path == "/lookup")
        return Json{{"resultCount", 1},
                    {"results", Json::array({{{"version", "1.0.0"},
                                              {"trackViewUrl", "http://127.0.0.1/app"}}})}};
    if (path == "/mobile/trackmac" || path == "/mobile/recordinstall" ||
        path == "/mobile/push_feedback")
        return ok("");
    if (path == "/mobile/submit_suggestion") return ok("感谢您的宝贵意见");
    // Personalised by uid, like the common interface's service_config.
    if (path == "/mobile/serviceconfig") return serviceConfigFor(value(request, "uid"));
    if (path == "/mobile/defaultconfig") return defaultConfig(siteAddress_, sipHost_, sipPort_);
    // The report service: uploads allowed, no size limit; the uploaded lists are in the record.
    if (path == "/reportcontrol.action") return Json{{"result", 0}, {"upflag", 0}, {"size", 0}};
    if (path == "/reportlist.action") return Json{{"result", 0}};
    // The analytics service's channel tracking ("/ping/<key>/"): the client ignores the answer;
    // the device name and address are in the record.
    if (path.starts_with("/ping/")) return ok("");
    // An unmatched path that has a signature rule still ends with 404 in the body, but the HTTP
    // status is not 404.
    return refused(404, "未知请求");
}

// All three fields come from the form body; biz must parse as a JSON object or the request gets
// result -2.
Json DefaultDataSet::answerCommonInterface(const RawHttpRequest& request) {
    const std::string bid = request.formValue("bid").value_or("");
    const std::string fid = request.formValue("fid").value_or("");
    const Json biz = Json::parse(request.formValue("biz").value_or(""), nullptr, false);
    if (!biz.is_object()) return refused(-2, "参数错误");
    auto text = [&](const char* key) {
        auto found = biz.find(key);
        return found != biz.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    // "Unchanged" only to a client whose flag is that of the configuration served now.
    auto unlessHeld = [&](Json configuration) {
        const std::string held = text("flag");
        // An empty held flag never matches, so a client without one always gets the whole
        // configuration.
        if (!held.empty() && held == configuration["flag"].get<std::string>()) return refused(101, "配置未更新");
        return configuration;
    };

    if (bid == "appserver" && fid == "checkin") return checkIn(text("uid"));
    if (bid == "appserver" && fid == "default_config")
        return unlessHeld(defaultConfig(siteAddress_, sipHost_, sipPort_));
    if (bid == "appserver" && fid == "service_config") return unlessHeld(serviceConfigFor(text("uid")));
    if (bid == "appserver" && fid == "template_config") return unlessHeld(templateConfig());
    if (bid == "sas" && fid == "cpcactive") return ok("");
    if (bid == "term_conf" && fid == "goods_cfg") return goodsWithAppStore();
    if (bid == "order" && fid == "ios_charge") return iosCharge(biz);
    if (bid == "order" && fid == "charge") {
        // syncflag "y" redeems a recharge card at once; anything else creates a payment order.
        if (text("syncflag") == "y") return chargeCard(text("cardno"), text("cardpwd"));
        return chargeOrder(text("paytype"));
    }
    return refused(404, "未知业务");
}

// The first check-in of an account on a server day is granted; later ones that day are not.
Json DefaultDataSet::checkIn(const std::string& uid) {
    // The day is counted in whole days since the epoch on the system clock. A uid that has never
    // checked in reads as day 0, which is never today, so its first check-in is granted.
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()).time_since_epoch().count();
    const bool first = checkInDays_[uid] != today;
    checkInDays_[uid] = today;
    Json reply = ok(first ? "签到成功" : "今天已签到");
    // A repeat check-in that day gets result 1 with its own wording.
    reply["result"] = first ? 0 : 1;
    reply["sign_result"] = first ? Json{{"sign_result", "签到成功\n获得3分钟通话时长"},
                                        {"order", "您是今天第128位签到的用户"},
                                        {"stat", "已连续签到1天，累计获得3分钟"}}
                                 : Json{{"sign_result", "您今天已签到过\n明天再来试试手气吧"},
                                        {"order", "今天已获得3分钟"},
                                        {"stat", "已连续签到1天，累计获得3分钟"}};
    return reply;
}

} // namespace operator_sim
