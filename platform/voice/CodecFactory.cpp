/*
 * Turns a codec-table row into a new coder. The row's kind picks the class, and only G.711
 * receives the requested channel count. Comfort-noise and telephone-event rows yield no coder.
 */
#include "platform/voice/CodecFactory.h"

#include "platform/voice/G711Codec.h"
#include "platform/voice/G729Codec.h"
#include "platform/voice/SilkCodec.h"

namespace voice {

std::unique_ptr<AudioCodec> CodecFactory::create(const CodecTableRow& row, int channels) {
    switch (row.kind) {
        case CodecKind::Pcmu:
            return std::make_unique<G711Codec>(G711Codec::Law::MuLaw, channels);
        case CodecKind::Pcma:
            return std::make_unique<G711Codec>(G711Codec::Law::ALaw, channels);
        case CodecKind::G729:
            // G.729 and SILK are built without the channel count, so only G.711 honours a stereo
            // request.
            return std::make_unique<G729Codec>();
        case CodecKind::Silk:
            return std::make_unique<SilkCodec>();
        case CodecKind::ComfortNoise:
        case CodecKind::TelephoneEvent:
            return nullptr;
    }
    // Reached only for a kind value outside the listed enumerators.
    return nullptr;
}

}  // namespace voice
