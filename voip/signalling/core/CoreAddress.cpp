#include "voip/signalling/core/CoreAddress.h"

#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/Osip.h"

#include <algorithm>
#include <charconv>
#include <strings.h>

namespace {

bool core_address_is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && core_address_is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && core_address_is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::string> non_empty(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::string(text);
}

// Replaces a text owned by libosip2; none or empty leaves it absent.
void replace_osip_text(char*& field, const char* value) {
    if (field != nullptr) osip_free(field);
    field = (value != nullptr && *value != '\0') ? osip_strdup(value) : nullptr;
}

bool is_quoted(std::string_view text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// A whole quoted-string with something inside: every '"' and '\\' within the outer quotes
// escaped, so that it reads back as the same text ("\"\"B\"" is one, ""B" is not). An empty
// one, "", would print a display name that reads back as none.
bool is_quoted_string(std::string_view text) {
    if (!is_quoted(text) || text.size() == 2) return false;
    const std::string_view inner = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\') {
            if (++i == inner.size()) return false;
        } else if (inner[i] == '"') {
            return false;
        }
    }
    return true;
}

// -1 for a port text that is not a number from 1 to 65535.
int port_number(const char* text) {
    if (text == nullptr || *text == '\0') return CoreAddress::kDefaultSipPort;
    const std::string_view port(text);
    int value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
        return -1;
    }
    return value;
}

bool is_sip_scheme(const char* scheme) {
    return scheme != nullptr &&
           (strcasecmp(scheme, "sip") == 0 || strcasecmp(scheme, "sips") == 0);
}

// Looks at the printed URI, not at its text alone: libosip2 reads a host and a port of
// schemes like "sipx:" too.
bool prints_angle_bracket(const osip_uri_t* uri) {
    char* text = nullptr;
    if (osip_uri_to_str(uri, &text) != OSIP_SUCCESS || text == nullptr) {
        if (text != nullptr) osip_free(text);
        return true;
    }
    const bool bracket = std::string_view(text).find_first_of("<>") != std::string_view::npos;
    osip_free(text);
    return bracket;
}

// libosip2 takes a lot: "sip:a@b garbage" gives the host "b garbage", "sip:a@b@c" the host
// "b@c".
bool plausible_sip_uri(const osip_uri_t* uri) {
    // An empty port ("sip:h: ") would print its ':' and not read back; libosip2 reads the
    // host and port of schemes like "sipx:" too.
    if (uri->port != nullptr && *uri->port == '\0') return false;
    // Another scheme's URI is taken as libosip2 finds it, but angle brackets inside it would
    // end the printed name-address early, so that it would not read back.
    if (!is_sip_scheme(uri->scheme)) {
        // libosip2 reads a scheme that begins like "sip" ("sipx:") as host and headers; an
        // empty host ("<sipx: ?h=x>") prints as "sipx:?h=x", which it does not read again.
        if (uri->string == nullptr && (uri->host == nullptr || *uri->host == '\0')) return false;
        return !prints_angle_bracket(uri);
    }
    if (uri->host == nullptr || *uri->host == '\0') return false;
    // A user "%00" prints as none and would read back as another address.
    if (uri->username != nullptr && *uri->username == '\0') return false;
    if (std::string_view(uri->host).find_first_of(" \t\r\n<>\"@") != std::string_view::npos) {
        return false;
    }
    return uri->port == nullptr || port_number(uri->port) > 0;
}

bool core_address_same_text(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::string_view(a) == std::string_view(b);
}

std::optional<std::string> owned_osip_text(char* text, int result) {
    if (result != OSIP_SUCCESS || text == nullptr) {
        if (text != nullptr) osip_free(text);
        return std::nullopt;
    }
    std::string copy(text);
    osip_free(text);
    return copy;
}

// libosip2's name-address reader refuses a URI of fewer than six characters between the
// angle brackets ("<sip:o>") although its URI reader takes it ("sip:o"), and it prints every
// URI in brackets: what it took bare would not read back. Such a URI is read on its own,
// and the rest of the name-address around a stand-in of a length the reader takes.
constexpr std::size_t kShortestBracketedUri = 6;
constexpr char kStandInUri[] = "sip:stand.in";

struct UriSpan {
    std::size_t begin;
    std::size_t end;
};

// [begin, end) of the text inside the angle brackets: the first '<' outside a quoted display
// name and the '>' after it; nothing for a bare URI (or an unclosed bracket).
std::optional<UriSpan> bracketed_uri(std::string_view text) {
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '<' && !quoted) {
            const std::size_t close = text.find('>', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            return UriSpan{i + 1, close};
        }
    }
    return std::nullopt;
}

// The bracketed URI when it is too short for libosip2; nothing otherwise.
std::optional<UriSpan> short_bracketed_uri(std::string_view text) {
    const auto span = bracketed_uri(text);
    if (!span || span->end - span->begin >= kShortestBracketedUri) return std::nullopt;
    return span;
}

// Only parameters may follow the closing '>'; libosip2 skips other text there ("<sip:u@h>e"),
// which then would not be printed again.
bool only_parameters_after_bracket(std::string_view text) {
    const auto span = bracketed_uri(text);
    if (!span) return true;
    const std::string_view rest = trim_blanks(text.substr(span->end + 1));
    return rest.empty() || rest.front() == ';';
}

// A parameter given as "name=" with no value prints as "name=" where more parameters follow,
// and one with no name (a ';' followed by a blank) as a lone ';'; libosip2 reads back neither
// as it was.
bool has_empty_parameter_part(const osip_list_t* parameters) {
    for (int i = 0; i < osip_list_size(parameters); ++i) {
        const auto* parameter =
            static_cast<const osip_generic_param_t*>(osip_list_get(parameters, i));
        if (parameter == nullptr) continue;
        if (parameter->gname == nullptr || trim_blanks(parameter->gname).empty()) return true;
        if (parameter->gvalue != nullptr && trim_blanks(parameter->gvalue).empty()) return true;
    }
    return false;
}

bool parse_with_short_uri(osip_from_t* from, const std::string& text) {
    const auto span = short_bracketed_uri(text);
    if (!span) return false;
    const std::size_t length = span->end - span->begin;
    const std::string uriText(trim_blanks(std::string_view(text).substr(span->begin, length)));
    std::string standIn = text;
    standIn.replace(span->begin, length, kStandInUri);
    if (osip_from_parse(from, standIn.c_str()) != OSIP_SUCCESS) return false;
    osip_uri_t* uri = nullptr;
    if (osip_uri_init(&uri) != OSIP_SUCCESS) return false;
    if (uriText.empty() || osip_uri_parse(uri, uriText.c_str()) != OSIP_SUCCESS) {
        osip_uri_free(uri);
        return false;
    }
    osip_uri_free(from->url);
    from->url = uri;
    return true;
}

} // namespace

CoreAddress::CoreAddress(Key, osip_from_t* from) : from_(from) {}

CoreAddress::~CoreAddress() { osip_from_free(from_); }

std::unique_ptr<CoreAddress> CoreAddress::parse(std::string_view text) {
    ua::osip_library_prepare();
    const std::string trimmed(trim_blanks(text));
    // A control character (a NUL, a form feed) does not survive printing and reading again.
    const auto control = [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; };
    if (trimmed.empty() || std::any_of(trimmed.begin(), trimmed.end(), control) ||
        !only_parameters_after_bracket(trimmed)) {
        return nullptr;
    }
    osip_from_t* from = nullptr;
    if (osip_from_init(&from) != OSIP_SUCCESS) return nullptr;
    auto address = std::make_unique<CoreAddress>(Key(), from);
    if (osip_from_parse(from, trimmed.c_str()) != OSIP_SUCCESS) {
        // A failed parse may leave parts behind: start the second reading from nothing.
        osip_from_t* fresh = nullptr;
        if (osip_from_init(&fresh) != OSIP_SUCCESS) return nullptr;
        address = std::make_unique<CoreAddress>(Key(), fresh);
        from = fresh;
        if (!parse_with_short_uri(from, trimmed)) return nullptr;
    }
    if (from->url == nullptr ||
        from->url->scheme == nullptr || !plausible_sip_uri(from->url) ||
        has_empty_parameter_part(&from->gen_params) ||
        has_empty_parameter_part(&from->url->url_params)) {
        return nullptr;
    }
    if (from->displayname != nullptr && is_quoted(from->displayname)) {
        const std::string name = ua::unquoted_string(from->displayname);
        replace_osip_text(from->displayname, name.c_str());
    }
    return address;
}

std::unique_ptr<CoreAddress> CoreAddress::clone() const {
    osip_from_t* copy = nullptr;
    if (osip_from_clone(from_, &copy) != OSIP_SUCCESS || copy == nullptr) return nullptr;
    auto address = std::make_unique<CoreAddress>(Key(), copy);
    address->displayNameQuoted_ = displayNameQuoted_;
    return address;
}

std::optional<std::string> CoreAddress::displayName() const {
    return non_empty(from_->displayname);
}

std::optional<std::string> CoreAddress::username() const {
    return non_empty(from_->url->username);
}

std::optional<std::string> CoreAddress::domain() const { return non_empty(from_->url->host); }

std::optional<std::string> CoreAddress::scheme() const { return non_empty(from_->url->scheme); }

int CoreAddress::port() const { return port_number(from_->url->port); }

void CoreAddress::setDisplayName(const char* name) {
    replace_osip_text(from_->displayname, name);
    displayNameQuoted_ = name != nullptr && is_quoted_string(name);
}

void CoreAddress::setUsername(const char* user) { replace_osip_text(from_->url->username, user); }

void CoreAddress::setDomain(const char* host) { replace_osip_text(from_->url->host, host); }

int CoreAddress::setPort(int port) {
    if (port < 1 || port > 65535) {
        core_warning("Refusing port %i for a SIP address", port);
        return -1;
    }
    if (port == kDefaultSipPort) {
        replace_osip_text(from_->url->port, nullptr);
    } else {
        replace_osip_text(from_->url->port, std::to_string(port).c_str());
    }
    return 0;
}

std::optional<std::string> CoreAddress::asString() const {
    const char* name = from_->displayname;
    // A name read from a text is printed quoted even when it begins and ends with '"' itself
    // (read from "\"\"" it is ""): printed bare, it would read back otherwise or not at all.
    if (name == nullptr || *name == '\0' || displayNameQuoted_) {
        char* text = nullptr;
        const int result = osip_from_to_str(from_, &text);
        return owned_osip_text(text, result);
    }
    // Quote a copy, so that the stored name stays as it was given.
    const auto printable = clone();
    if (!printable) return std::nullopt;
    replace_osip_text(printable->from_->displayname, ua::quoted_string(name).c_str());
    char* text = nullptr;
    const int result = osip_from_to_str(printable->from_, &text);
    return owned_osip_text(text, result);
}

std::optional<std::string> CoreAddress::asStringUriOnly() const {
    char* text = nullptr;
    const int result = osip_uri_to_str(from_->url, &text);
    return owned_osip_text(text, result);
}

void CoreAddress::clean() {
    osip_generic_param_freelist(&from_->gen_params);
    osip_uri_param_freelist(&from_->url->url_params);
}

bool CoreAddress::weakEqual(const CoreAddress& other) const {
    return core_address_same_text(from_->url->username, other.from_->url->username) &&
           core_address_same_text(from_->url->host, other.from_->url->host) && port() == other.port();
}

std::unique_ptr<CoreAddress> core_address_new(const char* text) {
    if (text == nullptr) return nullptr;
    auto address = CoreAddress::parse(text);
    if (!address) core_error("Cannot create CoreAddress, bad uri [%s]", text);
    return address;
}

std::unique_ptr<CoreAddress> core_address_clone(const CoreAddress* address) {
    return address != nullptr ? address->clone() : nullptr;
}

std::optional<std::string> core_address_get_display_name(const CoreAddress* address) {
    return address != nullptr ? address->displayName() : std::nullopt;
}

std::optional<std::string> core_address_get_username(const CoreAddress* address) {
    return address != nullptr ? address->username() : std::nullopt;
}

std::optional<std::string> core_address_get_domain(const CoreAddress* address) {
    return address != nullptr ? address->domain() : std::nullopt;
}

int core_address_get_port_int(const CoreAddress* address) {
    return address != nullptr ? address->port() : -1;
}

void core_address_set_display_name(CoreAddress* address, const char* name) {
    if (address != nullptr) address->setDisplayName(name);
}

void core_address_set_username(CoreAddress* address, const char* user) {
    if (address != nullptr) address->setUsername(user);
}

void core_address_set_domain(CoreAddress* address, const char* host) {
    if (address != nullptr) address->setDomain(host);
}

void core_address_set_port_int(CoreAddress* address, int port) {
    if (address != nullptr) address->setPort(port);
}

std::optional<std::string> core_address_as_string(const CoreAddress* address) {
    return address != nullptr ? address->asString() : std::nullopt;
}

std::optional<std::string> core_address_as_string_uri_only(const CoreAddress* address) {
    return address != nullptr ? address->asStringUriOnly() : std::nullopt;
}

void core_address_clean(CoreAddress* address) {
    if (address != nullptr) address->clean();
}

bool core_address_weak_equal(const CoreAddress* a, const CoreAddress* b) {
    if (a == nullptr || b == nullptr) return false;
    return a->weakEqual(*b);
}
