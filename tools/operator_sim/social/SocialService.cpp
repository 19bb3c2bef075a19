/*
 * Serves three social networks' authorisation, token and posting endpoints, plus their public
 * share pages, from one HttpServer whose handler is handle. handle records every path, then
 * dispatches on the path prefix to sina, tencent or renren, which see the path with the prefix cut
 * off, or answers the callback and share pages itself. All recorded state (paths, posts, share
 * pages, Sina codes, issued tokens, queued failures and the counter) sits behind mutex_, which the
 * copying getters also take. A post is accepted only with a token that an earlier authorise or
 * exchange step issued, so a client must pass through authorisation first.
 */
#include "tools/operator_sim/social/SocialService.h"

#include "platform/foundation/MarkupEscaping.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace operator_sim {
namespace {

// Wraps body in a complete HTML page headed by title; only the title is escaped here, so the body
// goes in as given and every caller escapes what it puts into it.
HttpServerReply page(const std::string& title, const std::string& body, int status = 200) {
    return HttpServerReply::text(status,
                                 "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + platform::markupEscaped(title) +
                                     "</title></head><body style=\"font-size:28px\"><h2>" + platform::markupEscaped(title) + "</h2>" +
                                     body + "</body></html>",
                                 "text/html; charset=utf-8");
}

// The authorisation page: what the application asks for and the two answers.
HttpServerReply authorizePage(const std::string& network, const std::string& allow, const std::string& deny) {
    // Both links are escaped because they carry the client's redirect address, which comes
    // straight from the request.
    return page(network + "授权",
                "<p>应用请求访问你的" + platform::markupEscaped(network) + "账号并发表内容。</p>"
                "<p><a id=\"allow\" href=\"" + platform::markupEscaped(allow) + "\" style=\"font-size:40px\">授权</a></p>"
                "<p><a id=\"deny\" href=\"" + platform::markupEscaped(deny) + "\" style=\"font-size:40px\">拒绝</a></p>");
}

std::string withQuery(const std::string& address, const std::string& query) {
    return address + (address.find('?') == std::string::npos ? "?" : "&") + query;
}

// Takes the parameter from the form body if it is there, else from the query string, else the
// empty string; the form wins when both carry the name.
std::string field(const RawHttpRequest& request, const char* name) {
    if (auto value = request.formValue(name)) return *value;
    return request.queryValue(name).value_or("");
}

}  // namespace

// The server's handler calls back into this object; nothing is served until start.
SocialService::SocialService() : server_([this](const RawHttpRequest& request) { return handle(request); }) {}

// Stopping in the destructor body happens before any member is destroyed, which matters because
// the handler reaches the recorded vectors and mutex_ through this.
SocialService::~SocialService() { stop(); }

bool SocialService::start(std::uint16_t port, const std::string& host, std::string* error) {
    return server_.start(host, port, error);
}

void SocialService::stop() { server_.stop(); }

std::string SocialService::baseUrl() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

// Failures queue per network in call order: two calls for Sina make the next two accepted Sina
// posts fail, one each.
void SocialService::failNextPost(Network network, PostFailure failure) {
    std::lock_guard lock(mutex_);
    failures_.emplace_back(network, failure);
}

// Removes and returns the earliest queued failure for this network only, leaving other networks'
// entries in place; None when nothing is queued for it.
SocialService::PostFailure SocialService::takeFailure(Network network) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(failures_.begin(), failures_.end(), [&](const auto& f) { return f.first == network; });
    if (found == failures_.end()) return PostFailure::None;
    const PostFailure failure = found->second;
    failures_.erase(found);
    return failure;
}

// Each token embeds the shared counter, which Sina codes also advance, so after one Sina authorise
// ("sinacode1") the exchange issues "sina-token-2". It takes mutex_ itself, so no caller may hold
// the lock when calling it. Tokens stay valid for the life of the object.
std::string SocialService::newToken(const char* prefix) {
    std::lock_guard lock(mutex_);
    std::string token = std::string(prefix) + "-token-" + std::to_string(++counter_);
    tokens_.push_back(token);
    return token;
}

// Returns copies under the lock, so a caller can inspect them while requests keep arriving.
std::vector<SocialService::Post> SocialService::posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

std::vector<SocialService::SharePage> SocialService::sharePages() const {
    std::lock_guard lock(mutex_);
    return sharePages_;
}

std::vector<std::string> SocialService::paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

HttpServerReply SocialService::handle(const RawHttpRequest& request) {
    const std::string& path = request.path;
    {
        std::lock_guard lock(mutex_);
        // Every path is recorded first, including those that end in a 404.
        paths_.push_back(path);
    }
    // A prefix test only: "/sinafoo" also goes to sina, as "foo", which matches none of its
    // endpoints and gets a 404.
    auto under = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
    if (under(kSinaPrefix)) return sina(request, path.substr(std::string(kSinaPrefix).size()));
    if (under(kTencentPrefix)) return tencent(request, path.substr(std::string(kTencentPrefix).size()));
    if (under(kRenrenPrefix)) return renren(request, path.substr(std::string(kRenrenPrefix).size()));
    if (path == kCallbackPath) return page("返回应用", "<p>请返回应用。</p>");

    static const char* const kSharePages[] = {"/share/share.php", "/index.php", "/cgi-bin/qzshare/cgi_qzshare_onekey",
                                              "/sharer.do"};
    // A share page records its path and the query in request order before echoing each key and
    // value back escaped.
    if (std::find(std::begin(kSharePages), std::end(kSharePages), path) != std::end(kSharePages)) {
        {
            std::lock_guard lock(mutex_);
            sharePages_.push_back({path, request.query});
        }
        std::string rows;
        for (const auto& [key, value] : request.query)
            rows += "<p><b>" + platform::markupEscaped(key) + "</b>: " + platform::markupEscaped(value) + "</p>";
        return page("分享", rows + "<p><button>发布</button></p>");
    }
    return page("Not Found", "", 404);
}

HttpServerReply SocialService::sina(const RawHttpRequest& request, const std::string& path) {
    // Each page view issues a fresh code and offers it on the allow link; the deny link carries
    // access_denied and kSinaDeclined instead.
    if (path == "/oauth2/authorize") {
        const std::string redirect = field(request, "redirect_uri");
        std::string code;
        {
            std::lock_guard lock(mutex_);
            code = "sinacode" + std::to_string(++counter_);
            sinaCodes_.push_back(code);
        }
        return authorizePage("新浪微博", withQuery(redirect, "code=" + code),
                             withQuery(redirect, "error_uri=%2Foauth2%2Fauthorize&error=access_denied&error_code=" +
                                                     std::to_string(kSinaDeclined)));
    }
    // A code exchanges only once because it is erased on first use, so a repeated or unknown code
    // gets invalid_grant with status 400.
    if (path == "/oauth2/access_token") {
        const std::string code = field(request, "code");
        bool known = false;
        {
            std::lock_guard lock(mutex_);
            auto found = std::find(sinaCodes_.begin(), sinaCodes_.end(), code);
            known = found != sinaCodes_.end();
            if (known) sinaCodes_.erase(found);
        }
        if (!known) return HttpServerReply::json(R"({"error":"invalid_grant","error_code":21325})", 400);
        // newToken runs here, after the lock scope has closed, because it takes mutex_ itself.
        return HttpServerReply::json(
            nlohmann::json{{"access_token", newToken("sina")}, {"expires_in", 86400}, {"uid", "1001"}}.dump());
    }
    // The token is checked before a scripted failure is taken, so a post with an unknown token
    // leaves the queued failure for the next valid post.
    if (path == "/2/statuses/update.json") {
        const std::string token = field(request, "access_token");
        {
            std::lock_guard lock(mutex_);
            if (std::find(tokens_.begin(), tokens_.end(), token) == tokens_.end())
                return HttpServerReply::json(R"({"error":"invalid_access_token","error_code":21332})", 401);
        }
        switch (takeFailure(Network::Sina)) {
            case PostFailure::AlreadyShared:
                return HttpServerReply::json(R"({"error":"repeated weibo text!","error_code":20019})", 400);
            case PostFailure::ServerError:
                return HttpServerReply::json(R"({"error":"system error","error_code":10001})", 500);
            case PostFailure::None: break;
        }
        const std::string text = field(request, "status");
        std::size_t id = 0;
        {
            std::lock_guard lock(mutex_);
            posts_.push_back({Network::Sina, text, token});
            // The id is the post's 1-based position among all networks' posts, so a Sina post made
            // after one Tencent post gets id 2.
            id = posts_.size();
        }
        return HttpServerReply::json(nlohmann::json{{"id", id}, {"text", text}}.dump());
    }
    return page("Not Found", "", 404);
}

HttpServerReply SocialService::tencent(const RawHttpRequest& request, const std::string& path) {
    // The token is minted as soon as the page is shown, even if the user then declines, and is put
    // in a fragment appended to the redirect address as given; only the deny link goes through
    // withQuery.
    if (path == "/cgi-bin/oauth2/authorize") {
        const std::string redirect = field(request, "redirect_uri");
        const std::string token = newToken("tencent");
        return authorizePage("腾讯微博",
                             redirect + "#access_token=" + token + "&expires_in=604800&openid=OPENID1001&openkey=OPENKEY1001",
                             withQuery(redirect, "error=access_denied&code=refused"));
    }
    if (path == "/api/t/add") {
        const std::string token = field(request, "access_token");
        {
            std::lock_guard lock(mutex_);
            // Besides a known token the post needs a non-empty openid; lacking either gets the
            // sign error, sent with no status argument, unlike Sina's 401.
            if (std::find(tokens_.begin(), tokens_.end(), token) == tokens_.end() || field(request, "openid").empty())
                return HttpServerReply::json(R"({"ret":3,"errcode":36,"msg":"check sign error"})");
        }
        // Any queued kind of failure gives this same server-error answer.
        if (takeFailure(Network::Tencent) != PostFailure::None)
            return HttpServerReply::json(R"({"ret":4,"errcode":10,"msg":"server error"})");
        const std::string text = field(request, "content");
        {
            std::lock_guard lock(mutex_);
            posts_.push_back({Network::Tencent, text, token});
        }
        // Every accepted post answers with the same id.
        return HttpServerReply::json(R"({"ret":0,"errcode":0,"msg":"ok","data":{"id":"1"}})");
    }
    return page("Not Found", "", 404);
}

HttpServerReply SocialService::renren(const RawHttpRequest& request, const std::string& path) {
    // As with Tencent, the token is issued on showing the page and rides in the fragment; the deny
    // link carries kRenrenLoginDenied.
    if (path == "/oauth/authorize") {
        const std::string redirect = field(request, "redirect_uri");
        const std::string token = newToken("renren");
        return authorizePage("人人网", redirect + "#access_token=" + token + "&expires_in=2592000&scope=status_update",
                             withQuery(redirect, "error=login_denied&error_code=" + std::to_string(kRenrenLoginDenied) +
                                                     "&error_description=user%20denied"));
    }
    if (path == "/restserver.do") {
        const std::string token = field(request, "access_token");
        {
            std::lock_guard lock(mutex_);
            if (std::find(tokens_.begin(), tokens_.end(), token) == tokens_.end())
                return HttpServerReply::json(R"({"error_code":2002,"error_msg":"invalid session"})");
        }
        // The method is checked only after the token, so a bad token with an unknown method
        // reports the session error.
        if (field(request, "method") != "status.set")
            return HttpServerReply::json(R"({"error_code":3,"error_msg":"unknown method"})");
        if (takeFailure(Network::Renren) != PostFailure::None)
            return HttpServerReply::json(R"({"error_code":1,"error_msg":"server error"})");
        const std::string text = field(request, "status");
        {
            std::lock_guard lock(mutex_);
            posts_.push_back({Network::Renren, text, token});
        }
        return HttpServerReply::json(R"({"result":1})");
    }
    return page("Not Found", "", 404);
}

}  // namespace operator_sim
