#pragma once
// Callbacks from the kit to its user. Codes reach CallbackOnError on the kit's own threads:
// 8182 for every RTP packet a channel receives, 8035 when a channel's packets stop for the
// configured time, 8082 for the first packet after that. Telephone events reach
// TelephoneEventObserver::OnReceivedTelephoneEvent once per event.
namespace voice {

class VoiceEngineObserver {
public:
    virtual ~VoiceEngineObserver() = default;
    virtual void CallbackOnError(int channel, int errCode) = 0;
};

class TelephoneEventObserver {
public:
    virtual ~TelephoneEventObserver() = default;
    virtual void OnReceivedTelephoneEvent(int channel, int event) = 0;
};

}  // namespace voice
