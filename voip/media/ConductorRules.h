#pragma once
// The small fixed rules of the media engine's Conductor: which codec entry a call sends
// with, which telephone event a key sends, the comfort-noise probe sent when the audio
// device failed, and how a kit trace line becomes an event text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/voice/VoiceTypes.h"

namespace qx_media_engine {

// The Conductor's lines in the kit's trace facility carry this module number and id 0.
inline constexpr int kConductorTraceModule = 33;

// Telephone events go out with this payload type unless the call agreed on another.
inline constexpr unsigned char kTelephoneEventPayloadType = 101;

// Event texts are built in buffers of these sizes (terminator included).
inline constexpr std::size_t kEventTextSize = 256;

// Index of the codec entry a call sends with. With an encoding name, the first voice codec
// (neither comfort noise nor telephone events) of that name (any case) and clock rate: the
// number the far end gave it says nothing of which codec it is. Without one, the last entry
// with that payload type. -1 when there is none.
int conductor_choose_send_codec(std::span<const voice::CodecInst> codecs, int payloadType,
                                std::string_view name = {}, int clockRate = 0);

// Whether the call agreed on comfort noise (a payload type, not kNoPayloadType) and the
// codec list has comfort noise at the send codec's clock rate to send under that number.
// Only then may pauses be sent as silence descriptions.
bool conductor_comfort_noise_agreed(std::span<const voice::CodecInst> codecs,
                                    const voice::CodecInst& sendCodec, int agreedPayloadType);

// Telephone event of a key: '0'-'9' 0-9, '*' 10, '#' 11, 'A'-'D' and 'a'-'d' 12-15, '!' 16
// (flash); -1 for any other key.
int conductor_dtmf_event(char key);

// A fixed RTP packet of comfort noise (payload type 13, sequence 568): sent in a burst when
// the microphone could not be opened, so the remote side and the operator's relay still see
// media from this side's socket.
inline constexpr std::array<std::uint8_t, 21> kComfortNoiseProbe = {
    0x80, 0x0D, 0x02, 0x38, 0xED, 0xC0, 0xB8, 0x09, 0x70, 0x3C, 0x46,
    0x50, 0x45, 0x86, 0x67, 0xA5, 0x8A, 0x7A, 0x76, 0x7B, 0x9C};
inline constexpr int kComfortNoiseProbeCount = 100;

// A trace line as an event text: at most length bytes, up to the first NUL, and never more
// than an event text can hold (kEventTextSize - 1). A null message or a negative length
// gives the empty text.
std::string conductor_trace_text(const char* message, int length);

}  // namespace qx_media_engine
