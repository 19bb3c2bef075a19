/*
 * Owns one NumberLocationTable behind a shared_ptr and fills it from a file on a one-wide queue.
 * getAttributionData resolves the path (the override, else the bundle resource), reads and parses
 * the file, stores the result in table_ under mutex_, and only then sets finished_. As a result, a
 * lookup through loadedTable finds either no table or a complete one. Lookups hold their own copy
 * of the shared_ptr, so a later load or reset does not free a table that is still in use.
 */
#include "Common/PhoneNumberAttribution.h"

#include "Common/PublicFunc.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/OperationQueue.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

namespace {

constexpr const char* kTag = "PhoneNumberAttribution";

bool defaultAccountIsChina() { return PublicFunc::isAccountCHN(); }

// Opens at the end so tellg gives the size, then seeks back; an empty file gives an empty buffer,
// which parse rejects at the section count.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

}  // namespace

PhoneNumberAttribution& PhoneNumberAttribution::instance() {
    static PhoneNumberAttribution shared;
    return shared;
}

void PhoneNumberAttribution::resetForTesting() {
    PhoneNumberAttribution& shared = instance();
    // Waits first so that a queued load cannot store a table after the reset has cleared it.
    shared.waitUntilLoaded();
    std::lock_guard lock(shared.mutex_);
    shared.table_.reset();
    shared.accountIsChina_ = nullptr;
    shared.dataFile_.clear();
    shared.loading_ = false;
    shared.finished_ = false;
    shared.failed_ = false;
}

PhoneNumberAttribution::PhoneNumberAttribution()
    : queue_(std::make_unique<platform::OperationQueue>("PhoneNumberAttribution", 1)) {}

PhoneNumberAttribution::~PhoneNumberAttribution() = default;

void PhoneNumberAttribution::loadDataFromFile() {
    queue_->async([this] { getAttributionData(); });
}

void PhoneNumberAttribution::waitUntilLoaded() { queue_->waitUntilIdle(); }

void PhoneNumberAttribution::getAttributionData() {
    // The flags are atomics written without mutex_; the lock guards only table_, dataFile_ and the
    // account query.
    finished_ = false;
    failed_ = false;
    loading_ = true;

    std::string path;
    {
        std::lock_guard lock(mutex_);
        path = dataFile_;
    }
    if (path.empty()) {
        const auto found = platform::Bundle::main().pathForResource("upbkAtt", "dat");
        if (found) path = found->string();
    }

    std::shared_ptr<const NumberLocationTable> parsed;
    // This reason stands only when no path was found; a read failure replaces it here, and a parse
    // failure has parse write its own reason.
    std::string error = "the bundle has no upbkAtt.dat";
    if (!path.empty()) {
        const auto bytes = readWholeFile(path);
        if (!bytes) {
            error = "cannot read " + path;
        } else if (auto table = NumberLocationTable::parse(*bytes, &error)) {
            parsed = std::make_shared<const NumberLocationTable>(std::move(*table));
        }
    }
    if (!parsed) platform::Logger::shared().error(kTag, "number location data not loaded: " + error);

    {
        std::lock_guard lock(mutex_);
        table_ = parsed;
    }
    // A failed load also drops any table stored by an earlier load, because table_ takes the null
    // result.
    failed_ = !parsed;
    loading_ = false;
    finished_ = static_cast<bool>(parsed);
}

std::shared_ptr<const NumberLocationTable> PhoneNumberAttribution::loadedTable() const {
    // finished_ is set true only after table_ has been stored, so it is read before taking the
    // lock.
    if (!finished_) return nullptr;
    std::lock_guard lock(mutex_);
    return table_;
}

bool PhoneNumberAttribution::accountIsChina() const {
    AccountIsChina query;
    {
        std::lock_guard lock(mutex_);
        query = accountIsChina_;
    }
    // The query is copied under the lock and run outside it, so it may call back into this object,
    // setAccountIsChina included, without deadlocking; with no query set, the account helper's
    // flag answers.
    return query ? query() : defaultAccountIsChina();
}

std::string PhoneNumberAttribution::getAttribution(std::string_view number) const {
    const auto table = loadedTable();
    if (!table) return "";
    return table->attribution(number, accountIsChina());
}

int PhoneNumberAttribution::binarySearch(long long prefix) const {
    const auto table = loadedTable();
    if (!table) return -1;
    return table->binarySearch(prefix);
}

std::string PhoneNumberAttribution::getInterSubNumber(std::string_view number, int n) {
    return NumberLocationTable::interSubNumber(number, n);
}

std::string PhoneNumberAttribution::getCityCode(std::string_view number) const {
    const auto table = loadedTable();
    if (!table) return "";
    return table->cityCode(number, accountIsChina());
}

void PhoneNumberAttribution::setAccountIsChina(AccountIsChina query) {
    std::lock_guard lock(mutex_);
    accountIsChina_ = std::move(query);
}

void PhoneNumberAttribution::setDataFile(std::string path) {
    std::lock_guard lock(mutex_);
    dataFile_ = std::move(path);
}
