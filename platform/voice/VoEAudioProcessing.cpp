/*
 * Routes the speech-enhancement calls. Microphone-path settings go to the capture object of core_,
 * and per-channel receive settings go to the channel through onChannel. The capture calls first
 * need an initialised engine. A capture setter's nonzero result becomes kVoeInvalidArgument, while
 * the getters write their outputs and return 0.
 */
#include "platform/voice/VoEAudioProcessing.h"

#include "platform/voice/VoiceEngine.h"

namespace voice {

// Returns the engine's own instance rather than a new object; each call adds one reference.
VoEAudioProcessing* VoEAudioProcessing::GetInterface(VoiceEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    VoEAudioProcessing& a = engine->audioProcessing();
    a.addReference();
    return &a;
}

int VoEAudioProcessing::SetNsStatus(bool enable, NsModes mode) {
    if (checkInitialised() != 0) {
        return -1;
    }
    // Any nonzero result from the capture path is reported as kVoeInvalidArgument, whatever its
    // cause.
    return core_.capture().setNsStatus(enable, mode) == 0 ? 0 : fail(kVoeInvalidArgument);
}

int VoEAudioProcessing::GetNsStatus(bool& enabled, NsModes& mode) {
    if (checkInitialised() != 0) {
        return -1;
    }
    // The outputs are written only once the engine is initialised; before that they keep the
    // caller's values.
    core_.capture().nsStatus(enabled, mode);
    return 0;
}

int VoEAudioProcessing::SetAgcStatus(bool enable, AgcModes mode) {
    if (checkInitialised() != 0) {
        return -1;
    }
    return core_.capture().setAgcStatus(enable, mode) == 0 ? 0 : fail(kVoeInvalidArgument);
}

int VoEAudioProcessing::GetAgcStatus(bool& enabled, AgcModes& mode) {
    if (checkInitialised() != 0) {
        return -1;
    }
    core_.capture().agcStatus(enabled, mode);
    return 0;
}

int VoEAudioProcessing::SetAgcConfig(AgcConfig config) {
    if (checkInitialised() != 0) {
        return -1;
    }
    return core_.capture().setAgcConfig(config) == 0 ? 0 : fail(kVoeInvalidArgument);
}

int VoEAudioProcessing::GetAgcConfig(AgcConfig& config) {
    if (checkInitialised() != 0) {
        return -1;
    }
    // Copies the whole current configuration into config.
    config = core_.capture().agcConfig();
    return 0;
}

int VoEAudioProcessing::SetEcStatus(bool enable, EcModes mode) {
    if (checkInitialised() != 0) {
        return -1;
    }
    // Whether kEcAec and kEcAecm may be switched is decided by the capture path; a refusal there
    // also ends as kVoeInvalidArgument.
    return core_.capture().setEcStatus(enable, mode) == 0 ? 0 : fail(kVoeInvalidArgument);
}

int VoEAudioProcessing::GetEcStatus(bool& enabled, EcModes& mode) {
    if (checkInitialised() != 0) {
        return -1;
    }
    core_.capture().ecStatus(enabled, mode);
    return 0;
}

int VoEAudioProcessing::SetAECMMode(AecmModes mode, bool enableCNG) {
    if (checkInitialised() != 0) {
        return -1;
    }
    return core_.capture().setAecmMode(mode, enableCNG) == 0 ? 0 : fail(kVoeInvalidArgument);
}

int VoEAudioProcessing::GetAECMMode(AecmModes& mode, bool& enabledCNG) {
    if (checkInitialised() != 0) {
        return -1;
    }
    core_.capture().aecmMode(mode, enabledCNG);
    return 0;
}

// The receive-side calls make no checkInitialised check of their own; they return whatever
// onChannel makes of the channel's return value.
int VoEAudioProcessing::SetRxNsStatus(int channel, bool enable, NsModes mode) {
    return onChannel(channel, [&](Channel& c) { return c.setRxNs(enable, mode); });
}

int VoEAudioProcessing::GetRxNsStatus(int channel, bool& enabled, NsModes& mode) {
    return onChannel(channel, [&](Channel& c) { return c.rxNs(enabled, mode); });
}

int VoEAudioProcessing::SetRxAgcStatus(int channel, bool enable, AgcModes mode) {
    return onChannel(channel, [&](Channel& c) { return c.setRxAgc(enable, mode); });
}

int VoEAudioProcessing::GetRxAgcStatus(int channel, bool& enabled, AgcModes& mode) {
    return onChannel(channel, [&](Channel& c) { return c.rxAgc(enabled, mode); });
}

}  // namespace voice
