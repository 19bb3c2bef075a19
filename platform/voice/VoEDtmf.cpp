/*
 * Telephone-event calls: all but observer registration run through onChannel, which checks
 * initialisation and the channel and records any error the channel returns.
 */
#include "platform/voice/VoEDtmf.h"

#include "platform/voice/VoiceEngine.h"

namespace voice {

// A null engine gives null and adds no reference; otherwise each call adds one reference that
// Release must drop.
VoEDtmf* VoEDtmf::GetInterface(VoiceEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    VoEDtmf& d = engine->dtmf();
    d.addReference();
    return &d;
}

int VoEDtmf::SendTelephoneEvent(int channel, int eventCode, bool outOfBand, int lengthMs,
                                int attenuationDb) {
    return onChannel(channel, [&](Channel& c) {
        return c.sendTelephoneEvent(eventCode, outOfBand, lengthMs, attenuationDb);
    });
}

int VoEDtmf::SetSendTelephoneEventPayloadType(int channel, unsigned char type) {
    return onChannel(channel, [&](Channel& c) { return c.setSendTelephoneEventPayloadType(type); });
}

int VoEDtmf::GetSendTelephoneEventPayloadType(int channel, unsigned char& type) {
    return onChannel(channel, [&](Channel& c) {
        type = static_cast<unsigned char>(c.sendTelephoneEventPayloadType());
        return kVoeOk;
    });
}

// Registers the observer on the core without checking initialisation, and always returns 0.
int VoEDtmf::RegisterTelephoneEventObserver(TelephoneEventObserver* observer) {
    core_.registerTelephoneEventObserver(observer);
    return 0;
}

}  // namespace voice
