#pragma once
// Engine life and channels: initialisation, channel creation, local receiver, send
// destination, and starting and stopping receive, playout and send.
#include "platform/voice/VoEInterfaceBase.h"
#include "platform/voice/VoiceEngineObserver.h"
#include "platform/voice/VoiceTypes.h"

namespace voice {

class AudioDevice;

class VoEBase : public VoEInterfaceBase {
public:
    static VoEBase* GetInterface(VoiceEngine* engine);
    using VoEInterfaceBase::VoEInterfaceBase;

    int RegisterVoiceEngineObserver(VoiceEngineObserver& observer);
    int DeRegisterVoiceEngineObserver();

    // 0 all well; 2 the microphone could not be initialised; 4 the speaker could not (2 wins
    // when both failed); the engine is usable in all three cases. -1 when no audio device
    // could be had at all. Without a device of the caller's, AudioDeviceFactory makes one.
    int Init(AudioDevice* externalDevice = nullptr);
    int Terminate();
    int MaxNumOfChannels();

    int CreateChannel();
    int DeleteChannel(int channel);

    // port 0: a free pair is chosen (read it back with GetLocalReceiver). RTCPport default:
    // port + 1. ipAddr null: every local address.
    int SetLocalReceiver(int channel, int port, int RTCPport = kVoEDefault,
                         const char* ipAddr = nullptr, const char* multiCastAddr = nullptr);
    // The same on an RTP and an RTCP socket the caller bound already, so a port the caller
    // holds never stands unbound between its choice and the call: the channel reads and sends
    // on copies of the descriptors (the caller keeps and closes its own).
    int SetLocalReceiverSockets(int channel, int rtpSocket, int rtcpSocket);
    int GetLocalReceiver(int channel, int& port, int& RTCPport, char ipAddr[64]);
    // Once set, the channel accepts RTP and RTCP only from this address and these ports.
    int SetSendDestination(int channel, int port, const char* ipAddr, int sourcePort = kVoEDefault,
                           int RTCPport = kVoEDefault);
    int GetSendDestination(int channel, int& port, char ipAddr[64], int& sourcePort, int& RTCPport);

    int StartReceive(int channel);
    int StopReceive(int channel);
    int StartPlayout(int channel);
    int StopPlayout(int channel);
    int StartSend(int channel);
    int StopSend(int channel);

    int GetVersion(char version[1024]);
    int LastError();
};

}  // namespace voice
