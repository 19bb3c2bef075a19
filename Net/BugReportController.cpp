/*
 * Keeps a single controller that filters the soft phone's failure reports, stores call reports and
 * posts them as form data to the report service. A report must pass canUploadWithDetail: the
 * brand, platform and version lists, the level range and the size limit. Passing reports wait in
 * callReports_ until uploadReport takes them all. sendUpload sends nothing until a
 * getBugReportConfigure answer sets isUpload_. textMutex_ guards the lists, listMutex_ the stored
 * reports, and requestMutex_ the HTTP tasks and the pending-upload set that pumpRunLoop watches.
 */
#include "Net/BugReportController.h"

#include "Common/PublicFunc.h"
#include "Common/Utf16Text.h"
#include "LogicLayer/source/BizJsonWriter.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/ServerRequestSettings.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/UrlTextEscaping.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpClient.h"

#include <chrono>

namespace {

constexpr char kBugReportTag[] = "report";
constexpr int kHighestLevel = 3;
constexpr int kWiFi = 1;
constexpr char kFormType[] = "application/x-www-form-urlencoded";
// The crash upload waits for the HTTP time-out, plus a little for the answer's delivery.
constexpr auto kCrashWait = platform::HttpClient::kDefaultTimeout + std::chrono::seconds(1);


// An absent or empty setting never occurs in a list.
bool occursIn(const std::string& list, const std::string& value) {
    // "*" lets every value pass. Any other list is searched for the value as a substring, so the
    // value "iphone" occurs in the list "iphone,iphone-app".
    return list == "*" || (!value.empty() && list.find(value) != std::string::npos);
}

// Counts UTF-16 code units, so the size limit counts a character outside the Basic Multilingual
// Plane as two.
std::size_t characterCount(const std::string& text) { return Utf16Text::fromUtf8(text).size(); }

std::string reportJson(const BugReportController::Report& report) {
    return BizJsonWriter{{"src", report.src}, {"category", report.category}, {"summary", report.summary},
                         {"detail", report.detail}}
        .text();
}

std::string listJson(const std::vector<BugReportController::Report>& reports) {
    std::string json = "[";
    for (const auto& report : reports) {
        // A comma goes before every report except the first, since json holds only "[" until one
        // report is written.
        if (json.size() > 1) json += ",";
        json += reportJson(report);
    }
    return json + "]";
}

std::shared_ptr<BugReportController>& bugReportHolder() {
    static std::shared_ptr<BugReportController> controller;
    return controller;
}

std::mutex& holderMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

BugReportController& BugReportController::instance() { return *sharedInstance(); }

std::shared_ptr<BugReportController> BugReportController::sharedInstance() {
    std::lock_guard lock(holderMutex());
    // The controller is built under holderMutex(), so two threads asking at once get the same one.
    // After resetForTesting, the next call builds a new controller.
    if (!bugReportHolder()) bugReportHolder().reset(new BugReportController());
    return bugReportHolder();
}

void BugReportController::resetForTesting() {
    std::lock_guard lock(holderMutex());
    bugReportHolder().reset();
}

// The lists are read from the configuration once, here, and change later only through the setters.
// v_ starts as the device's own version, so the version filter passes that version.
BugReportController::BugReportController()
    : brand_(ServerRequestSettings::configurationValue(kReportBrandList)),
      pv_(ServerRequestSettings::configurationValue(kReportPlatformList)),
      v_(CommonFunc::GetLocalDataText(setting_key::kVersion)) {
    if (pv_.empty()) pv_ = kDefaultPlatformList;
}

BugReportController::~BugReportController() {
    std::lock_guard lock(requestMutex_);
    controlRequest_.reset();
    reportRequests_.clear();
}

std::string BugReportController::brand() const {
    std::lock_guard lock(textMutex_);
    return brand_;
}
void BugReportController::setBrand(const std::string& brand) {
    std::lock_guard lock(textMutex_);
    brand_ = brand;
}
std::string BugReportController::pv() const {
    std::lock_guard lock(textMutex_);
    return pv_;
}
void BugReportController::setPv(const std::string& pv) {
    std::lock_guard lock(textMutex_);
    pv_ = pv;
}
std::string BugReportController::v() const {
    std::lock_guard lock(textMutex_);
    return v_;
}
void BugReportController::setV(const std::string& v) {
    std::lock_guard lock(textMutex_);
    v_ = v;
}

std::string BugReportController::getReportLevel() const {
    static const char* const names[] = {"INFO", "WARN", "ERROR", "FATAL"};
    // For the default level 2 this gives "ERROR"; a level of -1 or 4 gives "*".
    const int current = level();
    return current >= 0 && current <= kHighestLevel ? names[current] : "*";
}

// --- Filter and list ----------------------------------------------------------------------------

bool BugReportController::canUploadWithDetail(const std::string& detail, const std::string& summary,
                                              int level) const {
    // An empty brand or platform list rejects every report, since occursIn finds nothing in it. An
    // empty version list instead skips the version test.
    if (!occursIn(brand(), CommonFunc::GetLocalDataText(setting_key::kBrandid))) return false;
    if (!occursIn(pv(), CommonFunc::GetLocalDataText(setting_key::kPhoneType))) return false;
    const std::string versions = v();
    if (!versions.empty() && !occursIn(versions, CommonFunc::GetLocalDataText(setting_key::kVersion))) return false;
    // Only levels from the controller's level up to 3 pass: with level 2, levels 2 and 3 are kept
    // and level 1 is dropped.
    if (level < this->level() || level > kHighestLevel) return false;
    const int limit = size();
    // A size below 1 means no limit. With size 100, a 60-character detail plus a 50-character
    // summary totals 110 and is rejected.
    return limit < 1 || characterCount(detail) + characterCount(summary) <= static_cast<std::size_t>(limit);
}

BugReportController::Report BugReportController::makeReport(const char* category, const std::string& summary,
                                                            const std::string& detail) const {
    // The source text ends with an underscore: brand 7, platform "iphone" and version "3.1" give
    // "tuvo_7_iphone_3.1_".
    const std::string src = "tuvo_" + CommonFunc::GetLocalDataText(setting_key::kBrandid) + "_" + CommonFunc::GetLocalDataText(setting_key::kPhoneType) +
                            "_" + CommonFunc::GetLocalDataText(setting_key::kVersion) + "_";
    return Report{src, category, summary, detail};
}

void BugReportController::softPhoneReportWithLevel(int level, const std::string& detail,
                                                   const std::string& summary) {
    // The soft phone's levels run one above the controller's, so its level 3 is filtered and
    // stored as level 2.
    storeBugReportReport(level - 1, detail, summary, "sp_call");
}

void BugReportController::storeBugReportReport(int level, const std::string& detail, const std::string& summary,
                                               const std::string&) {
    // The filter runs before the lock is taken, so a rejected report never touches the list.
    if (!canUploadWithDetail(detail, summary, level)) return;
    Report report = makeReport("sp_call", summary, detail);
    std::lock_guard lock(listMutex_);
    callReports_.push_back(std::move(report));
}

std::vector<BugReportController::Report> BugReportController::callReports() const {
    std::lock_guard lock(listMutex_);
    return callReports_;
}

// --- Uploads ------------------------------------------------------------------------------------

std::string BugReportController::serviceUrl(const char* path) const {
    std::string address = ServerRequestSettings::configurationValue(kReportServiceAddress);
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address + path;
}

void BugReportController::uploadReport() {
    std::vector<Report> reports;
    {
        std::lock_guard lock(listMutex_);  // taken and emptied in one hold
        reports.swap(callReports_);
    }
    // Off Wi-Fi, the reports already taken from the list are dropped, not put back.
    if (CommonFunc::GetCurrentPhoneNetType() == kWiFi) uploadReportWithList(reports);
}

bool BugReportController::uploadReportWithList(const std::vector<Report>& reports) {
    return sendUpload(reports) != 0;
}

std::uint64_t BugReportController::sendUpload(const std::vector<Report>& reports) {
    if (!isUpload() || reports.empty()) return 0;
    const std::string content =
        BizJsonWriter{{"brandid", CommonFunc::GetLocalDataText(setting_key::kBrandid)}, {"uid", PublicFunc::GetUserID()},
                      {"v", CommonFunc::GetLocalDataText(setting_key::kVersion)}, {"pv", CommonFunc::GetLocalDataText(setting_key::kPhoneType)},
                      {"call", CommonFunc::GetLocalDataText("phone")}, {"called", ""}}
            .text();
    // Both parts are form values: escaped, so a report's "&", "+", "%" or "=" arrives as written.
    std::string body = "content=" + url_text::percentEscape(content);
    body += "&list=" + url_text::percentEscape(listJson(reports));

    platform::HttpRequest request;
    request.method = "POST";
    request.url = serviceUrl("/reportlist.action");
    request.headers = {{"Content-Type", kFormType}};
    request.body = std::move(body);
    std::lock_guard lock(requestMutex_);
    // The number is added to pendingUploads_ before the request is sent, so even an answer
    // delivered at once finds it there to erase.
    const std::uint64_t upload = ++uploadCount_;
    pendingUploads_.insert(upload);
    // Finished tasks are pruned here, while sending, and uploadFinished never touches
    // reportRequests_, so no task is destroyed from inside its own completion.
    std::erase_if(reportRequests_, [](const auto& task) { return task->isFinished(); });
    reportRequests_.push_back(platform::HttpClient::shared().send(
        std::move(request), [this, upload](platform::HttpResult) { uploadFinished(upload); }));
    platform::Logger::shared().info(kBugReportTag, std::to_string(reports.size()) + " report(s) sent");
    return upload;
}

void BugReportController::uploadFinished(std::uint64_t upload) {
    {
        std::lock_guard lock(requestMutex_);
        pendingUploads_.erase(upload);
    }
    finished_.notify_all();
}

void BugReportController::uploadClientCrashReportWithDetail(const std::string& detail, const std::string& summary) {
    if (!canUploadWithDetail(detail, summary, kHighestLevel)) return;
    // Level 3 is the highest level the filter allows, so a crash report passes unless the lists or
    // the size reject it. It is sent alone and never enters callReports_.
    const std::uint64_t upload = sendUpload({makeReport("client_crash", summary, detail)});
    if (upload != 0) pumpRunLoop(upload);
}

void BugReportController::pumpRunLoop(std::uint64_t upload) {
    // Both waits below stop when the upload leaves pendingUploads_ or when kCrashWait has passed,
    // whichever comes first.
    auto finished = [this, upload] {
        std::lock_guard lock(requestMutex_);
        return !pendingUploads_.contains(upload);
    };
    auto& mainLoop = platform::RunLoop::main();
    if (mainLoop.isCurrent()) {
        // The answer is delivered on this loop: keep it turning.
        mainLoop.runUntil(finished, kCrashWait);
        return;
    }
    // Off the main loop, this thread only sleeps on finished_ until uploadFinished signals it or
    // the time runs out.
    std::unique_lock lock(requestMutex_);
    finished_.wait_for(lock, kCrashWait, [&] { return !pendingUploads_.contains(upload); });
}

void BugReportController::getBugReportConfigure() {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = serviceUrl("/reportcontrol.action");
    request.headers = {{"Content-Type", kFormType}};
    request.body = BizJsonWriter{{"bid", brand()}, {"pv", pv()}, {"v", v()}, {"sipv", sipV()}}.text();
    std::lock_guard lock(requestMutex_);
    // Each new request replaces controlRequest_, so only the latest control request is kept.
    controlRequest_ = platform::HttpClient::shared().send(
        std::move(request), [this](platform::HttpResult result) { controlAnswered(result); });
}

void BugReportController::controlAnswered(const platform::HttpResult& result) {
    // A transport error or a status outside 2xx leaves the upload switch and the size as they
    // were.
    if (!result.ok() || result.response->status / 100 != 2) {
        platform::Logger::shared().info(kBugReportTag, "report control failed: " + (result.ok() ? "status " + std::to_string(result.response->status) : result.error.message));
        return;
    }
    const auto answer = platform::Value::fromJson(result.response->body);
    if (!answer || !server_answer::accepted(*answer)) return;
    // Uploads turn on only for an upflag of 0. A missing upflag reads as -1 and turns uploads off.
    // A missing size reads as 0, which canUploadWithDetail treats as no limit.
    isUpload_.store((*answer)["upflag"].asInt(-1) == 0);
    size_.store(static_cast<int>((*answer)["size"].asInt(0)));
    platform::Logger::shared().info(kBugReportTag, std::string("uploads ") + (isUpload() ? "on" : "off"));
}
