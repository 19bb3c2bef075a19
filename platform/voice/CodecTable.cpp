/*
 * Holds the fixed codec table as one static array and answers lookups over it by index, by payload
 * type, by send codec or by encoding name. Each row pairs a CodecInst with its kind, its channel
 * limit and the packet sizes it accepts. Every lookup returns a pointer into that one static array
 * or nullptr, and names compare without regard to case.
 */
#include "platform/voice/CodecTable.h"

#include <array>
#include <cctype>
#include <cstring>

namespace voice {
namespace {

// Sizes are samples at the row's clock rate: at 8000 Hz, 80 samples is 10 ms and 480 is 60 ms.
constexpr std::array<int, 6> kPcmSizes{80, 160, 240, 320, 400, 480};
// SILK runs at 16000 Hz, so 160 to 640 samples span 10 to 40 ms.
constexpr std::array<int, 4> kSilkSizes{160, 320, 480, 640};
constexpr std::array<int, 6> kG729Sizes{80, 160, 240, 320, 400, 480};
constexpr std::array<int, 1> kCn8Sizes{240};
constexpr std::array<int, 1> kCn16Sizes{480};
constexpr std::array<int, 1> kCn32Sizes{960};
constexpr std::array<int, 1> kTelephoneEventSizes{240};

CodecInst makeInst(int pltype, const char* name, int freq, int pacsize, int channels, int rate) {
    CodecInst c;
    c.pltype = pltype;
    // At most one byte fewer than the buffer is copied, so a longer name is cut short.
    std::strncpy(c.plname, name, sizeof c.plname - 1);
    c.plfreq = freq;
    c.pacsize = pacsize;
    c.channels = channels;
    c.rate = rate;
    return c;
}

const std::array<CodecTableRow, 10>& rows() {
    // Built once on the first call as a function-local static. Payload types 110 and 118 repeat
    // PCMU and PCMA with two channels.
    static const std::array<CodecTableRow, 10> table{{
        {makeInst(0, "PCMU", 8000, 160, 1, 64000), CodecKind::Pcmu, 2, kPcmSizes},
        {makeInst(8, "PCMA", 8000, 160, 1, 64000), CodecKind::Pcma, 2, kPcmSizes},
        {makeInst(110, "PCMU", 8000, 160, 2, 64000), CodecKind::Pcmu, 2, kPcmSizes},
        {makeInst(118, "PCMA", 8000, 160, 2, 64000), CodecKind::Pcma, 2, kPcmSizes},
        {makeInst(105, "SILK", 16000, 320, 1, 16000), CodecKind::Silk, 1, kSilkSizes},
        {makeInst(18, "G729", 8000, 160, 1, 8000), CodecKind::G729, 1, kG729Sizes},
        {makeInst(13, "CN", 8000, 240, 1, 0), CodecKind::ComfortNoise, 1, kCn8Sizes},
        {makeInst(98, "CN", 16000, 480, 1, 0), CodecKind::ComfortNoise, 1, kCn16Sizes},
        {makeInst(99, "CN", 32000, 960, 1, 0), CodecKind::ComfortNoise, 1, kCn32Sizes},
        {makeInst(106, "telephone-event", 8000, 240, 1, 0), CodecKind::TelephoneEvent, 1,
         kTelephoneEventSizes},
    }};
    return table;
}

}  // namespace

int CodecTable::size() { return static_cast<int>(rows().size()); }

const CodecTableRow* CodecTable::row(int index) {
    if (index < 0 || index >= size()) {
        return nullptr;
    }
    return &rows()[static_cast<size_t>(index)];
}

// Keeps the last match instead of returning at the first. The ten payload types in the table are
// all distinct, so the choice matters only for a duplicate.
const CodecTableRow* CodecTable::findByPayloadType(int pltype) {
    const CodecTableRow* found = nullptr;
    for (const auto& r : rows()) {
        if (r.inst.pltype == pltype) {
            found = &r;
        }
    }
    return found;
}

const CodecTableRow* CodecTable::findSendable(const CodecInst& inst) {
    // The name buffer may be full with no terminator, so strnlen bounds the length to the buffer.
    std::string_view name(inst.plname, strnlen(inst.plname, sizeof inst.plname));
    for (const auto& r : rows()) {
        // Comfort-noise and telephone-event rows never count as send codecs.
        if (r.kind == CodecKind::ComfortNoise || r.kind == CodecKind::TelephoneEvent) {
            continue;
        }
        // A two-channel PCMU at 8000 Hz already matches the first row, because its maxChannels is
        // 2, so the search never reaches payload type 110.
        if (namesEqual(name, r.inst.plname) && inst.plfreq == r.inst.plfreq && inst.channels >= 1 &&
            inst.channels <= r.maxChannels) {
            return &r;
        }
    }
    return nullptr;
}

const CodecTableRow* CodecTable::findByEncoding(std::string_view name, int clockRate) {
    for (const auto& r : rows()) {
        // Channel count is not compared, so PCMU at 8000 Hz always resolves to payload type 0, and
        // CN at 16000 Hz resolves to row 98.
        if (namesEqual(name, r.inst.plname) && clockRate == r.inst.plfreq) {
            return &r;
        }
    }
    return nullptr;
}

bool CodecTable::namesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Bytes pass through unsigned char before tolower, which accepts only values representable
        // as unsigned char or EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace voice
