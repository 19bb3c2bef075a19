#include "app/ServerAnswerLimits.h"

#include "platform/foundation/Logger.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

using platform::Value;

namespace {

constexpr char kServerAnswerLimitsTag[] = "config";

constexpr std::array<std::pair<std::string_view, ServerAnswerLimits::Kind>, 42> kKeyKinds{{
    {"url_help", ServerAnswerLimits::Kind::WebAddress},
    {"url_tariff", ServerAnswerLimits::Kind::WebAddress},
    {"product_id_url", ServerAnswerLimits::Kind::WebAddress},
    {"charge_record_url", ServerAnswerLimits::Kind::WebAddress},
    {"update_addr", ServerAnswerLimits::Kind::WebAddress},
    {"wapsite", ServerAnswerLimits::Kind::WebAddress},
    {"website", ServerAnswerLimits::Kind::WebAddress},
    {"sip_addr", ServerAnswerLimits::Kind::List},
    {"sip_port", ServerAnswerLimits::Kind::List},
    {"paytypes", ServerAnswerLimits::Kind::List},
    {"goods_list", ServerAnswerLimits::Kind::List},
    {"syslist", ServerAnswerLimits::Kind::List},
    {"service_phone", ServerAnswerLimits::Kind::PhoneNumber},
    {"service_qq", ServerAnswerLimits::Kind::PhoneNumber},
    {"flag", ServerAnswerLimits::Kind::Word},
    {"id", ServerAnswerLimits::Kind::Word},
    {"mandatory", ServerAnswerLimits::Kind::Word},
    {"new_version", ServerAnswerLimits::Kind::Word},
    {"hidefunction", ServerAnswerLimits::Kind::Word},
    {"end_time", ServerAnswerLimits::Kind::Word},
    {"reg_award_switch", ServerAnswerLimits::Kind::Word},
    {"invitedflag", ServerAnswerLimits::Kind::Word},
    {"channelid", ServerAnswerLimits::Kind::Word},
    {"invitedby", ServerAnswerLimits::Kind::Word},
    {"invitedway", ServerAnswerLimits::Kind::Word},
    // A goods entry or pay type is a row of the recharge screen; with the lists' bounds these
    // keep the stored goods and pay types far below a megabyte.
    {"desc", ServerAnswerLimits::Kind::Word},
    {"paytype", ServerAnswerLimits::Kind::Word},
    {"paykind", ServerAnswerLimits::Kind::Word},
    {"price", ServerAnswerLimits::Kind::Word},
    {"goods_id", ServerAnswerLimits::Kind::Word},
    {"goods_type", ServerAnswerLimits::Kind::Word},
    {"des", ServerAnswerLimits::Kind::Word},
    {"name", ServerAnswerLimits::Kind::Word},
    {"apple_id", ServerAnswerLimits::Kind::Word},
    {"defaultconfig", ServerAnswerLimits::Kind::Object},
    {"bootini", ServerAnswerLimits::Kind::Object},
    {"driect_call", ServerAnswerLimits::Kind::Object},
    {"upgradeinfo", ServerAnswerLimits::Kind::Object},
    {"serviceconfig", ServerAnswerLimits::Kind::Object},
    {"templateconfig", ServerAnswerLimits::Kind::Object},
    {"recommend_url", ServerAnswerLimits::Kind::Object},
    {"reg_award_tip", ServerAnswerLimits::Kind::Object},
}};

// Far above what the service has ever sent (a handful of servers and pay types, a few dozen
// goods, the messages of some weeks), far below what would swell the settings archive.
constexpr std::size_t kServerListBound = 64;
constexpr std::size_t kEntryListBound = 256;
constexpr std::array<std::pair<std::string_view, std::size_t>, 3> kShortLists{{
    {"sip_addr", kServerListBound},
    {"sip_port", kServerListBound},
    {"paytypes", kServerListBound},
}};

const char* kindName(ServerAnswerLimits::Kind kind) {
    switch (kind) {
    case ServerAnswerLimits::Kind::WebAddress: return "a web address";
    case ServerAnswerLimits::Kind::Host: return "a server";
    case ServerAnswerLimits::Kind::PhoneNumber: return "a phone number";
    case ServerAnswerLimits::Kind::Word: return "a short value";
    case ServerAnswerLimits::Kind::Text:
    case ServerAnswerLimits::Kind::Any: return "a text";
    case ServerAnswerLimits::Kind::List: return "a list";
    case ServerAnswerLimits::Kind::Object: return "an object";
    }
    return "a value";
}

bool fitsType(const Value& value, ServerAnswerLimits::Kind kind) {
    if (value.isNull()) return true;
    switch (kind) {
    case ServerAnswerLimits::Kind::Any: return true;
    case ServerAnswerLimits::Kind::List: return value.isArray();
    case ServerAnswerLimits::Kind::Object: return value.isDictionary();
    default: return value.isText() || value.isNumber();
    }
}

// Whether a list entry is of its list's kind: a text (or number) in a list of servers or
// ports, an object in a list of pay types, goods or messages. A null, which a member may be,
// is no entry of such a list.
bool fitsEntry(const Value& entry, ServerAnswerLimits::Kind kind) { return !entry.isNull() && fitsType(entry, kind); }

// The kind of the entries of a list kept under `key`.
ServerAnswerLimits::Kind entryKind(std::string_view key) {
    if (key == "sip_addr") return ServerAnswerLimits::Kind::Host;
    if (key == "sip_port") return ServerAnswerLimits::Kind::Word;
    if (ServerAnswerLimits::kindOfKey(key) == ServerAnswerLimits::Kind::List)
        return ServerAnswerLimits::Kind::Object;
    return ServerAnswerLimits::Kind::Any;
}

class AnswerWalk {
public:
    explicit AnswerWalk(std::string_view answer) : answer_(answer) {}

    // False when the value is refused (too long, a list too long or holding an entry of
    // another type, or holding a refused list entry's text).
    bool check(Value& value, const std::string& path, ServerAnswerLimits::Kind kind) {
        if (!fitsType(value, kind)) noteWrongType(path, kind);
        if (const std::string* text = value.text()) return checkText(*text, path, kind);
        if (Value::Dictionary* members = value.dictionary()) return checkMembers(*members, path);
        if (Value::Array* entries = value.array()) return checkEntries(*entries, path);
        return true;
    }

    std::vector<std::string> takeRefused() { return std::move(refused_); }

private:
    bool checkText(const std::string& text, const std::string& path,
                   ServerAnswerLimits::Kind kind) {
        if (kind == ServerAnswerLimits::Kind::List || kind == ServerAnswerLimits::Kind::Object ||
            kind == ServerAnswerLimits::Kind::Any)
            kind = ServerAnswerLimits::Kind::Text;
        const std::size_t bound = ServerAnswerLimits::boundOf(kind);
        if (text.size() <= bound) return true;
        refuse(path, std::to_string(text.size()) + " bytes, at most " + std::to_string(bound) + " for " +
                         kindName(kind));
        return false;
    }

    // A member of the wrong type is dropped here, so that no reader keeps it; a refused one
    // is removed, except inside a list entry, which then goes whole.
    bool checkMembers(Value::Dictionary& members, const std::string& path) {
        for (auto it = members.begin(); it != members.end();) {
            const std::string memberPath = path.empty() ? it->first : path + "." + it->first;
            const ServerAnswerLimits::Kind kind = ServerAnswerLimits::kindOfKey(it->first);
            if (!fitsType(it->second, kind)) {
                noteWrongType(memberPath, kind);
                refused_.push_back(memberPath);
                it = members.erase(it);
            } else if (check(it->second, memberPath, kind)) {
                ++it;
            } else if (insideEntry_ > 0) {
                return false;
            } else {
                it = members.erase(it);
            }
        }
        return true;
    }

    // A list past its bound, or holding an entry of another type than its own (a list inside
    // a list of servers, say), is refused whole before its entries are looked into: one log
    // line, and nothing of it stored.
    bool checkEntries(Value::Array& entries, const std::string& path) {
        const std::string key = path.substr(path.rfind('.') + 1);
        const std::size_t bound = ServerAnswerLimits::entryBoundOf(key);
        if (entries.size() > bound) {
            refuse(path, std::to_string(entries.size()) + " entries, at most " + std::to_string(bound) +
                             " for this list");
            return false;
        }
        const ServerAnswerLimits::Kind kind = entryKind(key);
        const auto stranger = std::find_if(entries.begin(), entries.end(),
                                           [&](const Value& entry) { return !fitsEntry(entry, kind); });
        if (stranger != entries.end()) {
            refuse(path, "entry " + std::to_string(stranger - entries.begin()) + " is not " + kindName(kind));
            return false;
        }
        ++insideEntry_;
        std::size_t index = 0;
        std::erase_if(entries, [&](Value& entry) {
            return !check(entry, path + "[" + std::to_string(index++) + "]", kind);
        });
        --insideEntry_;
        return true;
    }

    void refuse(const std::string& path, const std::string& why) {
        refused_.push_back(path);
        platform::Logger::shared().warning(kServerAnswerLimitsTag,
                                           std::string(answer_) + ": refused " + path + " (" + why + ")");
    }

    void noteWrongType(const std::string& path, ServerAnswerLimits::Kind kind) {
        if (wrongTypeLogged_) return;
        wrongTypeLogged_ = true;
        platform::Logger::shared().warning(kServerAnswerLimitsTag, std::string(answer_) + ": " + path +
                                                     " is not " + kindName(kind) +
                                                     "; values of the wrong type are dropped");
    }

    std::string_view answer_;
    int insideEntry_ = 0;
    bool wrongTypeLogged_ = false;
    std::vector<std::string> refused_;
};

}  // namespace

ServerAnswerLimits::Kind ServerAnswerLimits::kindOfKey(std::string_view key) {
    const auto found = std::find_if(kKeyKinds.begin(), kKeyKinds.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    return found == kKeyKinds.end() ? Kind::Any : found->second;
}

std::size_t ServerAnswerLimits::boundOf(Kind kind) {
    switch (kind) {
    case Kind::WebAddress: return 2048;
    case Kind::Host: return 255;
    case Kind::PhoneNumber: return 64;
    case Kind::Word: return 256;
    case Kind::Text:
    case Kind::Any: return 4096;
    case Kind::List:
    case Kind::Object: return 0;
    }
    return 0;
}

std::size_t ServerAnswerLimits::entryBoundOf(std::string_view key) {
    const auto found = std::find_if(kShortLists.begin(), kShortLists.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    return found == kShortLists.end() ? kEntryListBound : found->second;
}

ServerAnswerLimits::Checked ServerAnswerLimits::check(Value reply, std::string_view answer) {
    AnswerWalk walk(answer);
    walk.check(reply, "", Kind::Object);
    return Checked{std::move(reply), walk.takeRefused()};
}

Value ServerAnswerLimits::checked(Value reply, std::string_view answer) {
    return check(std::move(reply), answer).reply;
}

bool ServerAnswerLimits::refusedAt(const std::vector<std::string>& refused, std::string_view path) {
    return std::any_of(refused.begin(), refused.end(), [&](const std::string& taken) {
        return path.starts_with(taken) && (path.size() == taken.size() || path[taken.size()] == '.');
    });
}

bool ServerAnswerLimits::listCutAt(const std::vector<std::string>& refused, std::string_view path) {
    return refusedAt(refused, path) || std::any_of(refused.begin(), refused.end(), [&](const std::string& taken) {
               return taken.size() > path.size() && taken.starts_with(path) && taken[path.size()] == '[';
           });
}
