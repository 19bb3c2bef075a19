#pragma once
// The social networks the client shares to, as far as it meets them, on one local HTTP server:
// per network an authorisation page with the links "授权" and "拒绝" that go back to the
// client's redirect address (Sina with a code, or error_code 21330 when declined; Tencent and
// Renren with a token in the fragment), Sina's code-for-token exchange, and each network's
// post endpoint, which records the status text. Posts can be scripted to fail (Sina's
// error_code 20019 for a text already shared). It also serves the networks' four public share
// pages and records the query each was opened with, decoded.
#include "tools/operator_sim/http/HttpServer.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace operator_sim {

class SocialService {
public:
    enum class Network { Sina, Tencent, Renren };
    enum class PostFailure { None, AlreadyShared, ServerError };

    struct Post {
        Network network;
        std::string text;
        std::string token;  // the token it came with
    };
    struct SharePage {
        std::string path;
        Fields query;  // decoded, in order
    };

    static constexpr const char* kSinaPrefix = "/sina";
    static constexpr const char* kTencentPrefix = "/tencent";
    static constexpr const char* kRenrenPrefix = "/renren";
    static constexpr const char* kCallbackPath = "/callback";
    static constexpr int kSinaDeclined = 21330;
    static constexpr int kSinaAlreadyShared = 20019;
    static constexpr int kRenrenLoginDenied = 20003;

    SocialService();
    ~SocialService();
    SocialService(const SocialService&) = delete;
    SocialService& operator=(const SocialService&) = delete;

    // False, with the reason in *error, when the port cannot be had.
    bool start(std::uint16_t port = 0, const std::string& host = "127.0.0.1", std::string* error = nullptr);
    void stop();
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"
    // Base addresses the client's configuration names for each network.
    std::string sinaAddress() const { return baseUrl() + kSinaPrefix; }
    std::string tencentAddress() const { return baseUrl() + kTencentPrefix; }
    std::string renrenAddress() const { return baseUrl() + kRenrenPrefix; }

    // The next post to the network fails so.
    void failNextPost(Network network, PostFailure failure);

    std::vector<Post> posts() const;
    std::vector<SharePage> sharePages() const;
    // Every request's path, in arrival order.
    std::vector<std::string> paths() const;

private:
    HttpServerReply handle(const RawHttpRequest& request);
    HttpServerReply sina(const RawHttpRequest& request, const std::string& path);
    HttpServerReply tencent(const RawHttpRequest& request, const std::string& path);
    HttpServerReply renren(const RawHttpRequest& request, const std::string& path);
    PostFailure takeFailure(Network network);
    std::string newToken(const char* prefix);

    HttpServer server_;
    mutable std::mutex mutex_;
    std::vector<Post> posts_;
    std::vector<SharePage> sharePages_;
    std::vector<std::string> paths_;
    std::vector<std::string> sinaCodes_;
    std::vector<std::string> tokens_;
    std::vector<std::pair<Network, PostFailure>> failures_;
    int counter_ = 0;
};

}  // namespace operator_sim
