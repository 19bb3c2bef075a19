#pragma once
// The kit's codec table. Callers walk it by index, so the order of the rows is part of the
// kit's behaviour: PCMU, PCMA, stereo PCMU, stereo PCMA, SILK, G729, three comfort-noise rows
// and telephone events.
#include "platform/voice/VoiceTypes.h"

#include <span>
#include <string_view>

namespace voice {

enum class CodecKind { Pcmu, Pcma, Silk, G729, ComfortNoise, TelephoneEvent };

struct CodecTableRow {
    CodecInst inst;
    CodecKind kind;
    int maxChannels;
    std::span<const int> packetSizes;  // samples at plfreq the row accepts
};

class CodecTable {
public:
    static constexpr int kTelephoneEventSendPayload = 101;
    static constexpr int kComfortNoise8k = 13;
    static constexpr int kComfortNoise16k = 98;
    static constexpr int kComfortNoise32k = 99;

    static int size();
    // nullptr for an index outside the table.
    static const CodecTableRow* row(int index);
    // The last row with this payload type, or nullptr.
    static const CodecTableRow* findByPayloadType(int pltype);
    // The row a send codec must match: same name (any case), clock rate and a channel count
    // the row allows. nullptr when none.
    static const CodecTableRow* findSendable(const CodecInst& inst);
    // The first row of that name (any case) and clock rate, comfort noise and telephone
    // events included: what a payload number an SDP binds to that encoding stands for.
    // nullptr when none.
    static const CodecTableRow* findByEncoding(std::string_view name, int clockRate);
    static bool namesEqual(std::string_view a, std::string_view b);
};

}  // namespace voice
