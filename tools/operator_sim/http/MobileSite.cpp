#include "tools/operator_sim/http/MobileSite.h"

#include "tools/operator_sim/http/DefaultDataSet.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <map>
#include <sstream>
#include <vector>

namespace operator_sim {
namespace {

// A page for a phone's screen, 320 points wide: the site's own width, a text size a person
// reads there, and tables whose columns are set apart by rules and padding.
HttpServerReply page(int status, const std::string& title, const std::string& body) {
    return HttpServerReply::text(
        status,
        "<!doctype html><html><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
            title +
            "</title><style>"
            "body{font-family:sans-serif;font-size:16px;margin:12px}"
            "h1{font-size:22px;margin:0 0 12px}"
            "table{border-collapse:collapse;width:100%;font-size:14px}"
            "th,td{border:1px solid #bbb;padding:6px 4px;text-align:left;white-space:nowrap}"
            "th{background:#eee}"
            "td.amount,th.amount{text-align:right}"
            "</style></head><body><h1>" +
            title + "</h1>" + body + "</body></html>",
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
        return page(200, "资费说明",
                    "<table><tr><th>通话方式</th><th class=\"amount\">资费</th></tr>"
                    "<tr><td>直拨</td><td class=\"amount\">0.10元/分钟</td></tr>"
                    "<tr><td>回拨</td><td class=\"amount\">0.15元/分钟</td></tr></table>");
    if (request.path != kAutoLoginPath) return std::nullopt;
    const std::string refused = checkAutoLogin(request.rawQuery, account);
    if (!refused.empty()) return page(403, "登录失败", "<p>" + refused + "</p>");
    // One column each for when, whom, how long and what it cost, under their headings; the
    // date and the time on lines of their own so the four fit the phone's width.
    return page(200, "话单查询",
                "<p>账号：" + account.uid +
                    "</p><table><tr><th>时间</th><th>号码</th><th>时长</th><th class=\"amount\">费用</th></tr>"
                    "<tr><td>2026-12-01<br>10:00</td><td>13800000000</td><td>3分钟</td>"
                    "<td class=\"amount\">0.30元</td></tr></table><p>余额：" +
                    account.basicBalance + "元</p>");
}

}  // namespace operator_sim
