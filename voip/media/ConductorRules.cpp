/*
 * Picks the codec entry a call sends with, decides whether comfort noise may be sent, maps dial
 * keys to telephone event numbers and cuts a trace line down to an event text. The functions share
 * no state. The two helpers in the anonymous namespace compare codec names case-insensitively for
 * the codec choice.
 */
#include "voip/media/ConductorRules.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "voip/media/MediaEngineTypes.h"

namespace qx_media_engine {

namespace {

// Only the names "CN" and "telephone-event" are excluded, in any case; every other entry counts as
// voice.
bool is_voice_codec(const voice::CodecInst& codec) {
    return strcasecmp(codec.plname, "CN") != 0 && strcasecmp(codec.plname, "telephone-event") != 0;
}

// The length test comes first because strncasecmp over a.size() bytes alone would let "PCM" match
// "PCMU". Comparing only a.size() bytes also works for a string_view that is not NUL-terminated.
bool names_equal(std::string_view a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

}  // namespace

int conductor_choose_send_codec(std::span<const voice::CodecInst> codecs, int payloadType,
                                std::string_view name, int clockRate) {
    // With a name, the payload type is ignored and the first match wins. For example, "opus" at
    // 48000 skips a "CN" entry at 48000 and an "OPUS" entry at 16000.
    if (!name.empty()) {
        for (std::size_t i = 0; i < codecs.size(); ++i) {
            if (is_voice_codec(codecs[i]) && names_equal(name, codecs[i].plname) &&
                codecs[i].plfreq == clockRate)
                return static_cast<int>(i);
        }
        return -1;
    }
    // The loop never breaks, so the last entry with the payload type wins. For types 0, 8, 0 and
    // payloadType 0, the result is index 2.
    int chosen = -1;
    for (std::size_t i = 0; i < codecs.size(); ++i) {
        if (codecs[i].pltype == payloadType) chosen = static_cast<int>(i);
    }
    return chosen;
}

bool conductor_comfort_noise_agreed(std::span<const voice::CodecInst> codecs,
                                    const voice::CodecInst& sendCodec, int agreedPayloadType) {
    // Only the clock rate of sendCodec is compared. The agreed number itself is not looked up in
    // the list.
    if (agreedPayloadType == kNoPayloadType) return false;
    return std::any_of(codecs.begin(), codecs.end(), [&](const voice::CodecInst& codec) {
        return strcasecmp(codec.plname, "CN") == 0 && codec.plfreq == sendCodec.plfreq;
    });
}

// Letters map after '*' and '#': 'B' gives 12 + 1 = 13 and 'd' gives 15.
int conductor_dtmf_event(char key) {
    if (key >= '0' && key <= '9') return key - '0';
    if (key >= 'A' && key <= 'D') return 12 + (key - 'A');
    if (key >= 'a' && key <= 'd') return 12 + (key - 'a');
    switch (key) {
        case '*':
            return 10;
        case '#':
            return 11;
        case '!':
            return 16;
        default:
            return -1;
    }
}

std::string conductor_trace_text(const char* message, int length) {
    if (message == nullptr || length <= 0) return {};
    // The cap keeps room for a terminator in a buffer of kEventTextSize. A length of 1000 gives
    // 255.
    const std::size_t limit =
        std::min<std::size_t>(static_cast<std::size_t>(length), kEventTextSize - 1);
    // memchr scans only limit bytes, so the message needs no terminator within length. "ab\0cd"
    // with length 5 gives "ab".
    const void* nul = std::memchr(message, '\0', limit);
    const std::size_t size =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - message) : limit;
    return std::string(message, size);
}

}  // namespace qx_media_engine
