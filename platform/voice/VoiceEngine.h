#pragma once
// The voice-engine kit's root object. Create one, take the interfaces you need with
// VoEXxx::GetInterface(engine), Release() each when done, then VoiceEngine::Delete.
// Tracing is process-wide and set through the static calls here.
#include "platform/voice/Trace.h"

#include <memory>

namespace voice {

class EngineCore;
class VoEBase;
class VoECodec;
class VoEAudioProcessing;
class VoEHardware;
class VoEDtmf;
class VoEVolumeControl;
class VoERTP_RTCP;
class VoENetEqStats;
class VoEFile;
class VoENetwork;

class VoiceEngine {
public:
    static VoiceEngine* Create();
    // Terminates and destroys the engine and sets the pointer to null. False for null, or
    // when interfaces are still held (the engine is destroyed all the same: their pointers
    // must not be used afterwards).
    static bool Delete(VoiceEngine*& engine);

    static int SetTraceFilter(unsigned filter);
    static int SetTraceFile(const char* fileNameUtf8, bool addFileCounter = false);
    static int SetTraceCallback(TraceCallback* callback);

    EngineCore& core() { return *core_; }
    VoEBase& base() { return *base_; }
    VoECodec& codec() { return *codec_; }
    VoEAudioProcessing& audioProcessing() { return *audioProcessing_; }
    VoEHardware& hardware() { return *hardware_; }
    VoEDtmf& dtmf() { return *dtmf_; }
    VoEVolumeControl& volume() { return *volume_; }
    VoERTP_RTCP& rtpRtcp() { return *rtpRtcp_; }
    VoENetEqStats& netEqStats() { return *netEqStats_; }
    VoEFile& file() { return *file_; }
    VoENetwork& network() { return *network_; }

    ~VoiceEngine();

private:
    VoiceEngine();
    int heldReferences() const;

    std::unique_ptr<EngineCore> core_;
    std::unique_ptr<VoEBase> base_;
    std::unique_ptr<VoECodec> codec_;
    std::unique_ptr<VoEAudioProcessing> audioProcessing_;
    std::unique_ptr<VoEHardware> hardware_;
    std::unique_ptr<VoEDtmf> dtmf_;
    std::unique_ptr<VoEVolumeControl> volume_;
    std::unique_ptr<VoERTP_RTCP> rtpRtcp_;
    std::unique_ptr<VoENetEqStats> netEqStats_;
    std::unique_ptr<VoEFile> file_;
    std::unique_ptr<VoENetwork> network_;
};

}  // namespace voice
