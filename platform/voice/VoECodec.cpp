/*
 * Serves the codec table straight from CodecTable and forwards every per-channel codec setting to
 * the Channel through onChannel. Only SetVADStatus reaches past the channel: after a successful
 * enable, it also sets the detector mode of the capture path held by core_.
 */
#include "platform/voice/VoECodec.h"

#include "platform/voice/CodecTable.h"
#include "platform/voice/Trace.h"
#include "platform/voice/VoiceEngine.h"

namespace voice {

VoECodec* VoECodec::GetInterface(VoiceEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    VoECodec& c = engine->codec();
    c.addReference();
    return &c;
}

int VoECodec::NumOfCodecs() { return CodecTable::size(); }

int VoECodec::GetCodec(int index, CodecInst& codec) {
    // An out-of-range index yields null. The failure is then traced twice, once as a detailed
    // error with the index and once as a fixed terse line, before kVoeInvalidArgument is returned.
    const CodecTableRow* row = CodecTable::row(index);
    if (row == nullptr) {
        Trace::add(kTraceError, kTraceVoice, -1, "GetCodec() invalid index %d", index);
        Trace::addText(kTraceTerseInfo, kTraceVoice, -1, "voice get codec fail:invalid index");
        return fail(kVoeInvalidArgument);
    }
    // Copies the row's instance, so later changes by the caller leave the table untouched.
    codec = row->inst;
    return 0;
}

int VoECodec::SetSendCodec(int channel, const CodecInst& codec) {
    return onChannel(channel, [&](Channel& c) { return c.setSendCodec(codec); });
}

int VoECodec::SetRecPayloadType(int channel, const CodecInst& codec) {
    return onChannel(channel, [&](Channel& c) { return c.setReceivePayloadType(codec); });
}

int VoECodec::SetSendComfortNoisePayloadType(int channel, int payloadType) {
    return onChannel(channel,
                     [&](Channel& c) { return c.setSendComfortNoisePayloadType(payloadType); });
}

int VoECodec::GetSendCodec(int channel, CodecInst& codec) {
    return onChannel(channel, [&](Channel& c) { return c.sendCodec(codec); });
}

int VoECodec::SetVADStatus(int channel, bool enable, VadModes mode, bool disableDTX) {
    return onChannel(channel, [&](Channel& c) {
        int r = c.setVad(enable, mode, disableDTX);
        // The capture detector is updated only when enabling, and only after the channel accepts.
        // Disabling leaves its mode as it was, and across channels the mode of the latest enabling
        // call applies.
        if (r == kVoeOk && enable) {
            core_.capture().setVadMode(mode);
        }
        return r;
    });
}

int VoECodec::GetVADStatus(int channel, bool& enabled, VadModes& mode, bool& disabledDTX) {
    return onChannel(channel, [&](Channel& c) { return c.vad(enabled, mode, disabledDTX); });
}

int VoECodec::SetSilkCodecBitrate(int channel, int bitsPerSecond) {
    return onChannel(channel, [&](Channel& c) { return c.setSilkBitrate(bitsPerSecond); });
}

int VoECodec::GetSilkCodecBitrate(int channel, int& bitsPerSecond) {
    return onChannel(channel, [&](Channel& c) { return c.silkBitrate(bitsPerSecond); });
}

// The sample count is checked by the channel; this call only passes the number through.
int VoECodec::setPayloadLen(int channel, int samples) {
    return onChannel(channel, [&](Channel& c) { return c.setPayloadLength(samples); });
}

int VoECodec::getPayloadLen(int channel, int& samples) {
    return onChannel(channel, [&](Channel& c) { return c.payloadLength(samples); });
}

}  // namespace voice
