/*
 * Parses the value of a Replaces header and checks it against a dialog. read splits the text on
 * ';', takes the first part as the Call-ID and checks each later part as a parameter, keeping
 * to-tag, from-tag and early-only. parse and is_well_formed both go through read and differ only
 * in whether both tags must be present.
 */
#include "voip/signalling/sal/SalReplaces.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool has_control_characters(std::string_view text) {
    for (const char c : text)
        if (std::iscntrl(static_cast<unsigned char>(c))) return true;
    return false;
}

// strcasecmp needs NUL-terminated text, so the view is copied into a string first.
bool same_name(std::string_view a, const char* b) {
    const std::string name(a);
    return strcasecmp(name.c_str(), b) == 0;
}

bool is_alphanumeric(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool is_token_char(char c) {
    return is_alphanumeric(c) || std::string_view("-.!%*_+`'~").find(c) != std::string_view::npos;
}

bool is_word_char(char c) {
    return is_token_char(c) ||
           std::string_view("()<>:\\\"/[]?{}").find(c) != std::string_view::npos;
}

template <typename Allowed>
bool nonempty_all_of(std::string_view text, Allowed allowed) {
    return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}

bool is_token(std::string_view text) { return nonempty_all_of(text, is_token_char); }

// RFC 3261 25.1: word [ "@" word ].
bool is_call_id(std::string_view text) {
    // Splits at the first '@'. '@' is not a word character, so a second '@' makes the right half
    // fail: "a@b@c" and "@host" are refused, "abc@host" passes.
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return nonempty_all_of(text, is_word_char);
    return nonempty_all_of(text.substr(0, at), is_word_char) &&
           nonempty_all_of(text.substr(at + 1), is_word_char);
}

bool is_quoted_string(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    // A bare quote inside ends the check as false, and a backslash skips the next character. For
    // "a\" with its quotes (4 characters), the backslash at 2 moves i to 3, the closing quote, so
    // the text is refused.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '"') return false;
        if (text[i] == '\\' && ++i + 1 >= text.size()) return false;
    }
    return true;
}

// A generic parameter's value: token, host (an IPv6 reference too) or quoted string.
bool is_generic_value(std::string_view text) {
    return is_quoted_string(text) || nonempty_all_of(text, [](char c) {
               return is_token_char(c) || c == ':' || c == '[' || c == ']';
           });
}

}  // namespace

std::optional<SalReplaces> SalReplaces::read(std::string_view text) {
    // Control characters are refused up front, so the later checks only see printable bytes and
    // blanks.
    if (has_control_characters(text)) return std::nullopt;
    SalReplaces result;
    std::size_t start = 0;
    bool first = true;
    // The '<=' lets a last, empty part be seen. For "id;" start reaches 3 == size, the part is
    // empty and is skipped, start becomes 4 and the loop ends. An empty text gives one empty part,
    // which fails as a Call-ID.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string_view part = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (first) {
            if (!is_call_id(part)) return std::nullopt;
            result.callId_ = std::string(part);
            first = false;
            continue;
        }
        // Empty parameters, as in "id;;to-tag=a" or after a trailing ';', are ignored.
        if (part.empty()) continue;
        const std::size_t equals = part.find('=');
        const bool valued = equals != std::string_view::npos;
        const std::string_view name = trimmed(part.substr(0, equals));
        // Without '=' the whole part is the name and the value is empty. valued tells "x" from
        // "x=".
        const std::string_view value = valued ? trimmed(part.substr(equals + 1)) : "";
        if (!is_token(name)) return std::nullopt;
        if (same_name(name, "to-tag") || same_name(name, "from-tag")) {
            // A tag without '=' or with an empty value fails here. A repeated tag overwrites the
            // earlier one.
            if (!is_token(value)) return std::nullopt;
            (same_name(name, "to-tag") ? result.toTag_ : result.fromTag_) = std::string(value);
        } else if (same_name(name, "early-only")) {
            if (valued) return std::nullopt;
            result.earlyOnly_ = true;
        } else if (valued && !is_generic_value(value)) {
            return std::nullopt;
        }
    }
    return result;
}

std::optional<SalReplaces> SalReplaces::parse(std::string_view text) {
    std::optional<SalReplaces> result = read(text);
    // Tags are only stored as non-empty tokens, so an empty one means the parameter was absent.
    if (!result || result->toTag_.empty() || result->fromTag_.empty()) return std::nullopt;
    return result;
}

bool SalReplaces::is_well_formed(std::string_view text) { return read(text).has_value(); }

bool SalReplaces::names(const std::string& callId, const std::string& localTag,
                        const std::string& remoteTag) const {
    // The local tag is compared with to-tag and the remote one with from-tag.
    return callId == callId_ && localTag == toTag_ && remoteTag == fromTag_;
}
