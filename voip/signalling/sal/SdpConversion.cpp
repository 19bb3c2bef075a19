/*
 * Converts between SalMediaDescription and libosip2's sdp_message_t, and wraps both directions
 * with text. Printing first runs why_not_printable over the whole description, so a message is
 * only built from fields that fit in SDP. It then writes the session lines and calls add_stream
 * for each stream in order, which keeps stream i at media index i. Parsing normalises the text
 * before libosip2 sees it. It then reads the session connection and bandwidth and calls
 * parse_stream for each m= line. Its result fills a local description that reaches the caller only
 * when every line was accepted.
 */
#include "voip/signalling/sal/SdpConversion.h"

#include <strings.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "voip/signalling/sal/AudioProfile.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/ua/SdpText.h"

namespace {

// ---------------------------------------------------------------------------------------
// Small text helpers

bool has_control_char(std::string_view text) {
    // Bytes below 0x20 and DEL count, so a tab is a control character here.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// A text that goes into an SDP field where blanks separate fields.
bool is_sdp_token(std::string_view text) {
    // Also refuses the empty text, so a field printed from it is never missing.
    if (text.empty() || has_control_char(text)) return false;
    return text.find(' ') == std::string_view::npos;
}

bool equals_ignoring_case(const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The whole text as a decimal number within [low, high].
template <typename Number>
bool parse_decimal(std::string_view text, Number low, Number high, Number& out) {
    // The whole text must be consumed: "12a" and " 12" fail, and so does "+12", because from_chars
    // takes no '+'. A '-' parses and then fails the range check when low is 0. A number too big
    // for long long makes from_chars report an error. out is written only on success; for
    // 0..65535, "65536" leaves it untouched.
    if (text.empty()) return false;
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return false;
    if (value < static_cast<long long>(low) || value > static_cast<long long>(high)) return false;
    out = static_cast<Number>(value);
    return true;
}

std::string_view view(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// Gives a NUL-terminated copy from osip_malloc, as the libosip2 setters below expect their
// strings. It is null when the allocation fails.
char* osip_text(std::string_view text) {
    auto* copy = static_cast<char*>(osip_malloc(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

const char* addr_type(std::string_view addr) {
    return addr.find(':') != std::string_view::npos ? "IP6" : "IP4";
}

// ---------------------------------------------------------------------------------------
// Printing

const char* crypto_suite_name(SalSrtpCryptoAlgo algo) {
    // Only these two suites can be written as a=crypto lines; null means the suite is not printed.
    switch (algo) {
        case SalCryptoAesCm128HmacSha1_80: return "AES_CM_128_HMAC_SHA1_80";
        case SalCryptoAesCm128HmacSha1_32: return "AES_CM_128_HMAC_SHA1_32";
        default: return nullptr;
    }
}

// Returns an empty string when the description is printable, otherwise the fragment that follows
// "bad " in the caller's log line. The session address must be a non-empty token, but the user
// name, stream and candidate addresses may be empty.
std::string why_not_printable(const SalMediaDescription& md) {
    if (md.nstreams < 0 || md.nstreams > static_cast<int>(kSalMaxStreams))
        return "stream count " + std::to_string(md.nstreams);
    if (md.addr.size() > kSalAddressMaxLength || !is_sdp_token(md.addr))
        return "session address";
    if (md.username.size() > kSalAddressMaxLength ||
        (!md.username.empty() && !is_sdp_token(md.username)))
        return "user name";
    for (int i = 0; i < md.nstreams; ++i) {
        const SalStreamDescription& stream = md.streams[i];
        const std::string where = "stream " + std::to_string(i) + ": ";
        // The media name is only checked for SalOther, the only type whose name comes from
        // typeother.
        if (stream.type == SalOther &&
            (stream.typeother.size() > kSalMediaNameMaxLength || !is_sdp_token(stream.typeother)))
            return where + "media name";
        if (stream.port < 0 || stream.port > 65535) return where + "port";
        for (const auto& addr : {stream.addr, stream.candidates[0].addr}) {
            if (addr.size() > kSalAddressMaxLength || (!addr.empty() && !is_sdp_token(addr)))
                return where + "address";
        }
        if (stream.candidates[0].port < 0 || stream.candidates[0].port > 65535)
            return where + "candidate port";
        for (const auto& payload : stream.payloads) {
            const int number = payload_type_number(*payload);
            if (!payload_number_valid(number)) return where + "payload number " + std::to_string(number);
            if (!is_sdp_token(payload_type_mime(*payload))) return where + "payload mime type";
            if (payload->recv_fmtp && has_control_char(payload->recv_fmtp))
                return where + "payload format parameters";
        }
        if (stream.proto == SalProtoRtpSavp) {
            for (const auto& crypto : stream.crypto) {
                // A SalCryptoNone entry ends the list, as in add_crypto_attributes.
                if (crypto.algo == SalCryptoNone) break;
                // The key must be a token only for printable suites, since only those go into a
                // line. The length limit holds for every entry.
                if (crypto.master_key.size() > kSalSrtpKeyMaxLength ||
                    (crypto_suite_name(crypto.algo) && !is_sdp_token(crypto.master_key)))
                    return where + "crypto key";
            }
        }
    }
    return {};
}

void add_attribute(sdp_message_t* sdp, int media, const char* field, std::string_view value) {
    // The field name is a literal, so osip_strdup suffices; the value is a view and goes through
    // osip_text.
    sdp_message_a_attribute_add(sdp, media, osip_strdup(field), osip_text(value));
}

void add_crypto_attributes(sdp_message_t* sdp, int media, const SalStreamDescription& stream) {
    for (const auto& crypto : stream.crypto) {
        if (crypto.algo == SalCryptoNone) break;
        const char* suite = crypto_suite_name(crypto.algo);
        if (suite) {
            // Tag 1, suite AES_CM_128_HMAC_SHA1_80 and key K give "a=crypto:1
            // AES_CM_128_HMAC_SHA1_80 inline:K".
            add_attribute(sdp, media, "crypto",
                          std::to_string(crypto.tag) + " " + suite + " inline:" + crypto.master_key);
        } else if (crypto.algo == SalCryptoAes128NoAuth) {
            core_warning("Unsupported crypto suite: AES_128_NO_AUTH");
        } else if (crypto.algo == SalCryptoNoCipherSha1_80) {
            core_warning("Unsupported crypto suite: NO_CIPHER_SHA1_80");
        }
    }
}

bool is_static_with_known_rtpmap(int number) {
    // With the shortened form, only these four numbers lose their rtpmap line.
    return number == 0 || number == 3 || number == 8 || number == 34;
}

void add_payloads(sdp_message_t* sdp, int media, const SalStreamDescription& stream) {
    if (stream.payloads.empty()) {
        // An m= line needs at least one format, so an empty list is written as payload "0" with no
        // rtpmap.
        sdp_message_m_payload_add(sdp, media, osip_strdup("0"));
        return;
    }
    // Long lists leave out the rtpmap of the well-known static numbers to keep the SDP short.
    const bool shortenStatic = stream.payloads.size() >= 6;
    // Example: with six or more payloads, numbers 0 and 8 get only their m= entry, while 96 still
    // gets "a=rtpmap:96 <mime>/<rate>". The channel count is appended only from 2 up. An fmtp line
    // is written from recv_fmtp whether or not the rtpmap was shortened.
    for (const auto& payload : stream.payloads) {
        const int number = payload_type_number(*payload);
        const std::string numberText = std::to_string(number);
        sdp_message_m_payload_add(sdp, media, osip_text(numberText));
        if (!(shortenStatic && is_static_with_known_rtpmap(number))) {
            std::string rtpmap = numberText + " " + std::string(payload_type_mime(*payload)) + "/" +
                                 std::to_string(payload->clock_rate);
            if (payload->channels >= 2) rtpmap += "/" + std::to_string(payload->channels);
            add_attribute(sdp, media, "rtpmap", rtpmap);
        }
        if (payload->recv_fmtp) add_attribute(sdp, media, "fmtp", numberText + " " + payload->recv_fmtp);
    }
}

void add_stream(sdp_message_t* sdp, int media, const SalStreamDescription& stream,
                const std::string& sessionConnectionAddr) {
    // Only SalOther takes its name from typeother, which why_not_printable has already checked.
    const char* name = stream.type == SalAudio   ? "audio"
                       : stream.type == SalVideo ? "video"
                                                 : stream.typeother.c_str();
    const SalEndpointCandidate& candidate = stream.candidates[0];
    // A non-empty first candidate replaces both the stream's address and its port.
    const std::string& addr = candidate.addr.empty() ? stream.addr : candidate.addr;
    const int port = candidate.addr.empty() ? stream.port : candidate.port;
    const char* proto = stream.proto == SalProtoRtpSavp ? "RTP/SAVP" : "RTP/AVP";

    // The m= line is added before the stream's c=, b= and a= lines, which all refer to it by the
    // index media.
    sdp_message_m_media_add(sdp, osip_strdup(name), osip_text(std::to_string(port)), nullptr,
                            osip_strdup(proto));
    // A stream gets its own c= line only when its address differs from the one written at session
    // level.
    if (!addr.empty() && addr != sessionConnectionAddr) {
        sdp_message_c_connection_add(sdp, media, osip_strdup("IN"), osip_strdup(addr_type(addr)),
                                     osip_text(addr), nullptr, nullptr);
    }
    if (stream.proto == SalProtoRtpSavp) add_crypto_attributes(sdp, media, stream);
    if (stream.bandwidth > 0)
        sdp_message_b_bandwidth_add(sdp, media, osip_strdup("AS"),
                                    osip_text(std::to_string(stream.bandwidth)));
    if (stream.ptime > 0) add_attribute(sdp, media, "ptime", std::to_string(stream.ptime));
    add_payloads(sdp, media, stream);
    // sendrecv is left out because parse_direction reads its absence as sendrecv. Any other
    // direction becomes a value-less attribute such as "a=recvonly".
    if (stream.dir != SalStreamSendRecv)
        sdp_message_a_attribute_add(sdp, media, osip_text(sal_stream_dir_to_string(stream.dir)),
                                    nullptr);
}

// ---------------------------------------------------------------------------------------
// Parsing

struct ParseError {
    std::string reason;
};

const char* attribute_field(sdp_message_t* sdp, int media, int index) {
    return sdp_message_a_att_field_get(sdp, media, index);
}

// Reads b= lines of one media, or of the session when media is -1, until the getter returns null.
// Only AS lines count, and the last valid one wins. A malformed value is logged and leaves current
// as it was, so the caller's starting value, 0, means no bandwidth.
int parse_bandwidth_lines(sdp_message_t* sdp, int media, int current) {
    for (int j = 0;; ++j) {
        const char* type = sdp_message_b_bwtype_get(sdp, media, j);
        if (!type) break;
        if (!equals_ignoring_case(type, "AS")) continue;
        const char* value = sdp_message_b_bandwidth_get(sdp, media, j);
        int parsed = 0;
        if (parse_decimal(view(value), 0, std::numeric_limits<int>::max(), parsed)) {
            current = parsed;
        } else {
            core_warning("sdp has a strange b= line (AS:%s) ", value ? value : "");
        }
    }
    return current;
}

// The first valid a=ptime wins. A malformed one is logged and the search goes on, and 0 means
// none. The name is compared with case.
int parse_ptime(sdp_message_t* sdp, int media) {
    for (int j = 0; attribute_field(sdp, media, j); ++j) {
        if (std::strcmp(attribute_field(sdp, media, j), "ptime") != 0) continue;
        const char* value = sdp_message_a_att_value_get(sdp, media, j);
        int ptime = 0;
        if (parse_decimal(view(value), 0, std::numeric_limits<int>::max(), ptime)) return ptime;
        core_warning("sdp has a strange a=ptime line (%s) ", value ? value : "");
    }
    return 0;
}

SalStreamDir parse_direction(sdp_message_t* sdp, int media) {
    // The first attribute named like a direction decides; without one the stream is sendrecv, the
    // default add_stream relies on.
    for (int j = 0; attribute_field(sdp, media, j); ++j) {
        const std::string_view field = attribute_field(sdp, media, j);
        for (SalStreamDir dir :
             {SalStreamSendRecv, SalStreamSendOnly, SalStreamRecvOnly, SalStreamInactive}) {
            if (field == sal_stream_dir_to_string(dir)) return dir;
        }
    }
    return SalStreamSendRecv;
}

// The text after "<number><blanks>" of the first attribute of that kind (compared on the
// first four characters of its name) whose number is the payload number; empty when none.
std::string payload_attribute(sdp_message_t* sdp, int media, const char* kind, int number) {
    // "rtpmap" is matched as "rtpm". For "96 opus/48000/2" and number 96 the text after the
    // blanks, "opus/48000/2", is returned. "96abc" has no blank after its digits and is logged and
    // skipped. "96" alone has nothing after the number and is passed over without a log line.
    for (int j = 0; attribute_field(sdp, media, j); ++j) {
        if (std::strncmp(attribute_field(sdp, media, j), kind, 4) != 0) continue;
        const std::string_view value = view(sdp_message_a_att_value_get(sdp, media, j));
        std::size_t digits = 0;
        while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
        std::size_t rest = digits;
        while (rest < value.size() && is_blank(value[rest])) ++rest;
        long long lineNumber = -1;
        const bool numberOk =
            digits > 0 &&
            std::from_chars(value.data(), value.data() + digits, lineNumber).ec == std::errc();
        if (!numberOk || (rest == digits && rest < value.size())) {
            const std::string shown(value);
            core_warning("sdp has a strange a= line (%s) nb=%i", shown.c_str(), numberOk ? 1 : 0);
            continue;
        }
        if (lineNumber == number && rest < value.size()) return std::string(value.substr(rest));
    }
    return {};
}

// A payload type from an rtpmap value "name/rate[/channels]"; null when rate or channels
// are not numbers.
PayloadTypePtr payload_from_rtpmap(const std::string& rtpmap) {
    // Without a slash the whole text is the name, with rate 0 and one channel. "opus/48000/2"
    // gives rate 48000 and 2 channels, and "PCMU/8000" gives rate 8000 and 1 channel. "x/8000/2/3"
    // fails, because "2/3" is not a number.
    const std::size_t slash = rtpmap.find('/');
    if (slash == std::string::npos) return payload_type_make(0, rtpmap, 0, 1, 0);
    const std::string mime = rtpmap.substr(0, slash);
    std::string_view rest = std::string_view(rtpmap).substr(slash + 1);
    std::string_view rateText = rest;
    std::string_view channelsText;
    if (const std::size_t second = rest.find('/'); second != std::string_view::npos) {
        rateText = rest.substr(0, second);
        channelsText = rest.substr(second + 1);
    }
    int rate = 0;
    int channels = 1;
    if (!parse_decimal(rateText, 0, std::numeric_limits<int>::max(), rate)) return nullptr;
    if (!channelsText.empty() && !parse_decimal(channelsText, 1, 255, channels)) return nullptr;
    return payload_type_make(0, mime, rate, channels, 0);
}

void parse_payloads(sdp_message_t* sdp, int media, SalStreamDescription& stream,
                    const RtpProfile& profile) {
    // Walks the m= line's payload numbers until the getter returns null. A number out of range, a
    // bad rtpmap or a number with neither rtpmap nor profile entry drops only that payload.
    for (int k = 0;; ++k) {
        const char* numberText = sdp_message_m_payload_get(sdp, media, k);
        if (!numberText) break;
        int number = -1;
        if (!parse_decimal(view(numberText), kPayloadNumberMin, kPayloadNumberMax, number)) {
            core_warning("payload number %s is not an RTP payload number (0-127), ignored.",
                         numberText);
            continue;
        }
        PayloadTypePtr payload;
        const std::string rtpmap = payload_attribute(sdp, media, "rtpmap", number);
        if (!rtpmap.empty()) {
            payload = payload_from_rtpmap(rtpmap);
            if (!payload) {
                core_warning("sdp has a strange a=rtpmap line (%i %s), payload ignored.", number,
                             rtpmap.c_str());
                continue;
            }
        } else {
            // Without an rtpmap the number is looked up in the profile; a channel count of 0 there
            // is read as 1.
            const PayloadType* known = rtp_profile_get_payload(&profile, number);
            if (!known) {
                core_warning("payload number %i has no rtpmap and is unknown in AV Profile, ignored.",
                             number);
                continue;
            }
            payload = payload_type_make(0, payload_type_mime(*known), known->clock_rate,
                                        known->channels > 0 ? known->channels : 1, 0);
        }
        payload_type_set_number(*payload, number);
        const std::string fmtp = payload_attribute(sdp, media, "fmtp", number);
        // The peer's fmtp is stored as the payload's send fmtp.
        if (!fmtp.empty()) payload_type_set_send_fmtp(payload.get(), fmtp.c_str());
        core_message("Found payload %s/%i fmtp=%s", payload->mime_type, payload->clock_rate,
                     fmtp.c_str());
        stream.payloads.push_back(std::move(payload));
    }
}

// Any other suite name gives SalCryptoNone, which parse_crypto_line refuses.
SalSrtpCryptoAlgo crypto_algo_from_name(std::string_view name) {
    if (name == "AES_CM_128_HMAC_SHA1_80") return SalCryptoAesCm128HmacSha1_80;
    if (name == "AES_CM_128_HMAC_SHA1_32") return SalCryptoAesCm128HmacSha1_32;
    return SalCryptoNone;
}

// Splits on runs of spaces and tabs and keeps no empty fields: " 1  A  B " gives "1", "A" and "B".
std::vector<std::string_view> split_blanks(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_blank(text[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !is_blank(text[pos])) ++pos;
        if (pos > start) fields.push_back(text.substr(start, pos - start));
    }
    return fields;
}

// "tag suite inline:key[|lifetime][|mki]"; true when the line gave an entry.
bool parse_crypto_line(std::string_view value, SalSrtpCryptoAttribute& entry) {
    // Needs a tag that fits 32 bits, a suite and a field starting with "inline:"; fields after the
    // third are ignored. For "1 AES_CM_128_HMAC_SHA1_80 inline:KEY|LIFE" the tag is 1 and the key
    // "KEY". entry is written only on success, so a refused line leaves it as it was.
    const std::vector<std::string_view> fields = split_blanks(value);
    constexpr std::string_view kInline = "inline:";
    std::uint32_t tag = 0;
    if (fields.size() < 3 || !parse_decimal(fields[0], std::uint32_t{0},
                                            std::numeric_limits<std::uint32_t>::max(), tag) ||
        fields[2].substr(0, kInline.size()) != kInline) {
        const std::string shown(value);
        core_warning("sdp has a strange a= line (%s) nb=%i", shown.c_str(),
                     static_cast<int>(fields.size()));
        return false;
    }
    const SalSrtpCryptoAlgo algo = crypto_algo_from_name(fields[1]);
    if (algo == SalCryptoNone) {
        const std::string shown(fields[1]);
        core_error("Failed to parse crypto-algo: '%s'", shown.c_str());
        return false;
    }
    // Lifetime and master key index follow the key after '|'; only the key is kept.
    std::string_view key = fields[2].substr(kInline.size());
    key = key.substr(0, key.find('|'));
    if (key.size() > kSalSrtpKeyMaxLength) {
        const std::string shown(value);
        core_warning("sdp has a crypto key longer than %zu characters, line ignored (%s)",
                     kSalSrtpKeyMaxLength, shown.c_str());
        return false;
    }
    entry.tag = tag;
    entry.algo = algo;
    entry.master_key = std::string(key);
    return true;
}

void parse_crypto(sdp_message_t* sdp, int media, SalStreamDescription& stream) {
    stream.crypto = {};
    std::size_t valid = 0;
    // A refused line does not advance valid, so the next crypto line fills the same slot. Reading
    // stops after kSalMaxCrypto accepted lines.
    for (int j = 0; attribute_field(sdp, media, j) && valid < kSalMaxCrypto; ++j) {
        if (std::strcmp(attribute_field(sdp, media, j), "crypto") != 0) continue;
        const std::string_view value = view(sdp_message_a_att_value_get(sdp, media, j));
        if (parse_crypto_line(value, stream.crypto[valid])) ++valid;
    }
    core_message("Found: %zu valid crypto lines", valid);
}

SalMediaProto proto_from_text(const char* text) {
    // The protocol is matched without case. Anything else is SalProtoUnknown, which add_stream
    // prints back as RTP/AVP.
    if (equals_ignoring_case(text, "RTP/AVP")) return SalProtoRtpAvp;
    if (equals_ignoring_case(text, "RTP/SAVP")) return SalProtoRtpSavp;
    return SalProtoUnknown;
}

bool parse_address(const char* text, std::string& out, const char* what) {
    // A missing address (null) is accepted as empty; only an over-long one is refused.
    const std::string_view addr = view(text);
    if (addr.size() > kSalAddressMaxLength) {
        core_error("sdp %s address of %zu characters is too long", what, addr.size());
        return false;
    }
    out = std::string(addr);
    return true;
}

bool parse_stream(sdp_message_t* sdp, int media, SalStreamDescription& stream,
                  const RtpProfile& profile) {
    // The stream is reset so nothing from an earlier use survives. A bad address, port or media
    // name refuses the whole description, while bad ptime and bandwidth values are only logged.
    stream = SalStreamDescription{};
    stream.proto = proto_from_text(sdp_message_m_proto_get(sdp, media));
    // Only the stream's first c= address is read.
    if (!parse_address(sdp_message_c_addr_get(sdp, media, 0), stream.addr, "media connection"))
        return false;
    const char* portText = sdp_message_m_port_get(sdp, media);
    if (!parse_decimal(view(portText), 0, 65535, stream.port)) {
        core_error("sdp has a strange m= port (%s)", portText ? portText : "");
        return false;
    }
    stream.ptime = parse_ptime(sdp, media);

    const char* name = sdp_message_m_media_get(sdp, media);
    if (equals_ignoring_case(name, "audio")) {
        stream.type = SalAudio;
    } else if (equals_ignoring_case(name, "video")) {
        stream.type = SalVideo;
    } else {
        stream.type = SalOther;
        const std::string_view other = view(name);
        if (other.size() > kSalMediaNameMaxLength) {
            core_error("sdp media name of %zu characters is too long", other.size());
            return false;
        }
        stream.typeother = std::string(other);
    }
    stream.bandwidth = parse_bandwidth_lines(sdp, media, 0);
    stream.dir = parse_direction(sdp, media);
    parse_payloads(sdp, media, stream, profile);
    // Crypto lines are read only for RTP/SAVP streams, the only ones add_stream writes them for.
    if (stream.proto == SalProtoRtpSavp) parse_crypto(sdp, media, stream);
    return true;
}

} // namespace

SdpMessagePtr media_description_to_sdp(const SalMediaDescription& md) {
    // Checking before building means no message is ever half-built from a bad field.
    if (const std::string why = why_not_printable(md); !why.empty()) {
        core_error("Cannot print a media description as SDP: bad %s", why.c_str());
        return nullptr;
    }
    sdp_message_t* raw = nullptr;
    if (sdp_message_init(&raw) != 0 || !raw) return nullptr;
    SdpMessagePtr sdp(raw);

    const char* type = addr_type(md.addr);
    sdp_message_v_version_set(raw, osip_strdup("0"));
    // A description without user name (an identity without user part, a peer's answer) still
    // needs a well-formed origin line: "-" stands for "no user".
    const std::string_view originUser = md.username.empty() ? "-" : std::string_view(md.username);
    // The origin takes the session address and its address family, and the session id and version
    // printed in decimal.
    sdp_message_o_origin_set(raw, osip_text(originUser), osip_text(std::to_string(md.session_id)),
                             osip_text(std::to_string(md.session_ver)), osip_strdup("IN"),
                             osip_strdup(type), osip_text(md.addr));
    sdp_message_s_name_set(raw, osip_strdup("Talk"));
    // A description that only sends puts the peer on hold: the null address tells it so.
    std::string connectionAddr = md.addr;
    if (sal_media_description_has_dir(md, SalStreamSendOnly))
        connectionAddr = md.addr.find(':') != std::string::npos ? "::0" : "0.0.0.0";
    sdp_message_c_connection_add(raw, -1, osip_strdup("IN"), osip_strdup(type),
                                 osip_text(connectionAddr), nullptr, nullptr);
    sdp_message_t_time_descr_add(raw, osip_strdup("0"), osip_strdup("0"));
    if (md.bandwidth > 0)
        sdp_message_b_bandwidth_add(raw, -1, osip_strdup("AS"), osip_text(std::to_string(md.bandwidth)));
    // Streams are compared with the connection address actually written, so on hold a stream whose
    // own address is md.addr gets its own c= line.
    for (int i = 0; i < md.nstreams; ++i) add_stream(raw, i, md.streams[i], connectionAddr);
    return sdp;
}

int sdp_to_media_description(const sdp_message_t* constSdp, SalMediaDescription& md,
                             const RtpProfile* profile) {
    // md is emptied first, so a caller sees an empty description on any failure.
    md = SalMediaDescription{};
    if (!constSdp) return -1;
    // libosip2's getters take a non-const message but only read it.
    auto* sdp = const_cast<sdp_message_t*>(constSdp);
    // Numbers without rtpmap are looked up in the given profile, or in sal_av_profile when none is
    // given.
    const RtpProfile& table = profile ? *profile : sal_av_profile();

    SalMediaDescription parsed;
    if (!parse_address(sdp_message_c_addr_get(sdp, -1, 0), parsed.addr, "session connection"))
        return -1;
    parsed.bandwidth = parse_bandwidth_lines(sdp, -1, 0);

    const int mediaCount = osip_list_size(&sdp->m_medias);
    // Lines past kSalMaxStreams are logged once and dropped, not refused.
    if (mediaCount > static_cast<int>(kSalMaxStreams))
        core_warning("sdp has %i media lines, only the first %zu are used", mediaCount, kSalMaxStreams);
    int used = 0;
    for (; used < mediaCount && used < static_cast<int>(kSalMaxStreams); ++used) {
        if (!parse_stream(sdp, used, parsed.streams[used], table)) return -1;
    }
    parsed.nstreams = used;
    // Only a fully parsed description replaces md.
    md = std::move(parsed);
    return 0;
}

SdpMessagePtr sdp_message_from_text(std::string_view text) {
    // An embedded NUL is refused, since the parser is handed checked->c_str() and would stop
    // there.
    if (text.find('\0') != std::string_view::npos) return nullptr;
    // libosip2's parser reads past the end of some malformed bodies: it only ever sees text
    // that was checked line by line and rewritten with CRLF line ends.
    const std::optional<std::string> checked = ua::normalise_sdp(text);
    if (!checked) return nullptr;
    sdp_message_t* raw = nullptr;
    if (sdp_message_init(&raw) != 0 || !raw) return nullptr;
    SdpMessagePtr sdp(raw);
    // On a parse failure the SdpMessagePtr releases the message when it goes out of scope.
    if (sdp_message_parse(raw, checked->c_str()) != 0) return nullptr;
    return sdp;
}

std::optional<std::string> sdp_message_text(const sdp_message_t* sdp) {
    if (!sdp) return std::nullopt;
    char* text = nullptr;
    // Failure also covers a success code with no text. The buffer is released with osip_free in
    // both branches, once its content has been copied.
    if (sdp_message_to_str(const_cast<sdp_message_t*>(sdp), &text) != 0 || !text) {
        osip_free(text);
        return std::nullopt;
    }
    std::string result(text);
    osip_free(text);
    return result;
}

std::optional<std::string> sal_media_description_to_sdp_text(const SalMediaDescription& md) {
    SdpMessagePtr sdp = media_description_to_sdp(md);
    if (!sdp) return std::nullopt;
    return sdp_message_text(sdp.get());
}

SalMediaDescriptionPtr sal_media_description_from_sdp_text(std::string_view text,
                                                           const RtpProfile* profile) {
    SdpMessagePtr sdp = sdp_message_from_text(text);
    if (!sdp) return nullptr;
    SalMediaDescriptionPtr md = sal_media_description_new();
    // A description that does not convert is dropped with its pointer, so the caller gets null and
    // no half-filled description.
    if (sdp_to_media_description(sdp.get(), *md, profile) != 0) return nullptr;
    return md;
}
