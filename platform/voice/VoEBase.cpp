/*
 * Handles engine start-up and shutdown, channel creation, and the per-channel network and media
 * controls. It delegates to core_, and for channel work to onChannel with a lambda that reaches
 * the Channel. CreateChannel and DeleteChannel require an initialised engine; the observer,
 * version, channel-count and last-error calls do not check. Failures are turned into specific
 * error codes through fail where one applies.
 */
#include "platform/voice/VoEBase.h"

#include "platform/voice/Trace.h"
#include "platform/voice/VoiceEngine.h"

#include <opus.h>

#include <cstdio>
#include <cstring>

namespace voice {

VoEBase* VoEBase::GetInterface(VoiceEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    VoEBase& b = engine->base();
    b.addReference();
    return &b;
}

int VoEBase::RegisterVoiceEngineObserver(VoiceEngineObserver& observer) {
    // Only one observer is held: a later call replaces it, and deregistering stores null.
    core_.registerObserver(&observer);
    return 0;
}

int VoEBase::DeRegisterVoiceEngineObserver() {
    core_.registerObserver(nullptr);
    return 0;
}

int VoEBase::Init(AudioDevice* externalDevice) {
    // The call is traced before it is delegated, so the trace shows it even when init fails.
    Trace::add(kTraceApiCall, kTraceVoice, -1, "Init(external device=%p)",
               static_cast<void*>(externalDevice));
    return core_.init(externalDevice);
}

int VoEBase::Terminate() { return core_.terminate(); }

// A constant, available without Init.
int VoEBase::MaxNumOfChannels() { return EngineCore::kMaxChannels; }

int VoEBase::CreateChannel() {
    if (checkInitialised() != 0) {
        return -1;
    }
    return core_.createChannel();
}

int VoEBase::DeleteChannel(int channel) {
    if (checkInitialised() != 0) {
        return -1;
    }
    // Any failure to delete, including an unknown channel number, is reported as
    // kVoeChannelNotValid.
    return core_.deleteChannel(channel) == 0 ? 0 : fail(kVoeChannelNotValid);
}

int VoEBase::SetLocalReceiver(int channel, int port, int RTCPport, const char* ipAddr,
                              const char* multiCastAddr) {
    // Multicast is refused before the channel is looked up, so when a group address is given, even
    // a bad channel number gets kVoeFuncNotSupported here.
    if (multiCastAddr != nullptr && multiCastAddr[0] != '\0') {
        Trace::add(kTraceWarning, kTraceVoice, channel,
                   "SetLocalReceiver() multicast is not supported");
        return fail(kVoeFuncNotSupported);
    }
    return onChannel(channel,
                     [&](Channel& c) { return c.setLocalReceiver(port, RTCPport, ipAddr); });
}

int VoEBase::SetLocalReceiverSockets(int channel, int rtpSocket, int rtcpSocket) {
    return onChannel(channel,
                     [&](Channel& c) { return c.setLocalSockets(rtpSocket, rtcpSocket); });
}

int VoEBase::GetLocalReceiver(int channel, int& port, int& RTCPport, char ipAddr[64]) {
    return onChannel(channel, [&](Channel& c) {
        std::string ip;
        int r = c.localReceiver(port, RTCPport, ip);
        if (r == kVoeOk && ipAddr != nullptr) {
            // Copies at most 63 characters plus the terminator; a null ipAddr just skips the copy.
            std::snprintf(ipAddr, 64, "%s", ip.c_str());
        }
        return r;
    });
}

int VoEBase::SetSendDestination(int channel, int port, const char* ipAddr, int sourcePort,
                                int RTCPport) {
    return onChannel(channel, [&](Channel& c) {
        return c.setSendDestination(port, ipAddr, sourcePort, RTCPport);
    });
}

int VoEBase::GetSendDestination(int channel, int& port, char ipAddr[64], int& sourcePort,
                                int& RTCPport) {
    return onChannel(channel, [&](Channel& c) {
        std::string ip;
        int r = c.sendDestination(port, ip, RTCPport);
        if (r == kVoeOk) {
            if (ipAddr != nullptr) {
                std::snprintf(ipAddr, 64, "%s", ip.c_str());
            }
            // The channel does not report a source port. It is read back as the channel's local
            // RTP port, or as 0 when the channel has no local receiver; the local RTCP port and
            // address are discarded.
            int ignored = 0;
            std::string local;
            sourcePort = c.localReceiver(sourcePort, ignored, local) == kVoeOk ? sourcePort : 0;
        }
        return r;
    });
}

int VoEBase::StartReceive(int channel) {
    // The timeout watch is refreshed whether or not the start succeeded.
    const int result = onChannel(channel, [](Channel& c) { return c.startReceive(); });
    core_.timeoutWatchChanged();
    return result;
}

int VoEBase::StopReceive(int channel) {
    return onChannel(channel, [](Channel& c) { return c.stopReceive(); });
}

int VoEBase::StartPlayout(int channel) {
    return onChannel(channel, [this](Channel& c) { return core_.startPlayout(c); });
}

int VoEBase::StopPlayout(int channel) {
    return onChannel(channel, [this](Channel& c) { return core_.stopPlayout(c); });
}

int VoEBase::StartSend(int channel) {
    return onChannel(channel, [this](Channel& c) { return core_.startSend(c); });
}

int VoEBase::StopSend(int channel) {
    return onChannel(channel, [this](Channel& c) { return core_.stopSend(c); });
}

int VoEBase::GetVersion(char version[1024]) {
    if (version == nullptr) {
        return fail(kVoeInvalidArgument);
    }
    // Fills at most 1023 characters plus the terminator. The Opus part is asked of the linked
    // library at run time.
    std::snprintf(version, 1024,
                  "NetPhone voice kit 1.0 (RTP: oRTP; codecs: PCMU, PCMA, G.729A via bcg729, SILK "
                  "layer of %s; "
                  "processing: webrtc-audio-processing; resampling: speexdsp)",
                  opus_get_version_string());
    return 0;
}

int VoEBase::LastError() { return core_.lastError(); }

}  // namespace voice
