#include "voip/signalling/sal/SalReferTarget.h"

#include <osipparser2/osip_parser.h>
#include <strings.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string_view>

namespace {

struct SalReferTargetFromDeleter {
    void operator()(osip_from_t* from) const { osip_from_free(from); }
};
using ParsedAddress = std::unique_ptr<osip_from_t, SalReferTargetFromDeleter>;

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

}  // namespace

SalReferTarget SalReferTarget::read(const std::string& referTo) {
    SalReferTarget target;
    const ParsedAddress parsed = parse_refer_to_address(referTo);
    if (!parsed) return target;
    osip_uri_t* uri = parsed->url;
    target.scheme_ = uri->scheme;
    if (strcasecmp(uri->scheme, "tel") == 0) {
        const auto number = tel_number(uri->string != nullptr ? uri->string : "");
        if (!number) return target;
        target.kind_ = Kind::Number;
        target.callee_ = *number;
        return target;
    }
    if (strcasecmp(uri->scheme, "sip") != 0) {
        target.kind_ = Kind::UnsupportedScheme;
        return target;
    }
    target.replaces_ = uri_header(uri, "replaces");
    target.referredBy_ = uri_header(uri, "referred-by");
    osip_uri_param_freelist(&uri->url_headers);
    char* text = nullptr;
    if (osip_from_to_str(parsed.get(), &text) != OSIP_SUCCESS || text == nullptr) return target;
    target.callee_ = text;
    osip_free(text);
    target.kind_ = Kind::Sip;
    return target;
}
