#pragma once
// What the promotion kits share: where the promotion server is, its JSON and image downloads,
// and a record of every call the application makes into the kits (tests read it; nothing
// leaves the device but the kits' own requests). Main thread, except the record (any thread).
#include "platform/foundation/Value.h"
#include "platform/net/HttpTask.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class PromotionKit {
public:
    using Query = std::vector<std::pair<std::string, std::string>>;

    static PromotionKit& shared();
    // Tests: no server address, no calls recorded.
    static void reset();

    // "http://host:port", without a path; the kits' requests go there.
    void setServerAddress(const std::string& address);
    std::string serverAddress() const;

    // One line per call into a kit ("banner.init key=... slot=..."), oldest first.
    void record(const std::string& call);
    std::vector<std::string> calls() const;

    // GET of the path with the query (values escaped); the completion runs on the main loop
    // with the answer's JSON object, or nothing for a failure, an error status or a body that
    // is no JSON object. Destroying the task drops the completion.
    [[nodiscard]] std::unique_ptr<HttpTask> getJson(const std::string& path, const Query& query,
                                                    std::function<void(std::optional<Value>)> done) const;
    // Recommended applications or ad-wall offers in one answer: far more than a screen ever
    // shows, far fewer than would stall it.
    static constexpr std::size_t kListBound = 256;
    // The list under `key` of a successful answer (result 0), or nothing. A list longer than
    // kListBound is refused whole, with one log line naming the key.
    static const Value::Array* listOf(const std::optional<Value>& answer, const std::string& key);

    // GET of an http/https address; the completion gets the body of a 200 answer, else nothing.
    [[nodiscard]] static std::unique_ptr<HttpTask> getBytes(const std::string& url,
                                                            std::function<void(std::optional<std::string>)> done);

private:
    mutable std::mutex mutex_;
    std::string serverAddress_;
    std::vector<std::string> calls_;
};

}  // namespace platform
