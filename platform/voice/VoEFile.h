#pragma once
// File utilities.
#include "platform/voice/VoEInterfaceBase.h"

namespace voice {

class VoEFile : public VoEInterfaceBase {
public:
    static VoEFile* GetInterface(VoiceEngine* engine);
    using VoEInterfaceBase::VoEInterfaceBase;

    // Mixes two raw 16-bit 16 kHz mono files, 10 ms at a time, into a 16 kHz 16-bit WAV file
    // until either input ends (a partial last block is dropped). -1 when a file cannot be
    // opened or written.
    int MixPCMToWAV(const char* firstInputUtf8, const char* secondInputUtf8,
                    const char* outputUtf8);
};

}  // namespace voice
