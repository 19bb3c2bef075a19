#pragma once
// Telephone events (RFC 4733) sent out of band and received ones reported to an observer.
#include "platform/voice/VoEInterfaceBase.h"
#include "platform/voice/VoiceEngineObserver.h"

namespace voice {

class VoEDtmf : public VoEInterfaceBase {
public:
    static VoEDtmf* GetInterface(VoiceEngine* engine);
    using VoEInterfaceBase::VoEInterfaceBase;

    // eventCode 0..255 (0-9, 10 '*', 11 '#', 12-15 A-D, 16 flash); lengthMs 100..60000;
    // attenuationDb 0..36. Only out-of-band events are supported. Events sent while one is
    // under way are queued (up to 32).
    int SendTelephoneEvent(int channel, int eventCode, bool outOfBand = true, int lengthMs = 160,
                           int attenuationDb = 10);
    int SetSendTelephoneEventPayloadType(int channel, unsigned char type);
    int GetSendTelephoneEventPayloadType(int channel, unsigned char& type);
    int RegisterTelephoneEventObserver(TelephoneEventObserver* observer);
};

}  // namespace voice
