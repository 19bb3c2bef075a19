/*
 * Builds and tears down the engine: one EngineCore and ten interface views that all refer to it.
 * Delete sums the views' reference counts to report whether any interface was still held. The
 * static trace calls forward to the process-wide Trace.
 */
#include "platform/voice/VoiceEngine.h"

#include "platform/voice/EngineCore.h"
#include "platform/voice/VoEAudioProcessing.h"
#include "platform/voice/VoEBase.h"
#include "platform/voice/VoECodec.h"
#include "platform/voice/VoEDtmf.h"
#include "platform/voice/VoEFile.h"
#include "platform/voice/VoEHardware.h"
#include "platform/voice/VoENetEqStats.h"
#include "platform/voice/VoENetwork.h"
#include "platform/voice/VoERTP_RTCP.h"
#include "platform/voice/VoEVolumeControl.h"

namespace voice {

// core_ is declared first, so it is built before the views that bind to *core_.
VoiceEngine::VoiceEngine()
    : core_(std::make_unique<EngineCore>()),
      base_(std::make_unique<VoEBase>(*core_)),
      codec_(std::make_unique<VoECodec>(*core_)),
      audioProcessing_(std::make_unique<VoEAudioProcessing>(*core_)),
      hardware_(std::make_unique<VoEHardware>(*core_)),
      dtmf_(std::make_unique<VoEDtmf>(*core_)),
      volume_(std::make_unique<VoEVolumeControl>(*core_)),
      rtpRtcp_(std::make_unique<VoERTP_RTCP>(*core_)),
      netEqStats_(std::make_unique<VoENetEqStats>(*core_)),
      file_(std::make_unique<VoEFile>(*core_)),
      network_(std::make_unique<VoENetwork>(*core_)) {}

// terminate runs before any member is destroyed; the members then go in reverse order, the views
// before the core.
VoiceEngine::~VoiceEngine() { core_->terminate(); }

VoiceEngine* VoiceEngine::Create() {
    return std::unique_ptr<VoiceEngine>(new VoiceEngine()).release();
}

int VoiceEngine::heldReferences() const {
    return base_->references() + codec_->references() + audioProcessing_->references() +
           hardware_->references() + dtmf_->references() + volume_->references() +
           rtpRtcp_->references() + netEqStats_->references() + file_->references() +
           network_->references();
}

bool VoiceEngine::Delete(VoiceEngine*& engine) {
    if (engine == nullptr) {
        return false;
    }
    // The caller's pointer is nulled before destruction, and references are counted first because
    // they cannot be read afterwards. The engine is destroyed even when references remain; the
    // result is true only when none were held.
    std::unique_ptr<VoiceEngine> owned(engine);
    engine = nullptr;
    int held = owned->heldReferences();
    if (held > 0) {
        Trace::add(kTraceWarning, kTraceVoice, -1,
                   "VoiceEngine::Delete() with %d interface references held", held);
    }
    owned.reset();
    return held == 0;
}

int VoiceEngine::SetTraceFilter(unsigned filter) {
    Trace::setFilter(filter);
    return 0;
}

int VoiceEngine::SetTraceFile(const char* fileNameUtf8, bool addFileCounter) {
    return Trace::setFile(fileNameUtf8, addFileCounter);
}

int VoiceEngine::SetTraceCallback(TraceCallback* callback) {
    Trace::setCallback(callback);
    return 0;
}

}  // namespace voice
