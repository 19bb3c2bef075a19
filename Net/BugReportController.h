#pragma once
// Collects the failure reports the soft phone raises during calls, keeps those that pass the
// filter (brand, platform and version lists, level, size), and uploads them to the operator's
// report service when a call ends on Wi-Fi; a crash report is uploaded at once. Uploads stay
// off until a report-control answer allows them.
//
// The report service address ("kReportServiceAddress"), the brand list ("kReportBrandList")
// and the platform list ("kReportPlatformList") are settings, taken from the client
// configuration while the settings store has none.
#include "platform/foundation/Clock.h"
#include "platform/net/HttpMessage.h"
#include "platform/net/HttpTask.h"
#include "voip/signalling/softphone/SoftPhoneControllerDelegate.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class BugReportController : public SoftPhoneReportDelegate {
public:
    // One report: its four texts, sent in this order.
    struct Report {
        std::string src, category, summary, detail;
        bool operator==(const Report&) const = default;
    };

    static constexpr const char* kReportServiceAddress = "kReportServiceAddress";
    static constexpr const char* kReportBrandList = "kReportBrandList";
    static constexpr const char* kReportPlatformList = "kReportPlatformList";
    static constexpr const char* kDefaultPlatformList = "iphone,iphone-app";

    // The single controller, created on first use (held by a shared pointer so the soft phone
    // can hold it weakly as its report delegate).
    static BugReportController& instance();
    static std::shared_ptr<BugReportController> sharedInstance();
    // Tests: the next instance() builds a new controller from the settings of that moment.
    static void resetForTesting();

    ~BugReportController() override;

    std::string brand() const;
    void setBrand(const std::string& brand);
    std::string pv() const;
    void setPv(const std::string& pv);
    std::string v() const;
    void setV(const std::string& v);
    std::string sipV() const { return "2.0"; }
    int level() const { return level_.load(); }
    void setLevel(int level) { level_.store(level); }
    int size() const { return size_.load(); }
    void setSize(int size) { size_.store(size); }
    bool isUpload() const { return isUpload_.load(); }
    // "INFO", "WARN", "ERROR", "FATAL" for the member level 0 to 3, else "*".
    std::string getReportLevel() const;

    // Any thread: the soft phone's report, kept as a call report with level - 1.
    void softPhoneReportWithLevel(int level, const std::string& detail, const std::string& summary) override;
    // Any thread. The category argument is not used: every stored report is a call report.
    void storeBugReportReport(int level, const std::string& detail, const std::string& summary,
                              const std::string& category);
    bool canUploadWithDetail(const std::string& detail, const std::string& summary, int level) const;

    // Main thread, at the end of a call: on Wi-Fi the call reports are uploaded; in every case
    // the list is emptied.
    void uploadReport();
    // One upload request; false when nothing was sent (uploads off, empty list).
    bool uploadReportWithList(const std::vector<Report>& reports);
    // The crash report, uploaded alone; returns when its request has ended (at most the HTTP
    // time-out later), at once when nothing was sent.
    void uploadClientCrashReportWithDetail(const std::string& detail, const std::string& summary);
    // The report-control request; its answer switches uploads on or off and sets the size.
    void getBugReportConfigure();

    std::vector<Report> callReports() const;

private:
    BugReportController();
    Report makeReport(const char* category, const std::string& summary, const std::string& detail) const;
    std::string serviceUrl(const char* path) const;
    // The upload's number, 0 when nothing was sent.
    std::uint64_t sendUpload(const std::vector<Report>& reports);
    void uploadFinished(std::uint64_t upload);
    void controlAnswered(const platform::HttpResult& result);
    void pumpRunLoop(std::uint64_t upload);

    mutable std::mutex textMutex_;
    std::string brand_, pv_, v_;
    std::atomic<int> level_{2};
    std::atomic<int> size_{0};
    std::atomic<bool> isUpload_{false};

    mutable std::mutex listMutex_;
    std::vector<Report> callReports_;

    std::mutex requestMutex_;
    std::condition_variable finished_;
    std::unique_ptr<platform::HttpTask> controlRequest_;
    // Uploads in flight: a newer one never cancels an older one, which ends on its own.
    std::vector<std::unique_ptr<platform::HttpTask>> reportRequests_;
    std::uint64_t uploadCount_ = 0;         // uploads sent
    std::set<std::uint64_t> pendingUploads_;  // sent, request not ended yet
};
