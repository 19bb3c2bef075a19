#pragma once
// Where a phone number belongs (a Chinese city or province, or a country), from the bundle
// file "upbkAtt.dat". The file is parsed once, in the background on the lookup's own
// one-wide queue; until that has finished every lookup answers "".
//
// Threads: loadDataFromFile may be called from any thread; lookups run on the main thread.
// The parsed table is published under a lock as an immutable snapshot, so a lookup never
// sees a half-built table.
#include "Common/NumberLocationTable.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {
class OperationQueue;
}

class PhoneNumberAttribution {
public:
    // Whether the logged-in account is a China account; picks the China name forms.
    using AccountIsChina = std::function<bool()>;

    // The shared lookup, created on first use.
    static PhoneNumberAttribution& instance();
    // Tests: waits for a running load, then forgets the data, the flags and any account or
    // file override, as if the process had just started.
    static void resetForTesting();

    PhoneNumberAttribution();
    ~PhoneNumberAttribution();
    PhoneNumberAttribution(const PhoneNumberAttribution&) = delete;
    PhoneNumberAttribution& operator=(const PhoneNumberAttribution&) = delete;

    // Queues getAttributionData on the lookup's queue and returns at once.
    void loadDataFromFile();
    // Reads and parses the bundle file (or the file set by setDataFile). A missing, short or
    // damaged file leaves nothing loaded: bLoadDataFinished stays NO, bLoadDataFailed YES.
    void getAttributionData();
    // Blocks until the queued loads have run (start-up code that needs the data, tests).
    void waitUntilLoaded();

    bool bLoadDataing() const { return loading_.load(); }
    void setBLoadDataing(bool value) { loading_.store(value); }
    bool bLoadDataFinished() const { return finished_.load(); }
    void setBLoadDataFinished(bool value) { finished_.store(value); }
    bool bLoadDataFailed() const { return failed_.load(); }

    // Location text of a number in international form ("0086...", "00852..."), or "".
    std::string getAttribution(std::string_view number) const;
    // Index into the China place list for a 7-digit mobile prefix, or -1.
    int binarySearch(long long prefix) const;
    // The number without "+" and leading zeros, cut to its first n characters.
    static std::string getInterSubNumber(std::string_view number, int n);
    // Area code (no leading 0) of the place of a domestic number for a China account, or "".
    std::string getCityCode(std::string_view number) const;

    // The China-account question; by default the account helpers' flag.
    void setAccountIsChina(AccountIsChina query);
    // Reads this file instead of the bundle's "upbkAtt.dat" (tools, tests); empty: the bundle.
    void setDataFile(std::string path);

private:
    std::shared_ptr<const NumberLocationTable> loadedTable() const;
    bool accountIsChina() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const NumberLocationTable> table_;
    AccountIsChina accountIsChina_;
    std::string dataFile_;
    std::atomic<bool> loading_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};
    std::unique_ptr<platform::OperationQueue> queue_;
};
