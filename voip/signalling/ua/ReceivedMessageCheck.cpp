#include "voip/signalling/ua/ReceivedMessageCheck.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <optional>
#include <vector>

#include "voip/signalling/ua/RawSipMessage.h"

namespace ua {

namespace {

constexpr std::size_t kCSeqDigitsMax = 10;  // 2^31 has 10 digits
constexpr unsigned long long kCSeqLimit = 1ULL << 31;
constexpr std::size_t kDeltaSecondsDigitsMax = 10;  // 2^32 - 1 has 10 digits

// Methods the stack or the layer above answers; any other gets 501 here.
constexpr std::array<std::string_view, 14> kKnownMethods = {
    "INVITE", "ACK",   "CANCEL", "BYE",    "OPTIONS", "REGISTER", "INFO",
    "NOTIFY", "REFER", "MESSAGE", "UPDATE", "PRACK",  "PUBLISH",  "SUBSCRIBE",
};

constexpr std::array<std::string_view, 4> kSingleHeaders = {"To", "From", "Call-ID", "CSeq"};

// Extensions a far end may require of us: a Replaces header names the call an INVITE takes
// over (RFC 3891), and session timers are what our Supported header offers (RFC 4028).
constexpr std::array<std::string_view, 2> kSupportedOptionTags = {"replaces", "timer"};

MessageCheck refuse(int status, std::string reason) {
    MessageCheck check;
    check.action = MessageCheck::Action::Refuse;
    check.status = status;
    check.reason = std::move(reason);
    check.answerable = true;
    return check;
}

MessageCheck drop(std::string why, bool answerable = false) {
    MessageCheck check;
    check.action = MessageCheck::Action::Drop;
    check.reason = std::move(why);
    check.answerable = answerable;
    return check;
}

bool received_message_check_is_token_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("-.!%*_+`'~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), received_message_check_is_token_char);
}

bool received_message_check_all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
        if (at > start) out.push_back(text.substr(start, at - start));
    }
    return out;
}

bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A value made of digits only, without sign, below the limit; nullopt otherwise.
std::optional<unsigned long long> bounded_number(std::string_view digits, std::size_t maxDigits) {
    if (!received_message_check_all_digits(digits)) return std::nullopt;
    const std::size_t firstSignificant = std::min(digits.find_first_not_of('0'), digits.size());
    digits.remove_prefix(firstSignificant);
    if (digits.size() > maxDigits) return std::nullopt;
    unsigned long long value = 0;
    for (char c : digits) value = value * 10 + static_cast<unsigned long long>(c - '0');
    return value;
}

bool cseq_number_fits(std::string_view number) {
    const auto value = bounded_number(number, kCSeqDigitsMax);
    return value && *value < kCSeqLimit;
}

// Checks shared by requests and responses: the fields that may appear once, the CSeq number
// and the Content-Length. Empty when they pass; the reason otherwise.
std::optional<std::string> header_problem(const RawSipMessage& message) {
    for (std::string_view name : kSingleHeaders) {
        const auto fields = message.fieldsNamed(name);
        if (fields.empty()) return "Missing " + std::string(name) + " Header";
        if (fields.size() > 1) return "Duplicate " + std::string(name) + " Header";
    }
    if (message.fieldsNamed("Via").empty()) return std::string("Missing Via Header");
    const std::string cseqValue = message.firstValue("CSeq").value_or("");
    const auto cseq = words(cseqValue);
    if (cseq.size() != 2 || !is_token(cseq[1])) return std::string("Bad CSeq");
    if (!cseq_number_fits(cseq[0])) return std::string("Bad CSeq Number");

    const auto lengths = message.fieldsNamed("Content-Length");
    if (lengths.size() > 1) return std::string("Duplicate Content-Length Header");
    if (lengths.empty()) {
        if (message.bodyReceived() > 0) return std::string("Missing Content-Length");
        return std::nullopt;
    }
    const auto length = bounded_number(lengths.front()->value, 9);
    if (!length) return std::string("Bad Content-Length");
    if (*length > message.bodyReceived()) return std::string("Content-Length Larger Than Body");
    return std::nullopt;
}

bool answerable(const RawSipMessage& message) {
    if (message.fieldsNamed("Via").empty()) return false;
    for (std::string_view name : {"From", "To", "Call-ID"}) {
        const auto value = message.firstValue(name);
        if (!value || value->empty()) return false;
    }
    const auto cseq = message.firstValue("CSeq");
    if (!cseq) return false;
    const auto parts = words(*cseq);
    return parts.size() >= 2 && is_token(parts[1]);
}

bool valid_scheme(std::string_view scheme) {
    return !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme.front())) != 0 &&
           std::all_of(scheme.begin(), scheme.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' ||
                      c == '.';
           });
}

std::optional<MessageCheck> request_uri_problem(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos || !valid_scheme(uri.substr(0, colon))) {
        return refuse(400, "Bad Request-URI");
    }
    const std::string_view scheme = uri.substr(0, colon);
    if (!same_text(scheme, "sip") && !same_text(scheme, "sips")) {
        return refuse(416, "Unsupported URI Scheme");
    }
    // '?' may stand in the user part; after the host it starts headers, which a
    // Request-URI may not carry.
    const std::size_t at = uri.rfind('@');
    const std::string_view hostPart = uri.substr(at == std::string_view::npos ? colon + 1 : at + 1);
    if (hostPart.find('?') != std::string_view::npos) {
        return refuse(400, "Headers Not Allowed In Request-URI");
    }
    return std::nullopt;
}

bool date_in_gmt(std::string_view date) {
    const auto parts = words(date);
    return !parts.empty() && parts.back() == "GMT";
}

MessageCheck check_response(const RawSipMessage& message) {
    const auto& parts = message.startParts();
    if (!same_text(parts[0], "SIP/2.0")) return drop("response of SIP version " + parts[0]);
    const auto status = parts.size() >= 2 ? bounded_number(parts[1], 3) : std::nullopt;
    if (!status || parts[1].size() != 3 || *status < 100 || *status > 699) {
        return drop("response with a bad status code");
    }
    if (const auto problem = header_problem(message)) return drop("response: " + *problem);
    return {};
}

MessageCheck check_request(const RawSipMessage& message) {
    if (!answerable(message)) return drop("request without readable Via, From, To, Call-ID or CSeq");
    const auto& parts = message.startParts();
    if (parts.size() != 3 || !is_token(parts[0]) || parts[1].empty()) {
        return refuse(400, "Bad Request-Line");
    }
    if (!same_text(parts[2], "SIP/2.0")) {
        if (parts[2].size() > 4 && same_text(parts[2].substr(0, 4), "SIP/")) {
            return refuse(505, "Version Not Supported");
        }
        return refuse(400, "Bad Request-Line");
    }
    if (const auto problem = header_problem(message)) return refuse(400, *problem);
    const std::string cseqValue = message.firstValue("CSeq").value_or("");
    const auto cseq = words(cseqValue);
    if (cseq[1] != parts[0]) return refuse(400, "CSeq Method Mismatch");
    if (auto problem = request_uri_problem(parts[1])) return *problem;
    if (const auto date = message.firstValue("Date"); date && !date_in_gmt(*date)) {
        return refuse(400, "Bad Date");
    }
    // A SUBSCRIBE's time is what the subscription lives on: one that cannot be read is refused
    // rather than taken as another time.
    if (same_text(parts[0], "SUBSCRIBE")) {
        for (const RawHeaderField* expires : message.fieldsNamed("Expires"))
            if (!delta_seconds(expires->value)) return refuse(400, "Bad Expires");
    }
    // Known methods in any case: the stack has always taken "bye" for BYE.
    if (std::none_of(kKnownMethods.begin(), kKnownMethods.end(),
                     [&](std::string_view known) { return same_text(known, parts[0]); })) {
        return refuse(501, "Not Implemented");
    }
    // RFC 3261 8.2.2.3: an ACK or a CANCEL ends what was already taken; it is never refused for
    // an extension.
    if (!same_text(parts[0], "ACK") && !same_text(parts[0], "CANCEL") &&
        !unsupported_option_tags(message).empty()) {
        return refuse(420, "Bad Extension");
    }
    MessageCheck accepted;
    accepted.answerable = true;
    return accepted;
}

bool starts_with_text(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && same_text(text.substr(0, prefix.size()), prefix);
}

bool names_multipart(std::string_view text) {
    constexpr std::string_view kWord = "multipart";
    for (std::size_t at = 0; at + kWord.size() <= text.size(); ++at) {
        if (same_text(text.substr(at, kWord.size()), kWord)) return true;
    }
    return false;
}


bool received_message_check_has_tag(std::string_view field) {
    std::string packed;
    for (char c : field) {
        if (c != ' ' && c != '\t') packed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return packed.find(";tag=") != std::string::npos;
}

} // namespace

std::optional<std::uint32_t> delta_seconds(std::string_view text) {
    const auto value = bounded_number(text, kDeltaSecondsDigitsMax);
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::vector<std::string> unsupported_option_tags(const RawSipMessage& message) {
    std::vector<std::string> unsupported;
    for (const RawHeaderField* field : message.fieldsNamed("Require")) {
        std::string_view rest = field->value;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            std::string_view tag = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            tag.remove_prefix(std::min(tag.find_first_not_of(" \t"), tag.size()));
            tag = tag.substr(0, tag.find_last_not_of(" \t") + 1);
            if (tag.empty() ||
                std::any_of(kSupportedOptionTags.begin(), kSupportedOptionTags.end(),
                            [&](std::string_view known) { return same_text(known, tag); })) {
                continue;
            }
            if (std::find(unsupported.begin(), unsupported.end(), tag) == unsupported.end())
                unsupported.emplace_back(tag);
        }
    }
    return unsupported;
}

// The parser reads a multipart body part by part and keeps only the last Content-Type of a
// part: the memory of every earlier one is lost, so each datagram carrying such a part would
// grow the process for good. It takes a part's fields from the lines after a boundary up to
// the first empty line (a line ends at CR LF, LF or a lone CR) and counts every field whose
// name starts with "Content-Type". This looks wider, so that nothing it would read slips
// through: in a message that names multipart anywhere (the whole text searched, so that no
// difference between two readers' line ends can hide it), two lines starting with
// "Content-Type" (white space before it ignored) without an empty line between them, in the
// header section or in the body.
bool content_type_doubled_in_a_block(std::string_view text) {
    if (!names_multipart(text)) return false;
    int contentTypes = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find_first_of("\r\n", at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
        if (line.empty()) {
            contentTypes = 0;
        } else {
            line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
            if (starts_with_text(line, "Content-Type") && ++contentTypes == 2) return true;
        }
        if (end == std::string_view::npos) return false;
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        at = end + (crlf ? 2 : 1);
    }
}

MessageCheck check_received_message(std::string_view text) {
    const RawSipMessage message(text);
    MessageCheck check = message.isResponse() ? check_response(message) : check_request(message);
    if (check.action == MessageCheck::Action::Accept) {
        check.length = text.size();
        if (const auto length = message.firstValue("Content-Length")) {
            // Octets after the body (a second message, padding) are not part of this one.
            check.length = message.bodyOffset() + *bounded_number(*length, 9);
        }
        if (content_type_doubled_in_a_block(text.substr(0, check.length))) {
            const std::string problem = "Duplicate Content-Type Header";
            check = message.isResponse() ? drop("response: " + problem) : refuse(400, problem);
        }
    }
    if (check.action == MessageCheck::Action::Refuse && message.startParts()[0] == "ACK") {
        // An ACK is never answered.
        return drop("ACK: " + check.reason, true);
    }
    return check;
}

std::string refusal_answer(std::string_view request, int status, const std::string& reason,
                           const std::string& toTag) {
    const RawSipMessage message(request);
    std::string answer = "SIP/2.0 " + std::to_string(status) + " " + reason + "\r\n";
    for (const RawHeaderField* via : message.fieldsNamed("Via")) {
        answer += "Via: " + via->value + "\r\n";
    }
    answer += "From: " + message.firstValue("From").value_or("") + "\r\n";
    std::string to = message.firstValue("To").value_or("");
    if (!received_message_check_has_tag(to) && !toTag.empty()) to += ";tag=" + toTag;
    answer += "To: " + to + "\r\n";
    answer += "Call-ID: " + message.firstValue("Call-ID").value_or("") + "\r\n";
    answer += "CSeq: " + message.firstValue("CSeq").value_or("") + "\r\n";
    if (status == 420) {
        std::string tags;
        for (const std::string& tag : unsupported_option_tags(message))
            tags += (tags.empty() ? "" : ", ") + tag;
        answer += "Unsupported: " + tags + "\r\n";
    }
    answer += "Reason: SIP;cause=" + std::to_string(status) + ";text=\"" + reason + "\"\r\n";
    answer += "Content-Length: 0\r\n\r\n";
    return answer;
}

std::string refusal_key(std::string_view request) {
    const RawSipMessage message(request);
    const auto vias = message.fieldsNamed("Via");
    return (vias.empty() ? std::string() : vias.front()->value) + "\n" +
           message.firstValue("Call-ID").value_or("") + "\n" +
           message.firstValue("CSeq").value_or("");
}

} // namespace ua
