#include "tools/operator_sim/http/MobileSite.h"

#include "tools/operator_sim/http/DefaultDataSet.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <map>
#include <sstream>
#include <vector>

namespace operator_sim {
namespace {

HttpServerReply page(int status, const std::string& title, const std::string& body) {
    return HttpServerReply::text(status,
                                 "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
                                     "</title></head><body style=\"font-size:32px\"><h1>" + title + "</h1>" + body +
                                     "</body></html>",
                                 "text/html; charset=utf-8");
}

// "autoLogin/index/userId/u/pwd/p/targetUrl/t/key/k" -> {userId: u, pwd: p, ...}.
std::map<std::string, std::string> autoLoginFields(const std::string& query) {
    std::vector<std::string> parts;
    std::stringstream in(query);
    for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
    std::map<std::string, std::string> fields;
    if (parts.size() < 2 || parts[0] != "autoLogin" || parts[1] != "index") return fields;
    for (std::size_t i = 2; i + 1 < parts.size(); i += 2) fields[parts[i]] = parts[i + 1];
    return fields;
}

}  // namespace

std::string MobileSite::checkAutoLogin(const std::string& rawQuery, const TestAccount& account) {
    auto fields = autoLoginFields(rawQuery);
    if (fields.empty()) return "地址格式不正确";
    const std::string& uid = fields["userId"];
    const std::string& pwd = fields["pwd"];
    const std::string& target = fields["targetUrl"];
    if (uid != account.uid) return "账号不存在";
    if (pwd != md5Hex(account.password)) return "密码错误";
    if (fields["key"] != md5Hex(uid + pwd + target)) return "校验失败";
    return {};
}

std::optional<HttpServerReply> MobileSite::answer(const RawHttpRequest& request, const TestAccount& account) {
    if (request.path == kNeverPath) return HttpServerReply::neverAnswer();
    if (request.path == kTariffPath)
        return page(200, "资费说明", "<p>直拨 0.10元/分钟</p><p>回拨 0.15元/分钟</p>");
    if (request.path != kAutoLoginPath) return std::nullopt;
    const std::string refused = checkAutoLogin(request.rawQuery, account);
    if (!refused.empty()) return page(403, "登录失败", "<p>" + refused + "</p>");
    return page(200, "话单查询",
                "<p>账号：" + account.uid + "</p><table><tr><td>2026-12-01 10:00</td><td>13800000000</td>"
                "<td>3分钟</td><td>0.30元</td></tr></table><p>余额：" + account.basicBalance + "元</p>");
}

}  // namespace operator_sim
