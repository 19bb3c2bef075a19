/*
 * Sends a signed order to the payment client through its URL scheme and reads the client's result
 * URL back. payOrder escapes the order and the return scheme into a client URL and opens it with
 * the application. resultFromURL accepts a URL whose part after "://" starts with the result host,
 * and reads its status, memo, result and sign through queryValue. resultURL writes URLs of that
 * same shape.
 */
#include "platform/kits/payment/PaymentService.h"

#include "platform/kits/payment/PaymentOrder.h"
#include "platform/ui/Application.h"

#include <charconv>

namespace platform::payment {

PaymentService& PaymentService::shared() {
    // A function-local static, built on the first call; there is one instance per process.
    static PaymentService service;
    return service;
}

int PaymentService::payOrder(const std::string& signedOrder, const std::string& appScheme) {
    const std::string url = std::string(kClientScheme) + "://pay?order=" + percentEscape(signedOrder) +
                            "&scheme=" + percentEscape(appScheme);
    auto& application = platform::ui::Application::shared();
    // Returns 1 both when nothing can open the scheme and when opening the URL fails.
    if (!application.canOpenURL(url)) return 1;
    return application.openURL(url) ? 0 : 1;
}

std::optional<std::string> queryValue(const std::string& url, const std::string& name) {
    const std::size_t question = url.find('?');
    if (question == std::string::npos) return std::nullopt;
    std::size_t at = question + 1;
    while (at <= url.size()) {
        std::size_t end = url.find('&', at);
        if (end == std::string::npos) end = url.size();
        const std::string pair = url.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        // A pair with no "=" is compared whole against the name and yields an empty value. The
        // first matching pair wins, so a repeated name returns its first value.
        if (pair.substr(0, equals) == name) {
            return equals == std::string::npos ? std::string() : percentUnescape(pair.substr(equals + 1));
        }
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<PaymentResult> PaymentService::resultFromURL(const std::string& url) const {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    const std::string rest = url.substr(schemeEnd + 3);
    // Only the start of what follows "://" is compared with the host; the scheme itself is not
    // checked.
    if (rest.compare(0, std::char_traits<char>::length(kResultHost), kResultHost) != 0) return std::nullopt;
    const auto status = queryValue(url, "status");
    if (!status) return std::nullopt;
    PaymentResult result;
    // The status must be a whole decimal integer. "100" parses, but "100x" leaves characters
    // unread and "" fails, so either URL is rejected.
    const auto [end, error] = std::from_chars(status->data(), status->data() + status->size(), result.statusCode);
    if (error != std::errc() || end != status->data() + status->size()) return std::nullopt;
    // A missing memo, result or sign becomes an empty string rather than rejecting the URL.
    result.statusMessage = queryValue(url, "memo").value_or("");
    result.resultString = queryValue(url, "result").value_or("");
    result.signString = queryValue(url, "sign").value_or("");
    return result;
}

std::string PaymentService::resultURL(const std::string& appScheme, const PaymentResult& result) {
    return appScheme + "://" + kResultHost + "?status=" + std::to_string(result.statusCode) +
           "&memo=" + percentEscape(result.statusMessage) + "&result=" + percentEscape(result.resultString) +
           "&sign=" + percentEscape(result.signString);
}

}  // namespace platform::payment
