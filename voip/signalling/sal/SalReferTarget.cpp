#include "voip/signalling/sal/SalReferTarget.h"

#include <osipparser2/osip_parser.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string_view>

#include "voip/signalling/sal/SalReplaces.h"

namespace {

struct SalReferTargetFromDeleter {
    void operator()(osip_from_t* from) const { osip_from_free(from); }
};
using ParsedAddress = std::unique_ptr<osip_from_t, SalReferTargetFromDeleter>;

// One address as RFC 3261 writes one (20.10): outside the display name's quotes a '<' opens
// the URI once and a '>' closes it, and only parameters follow it. A comma outside the URI
// starts a second value, which a Refer-To must not hold (RFC 3515 2.4.1).
bool one_address(std::string_view text) {
    enum class Part { BeforeUri, InUri, AfterUri } part = Part::BeforeUri;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            i += c == '\\' ? 1 : 0;
            quoted = c != '"';
            continue;
        }
        if (c == '"' && part == Part::BeforeUri) {
            quoted = true;
        } else if (c == '<') {
            if (part != Part::BeforeUri) return false;
            part = Part::InUri;
        } else if (c == '>') {
            if (part != Part::InUri) return false;
            part = Part::AfterUri;
        } else if (c == ',' && part != Part::InUri) {
            return false;
        }
    }
    return !quoted && part != Part::InUri;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The URI's headers (after its '?') as written, still escaped: libosip2 unescapes them into
// C strings, where an escaped NUL silently ends the value.
std::string_view written_uri_headers(std::string_view address) {
    const std::size_t open = address.find('<');
    const std::string_view uri = open == std::string_view::npos
                                     ? address
                                     : address.substr(open + 1, address.find('>', open) - open - 1);
    const std::size_t question = uri.find('?');
    return question == std::string_view::npos ? std::string_view() : uri.substr(question + 1);
}

// Whether the URI's headers, unescaped, hold a line break or a NUL: a header of the new
// call's INVITE must never end early or grow lines its writer chose.
bool uri_headers_break_lines(std::string_view written) {
    for (std::size_t i = 0; i < written.size(); ++i) {
        int byte = static_cast<unsigned char>(written[i]);
        if (written[i] == '%' && i + 2 < written.size() && hex_value(written[i + 1]) >= 0 &&
            hex_value(written[i + 2]) >= 0) {
            byte = hex_value(written[i + 1]) * 16 + hex_value(written[i + 2]);
            i += 2;
        }
        if (byte == '\r' || byte == '\n' || byte == '\0') return true;
    }
    return false;
}

bool holds_control_characters(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return std::iscntrl(static_cast<unsigned char>(c)) != 0 && c != '\t';
    });
}

ParsedAddress parse_refer_to_address(const std::string& text) {
    osip_from_t* parsed = nullptr;
    if (osip_from_init(&parsed) != OSIP_SUCCESS) return nullptr;
    ParsedAddress owned(parsed);
    if (osip_from_parse(parsed, text.c_str()) != OSIP_SUCCESS || parsed->url == nullptr ||
        parsed->url->scheme == nullptr) {
        return nullptr;
    }
    return owned;
}

bool is_visual_separator(char c) { return c == '-' || c == '.' || c == '(' || c == ')'; }

// The number of a tel: URI's text (what follows "tel:"): its digits, a leading '+', and the
// '*' and '#' a local number may hold; parameters (phone-context, extensions) are left out,
// as the user's dialled numbers carry none. None when anything else is in it or no digit.
std::optional<std::string> tel_number(std::string_view text) {
    const std::string_view written = text.substr(0, text.find(';'));
    std::string number;
    bool digit = false;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (is_visual_separator(c)) continue;
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            digit = true;
        } else if (!(c == '+' && i == 0) && c != '*' && c != '#') {
            return std::nullopt;
        }
        number += c;
    }
    if (!digit) return std::nullopt;
    return number;
}

// The value of the URI's header of that name, or "" (libosip2 has unescaped it).
std::string uri_header(osip_uri_t* uri, const char* name) {
    osip_uri_header_t* header = nullptr;
    osip_uri_header_get_byname(&uri->url_headers, const_cast<char*>(name), &header);
    return header != nullptr && header->gvalue != nullptr ? header->gvalue : "";
}

// A Referred-By value (RFC 3892): one address, with parameters.
bool is_referrer(const std::string& text) {
    return !holds_control_characters(text) && one_address(text) && parse_refer_to_address(text);
}

// The URI headers the new call's INVITE takes (Replaces, RFC 3891; Referred-By, RFC 3892)
// are absent or as their own header's grammar writes them.
bool uri_headers_allowed(const std::string& replaces, const std::string& referredBy) {
    if (!replaces.empty() && !SalReplaces::is_well_formed(replaces)) return false;
    return referredBy.empty() || is_referrer(referredBy);
}

}  // namespace

SalReferTarget SalReferTarget::read(const std::string& referTo) {
    SalReferTarget target;
    if (holds_control_characters(referTo) || !one_address(referTo) ||
        uri_headers_break_lines(written_uri_headers(referTo))) {
        return target;
    }
    const ParsedAddress parsed = parse_refer_to_address(referTo);
    if (!parsed) return target;
    osip_uri_t* uri = parsed->url;
    target.scheme_ = uri->scheme;
    if (strcasecmp(uri->scheme, "tel") == 0) {
        const auto number = tel_number(uri->string != nullptr ? uri->string : "");
        // A longer number would be dialled cut: someone else would be called.
        if (!number || number->size() > kSalDialledNumberMax) return target;
        target.kind_ = Kind::Number;
        target.callee_ = *number;
        return target;
    }
    if (strcasecmp(uri->scheme, "sip") != 0) {
        target.kind_ = Kind::UnsupportedScheme;
        return target;
    }
    const std::string replaces = uri_header(uri, "replaces");
    const std::string referredBy = uri_header(uri, "referred-by");
    if (!uri_headers_allowed(replaces, referredBy)) return target;
    target.replaces_ = replaces;
    target.referredBy_ = referredBy;
    osip_uri_param_freelist(&uri->url_headers);
    // Called as the address the user would dial: the scheme in the case it is known by.
    osip_free(uri->scheme);
    uri->scheme = osip_strdup("sip");
    char* text = nullptr;
    if (osip_from_to_str(parsed.get(), &text) != OSIP_SUCCESS || text == nullptr) return target;
    target.callee_ = text;
    osip_free(text);
    target.kind_ = Kind::Sip;
    return target;
}
