/*
 * Serialises address-book people, with their group ids, into the JSON text the backup uploads, and
 * converts birthdays between date text and epoch seconds. build inverts the groups into a
 * person-to-groups map, then writes each person through appendPerson, whose small appenders emit
 * the members in their fixed order. Every member after "contactid" is written with a leading
 * comma, so "contactid" must stay first. birthdayText reverses birthdaySeconds and is used by the
 * restore side.
 */
#include "contacts/backup/ContactDocument.h"

#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <utility>

using platform::AddressBookLabels;
using platform::Person;

namespace {

void appendString(std::string& out, const std::string& text) { out += platform::Value(text).toJson(); }

void appendKey(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

void appendOptional(std::string& out, const char* key, const std::optional<std::string>& value) {
    // An empty string counts as absent, so a blank first name produces no "firstname" member.
    if (!value || value->empty()) return;
    out += ',';
    appendKey(out, key);
    appendString(out, *value);
}

const char* phoneKey(const std::string& label) {
    if (label == AddressBookLabels::kWork) return "phoneWork";
    if (label == AddressBookLabels::kHome) return "phoneHome";
    if (label == AddressBookLabels::kHomeFax) return "faxHome";
    if (label == AddressBookLabels::kWorkFax) return "faxWork";
    // Every other label, custom ones included, lands in the general array.
    return "mobileGeneral";
}

void appendAddresses(std::string& out, const Person& person) {
    bool work = false;
    bool home = false;
    for (const auto& [label, address] : person.addresses) {
        const bool isWork = label == AddressBookLabels::kWork;
        if (!isWork && label != AddressBookLabels::kHome) continue;
        bool& seen = isWork ? work : home;
        // A second address of a kind already written ends the whole walk: labels home A, home B,
        // work C send only addressHome A.
        if (seen) return;
        seen = true;
        out += ',';
        appendKey(out, isWork ? "addressWork" : "addressHome");
        // The parts are joined without separators, so the restore can only store the result as the
        // street.
        appendString(out, address.country + address.state + address.city + address.street);
        if (!address.zip.empty()) {
            out += ',';
            appendKey(out, isWork ? "postcodeWork" : "postcodeHome");
            appendString(out, address.zip);
        }
    }
}

void appendPhones(std::string& out, const Person& person) {
    // Kinds in the order of their first number; later numbers in front.
    std::vector<std::pair<const char*, std::vector<const std::string*>>> kinds;
    for (const auto& [label, number] : person.phones) {
        const char* key = phoneKey(label);
        auto kind = kinds.begin();
        while (kind != kinds.end() && std::string_view(kind->first) != key) ++kind;
        if (kind == kinds.end()) {
            kinds.push_back({key, {}});
            kind = std::prev(kinds.end());
        }
        // Front insertion reverses numbers within a kind: mobile 1, work 2, mobile 3 gives
        // mobileGeneral [3,1] then phoneWork [2]. The pointers refer into person.phones, which
        // outlives this function.
        kind->second.insert(kind->second.begin(), &number);
    }
    for (const auto& [key, numbers] : kinds) {
        out += ',';
        appendKey(out, key);
        out += '[';
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (i) out += ',';
            appendString(out, *numbers[i]);
        }
        out += ']';
    }
}

void appendPerson(std::string& out, const Person& person, const std::vector<platform::RecordId>* groupIds) {
    out += '{';
    appendKey(out, "contactid");
    out += std::to_string(person.recordId);
    if (groupIds) {
        out += ',';
        appendKey(out, "gid");
        out += '[';
        if (groupIds->empty()) out += '0';
        for (std::size_t i = 0; i < groupIds->size(); ++i) {
            if (i) out += ',';
            out += std::to_string((*groupIds)[i]);
        }
        out += ']';
    }
    appendOptional(out, "firstname", person.firstName);
    appendOptional(out, "lastname", person.lastName);
    appendOptional(out, "nickname", person.nickname);
    if (person.birthday) {
        // A birthday that does not parse is dropped silently rather than sent as text.
        if (auto seconds = ContactDocument::birthdaySeconds(*person.birthday)) {
            out += ',';
            appendKey(out, "birthday");
            out += std::to_string(*seconds);
        }
    }
    appendOptional(out, "company", person.organization);
    appendOptional(out, "department", person.department);
    appendOptional(out, "postion", person.jobTitle);
    if (!person.emails.empty()) {
        out += ',';
        appendKey(out, "emailGeneral");
        out += '[';
        for (std::size_t i = 0; i < person.emails.size(); ++i) {
            if (i) out += ',';
            // Only the address text is sent; the labels are lost, so the restore labels every
            // e-mail work.
            appendString(out, person.emails[i].value);
        }
        out += ']';
    }
    appendAddresses(out, person);
    appendPhones(out, person);
    out += '}';
}

}  // namespace

std::string ContactDocument::build(const std::vector<std::shared_ptr<Person>>& people,
                                   const std::vector<std::shared_ptr<platform::Group>>& groups) {
    // Each person's groups, in group order.
    std::map<platform::RecordId, std::vector<platform::RecordId>> groupsOf;
    for (const auto& group : groups)
        for (platform::RecordId member : group->members) {
            auto& ids = groupsOf[member];
            // A member listed twice in one group gets that group's id once, because one group's
            // pushes for a member are consecutive.
            if (ids.empty() || ids.back() != group->recordId) ids.push_back(group->recordId);
        }
    // With groups present, a person in none points here and gets "gid":[0]; with no groups, ids
    // stays null and no "gid" is written.
    static const std::vector<platform::RecordId> kNoGroup;
    std::string out = "[";
    bool first = true;
    for (const auto& person : people) {
        if (!person) continue;
        if (!first) out += ',';
        first = false;
        const std::vector<platform::RecordId>* ids = nullptr;
        if (!groups.empty()) {
            auto found = groupsOf.find(person->recordId);
            ids = found == groupsOf.end() ? &kNoGroup : &found->second;
        }
        appendPerson(out, *person, ids);
    }
    out += ']';
    return out;
}

std::optional<std::int64_t> ContactDocument::birthdaySeconds(std::string_view birthday) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    char rest = 0;
    const std::string text(birthday);
    // The exact length and the trailing %c reject extra or misplaced characters: "1990-05-17"
    // scans 3 values, while "199-05-170" scans a fourth into rest and is refused.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &rest) != 3)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    // ok() rejects scannable but impossible dates such as 2023-02-30; "1970-01-02" yields 86400.
    if (!date.ok()) return std::nullopt;
    const std::chrono::sys_days days{date};
    return std::chrono::duration_cast<std::chrono::seconds>(days.time_since_epoch()).count();
}

std::string ContactDocument::birthdayText(std::int64_t seconds) {
    const std::chrono::sys_seconds instant{std::chrono::seconds{seconds}};
    // Flooring to whole days keeps instants before 1970 on their date: -1 gives 1969-12-31, not
    // 1970-01-01.
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(instant)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}
