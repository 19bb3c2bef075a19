#pragma once
// The codec table, the send codec, voice activity detection and the SILK and payload-length
// controls the rate adaptation uses.
#include "platform/voice/VoEInterfaceBase.h"
#include "platform/voice/VoiceTypes.h"

namespace voice {

class VoECodec : public VoEInterfaceBase {
public:
    static VoECodec* GetInterface(VoiceEngine* engine);
    using VoEInterfaceBase::VoEInterfaceBase;

    // The table works without Init.
    int NumOfCodecs();
    int GetCodec(int index, CodecInst& codec);

    // The codec's pltype may be any number 0-127 the call bound to its name and rate.
    int SetSendCodec(int channel, const CodecInst& codec);
    // Packets received under codec.pltype carry the table's codec of that name and rate
    // (comfort noise and telephone events included), whatever the table's row of that number;
    // an encoding the table lacks makes them dropped.
    int SetRecPayloadType(int channel, const CodecInst& codec);
    // Silence descriptions go out under this number (-1: the table's for the send rate).
    int SetSendComfortNoisePayloadType(int channel, int payloadType);
    int GetSendCodec(int channel, CodecInst& codec);

    // With DTX (not disabled), silent packets of G729 and SILK become comfort-noise packets
    // (payload 13 at 8 kHz, 98 at 16 kHz) driven by the kit's own voice detector.
    int SetVADStatus(int channel, bool enable, VadModes mode = kVadConventional,
                     bool disableDTX = false);
    int GetVADStatus(int channel, bool& enabled, VadModes& mode, bool& disabledDTX);

    // SILK send codec only (else -1, error 8085); 5000..100000 bit/s.
    int SetSilkCodecBitrate(int channel, int bitsPerSecond);
    int GetSilkCodecBitrate(int channel, int& bitsPerSecond);
    // Samples per packet of the send codec: SILK 320, 640, 960, 1280 or 1600; G.729 80..480
    // in steps of 80. -1 for other codecs.
    int setPayloadLen(int channel, int samples);
    int getPayloadLen(int channel, int& samples);
};

}  // namespace voice
