/*
 * Holds the server address and the call record behind one mutex, and builds the kits' HTTP reads
 * on the shared client. getJson appends the percent-encoded query to the server address and
 * narrows getBytes' body to a JSON dictionary. listOf then takes a bounded list out of a
 * successful answer.
 */
#include "platform/kits/promotion/PromotionKit.h"

#include "platform/foundation/Logger.h"
#include "platform/net/HttpClient.h"

#include <QByteArray>
#include <QUrl>

namespace platform {

PromotionKit& PromotionKit::shared() {
    static PromotionKit kit;
    return kit;
}

void PromotionKit::reset() {
    PromotionKit& kit = shared();
    std::lock_guard lock(kit.mutex_);
    kit.serverAddress_.clear();
    // Only the two fields are cleared; the shared object itself stays in place.
    kit.calls_.clear();
}

void PromotionKit::setServerAddress(const std::string& address) {
    std::lock_guard lock(mutex_);
    serverAddress_ = address;
}

std::string PromotionKit::serverAddress() const {
    std::lock_guard lock(mutex_);
    return serverAddress_;
}

void PromotionKit::record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

std::vector<std::string> PromotionKit::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::unique_ptr<HttpTask> PromotionKit::getJson(const std::string& path, const Query& query,
                                                std::function<void(std::optional<Value>)> done) const {
    std::string url = serverAddress() + path;
    // Example: path "/promo/banner" with {{"key","a b"}} gives the server address plus
    // "/promo/banner?key=a%20b"; every later pair is joined with '&'.
    char separator = '?';
    for (const auto& [name, value] : query) {
        url += separator + name + "=" + QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
        separator = '&';
    }
    return getBytes(url, [done = std::move(done)](std::optional<std::string> body) {
        std::optional<Value> parsed = body ? Value::fromJson(*body) : std::nullopt;
        // A JSON array or scalar counts as failure, so callers can always index the answer as a
        // dictionary.
        if (parsed && parsed->kind() != Value::Kind::Dictionary) parsed.reset();
        done(std::move(parsed));
    });
}

const Value::Array* PromotionKit::listOf(const std::optional<Value>& answer, const std::string& key) {
    if (!answer || (*answer)["result"].asInt(-1) != 0) return nullptr;
    const Value::Array* list = (*answer)[key].array();
    // A list of exactly kListBound (256) entries still passes; 257 entries are refused.
    if (list && list->size() > kListBound) {
        Logger::shared().warning("promotion", "refused " + key + " (" + std::to_string(list->size()) +
                                                  " entries, at most " + std::to_string(kListBound) + ")");
        return nullptr;
    }
    return list;
}

std::unique_ptr<HttpTask> PromotionKit::getBytes(const std::string& url,
                                                 std::function<void(std::optional<std::string>)> done) {
    HttpRequest request;
    request.url = url;
    return HttpClient::shared().send(std::move(request), [done = std::move(done)](HttpResult result) {
        // Transport errors and every status other than 200, other 2xx codes included, reach done
        // as nullopt.
        if (!result.ok() || result.response->status != 200) {
            done(std::nullopt);
            return;
        }
        done(std::move(result.response->body));
    });
}

}  // namespace platform
