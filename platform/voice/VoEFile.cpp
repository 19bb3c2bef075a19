/*
 * Mixes two raw 16-bit mono sample files into one 16 kHz 16-bit WAV file through libsndfile. The
 * inputs are read with stdio in blocks of 160 samples, summed sample by sample with saturation,
 * and written block by block. The unique_ptr deleters close all three files on every return path.
 */
#include "platform/voice/VoEFile.h"

#include "platform/voice/VoiceEngine.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace voice {

VoEFile* VoEFile::GetInterface(VoiceEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    VoEFile& f = engine->file();
    f.addReference();
    return &f;
}

int VoEFile::MixPCMToWAV(const char* firstInputUtf8, const char* secondInputUtf8,
                         const char* outputUtf8) {
    if (firstInputUtf8 == nullptr || secondInputUtf8 == nullptr || outputUtf8 == nullptr) {
        return fail(kVoeInvalidArgument);
    }
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct SndCloser {
        void operator()(SNDFILE* f) const { sf_close(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> first(std::fopen(firstInputUtf8, "rb"));
    std::unique_ptr<std::FILE, FileCloser> second(std::fopen(secondInputUtf8, "rb"));
    if (!first || !second) {
        return fail(kVoeInvalidArgument);
    }
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::unique_ptr<SNDFILE, SndCloser> out(sf_open(outputUtf8, SFM_WRITE, &info));
    if (!out) {
        return fail(kVoeInvalidArgument);
    }
    // 160 samples at 16 kHz are 10 ms. The loop ends at the first short read, so a trailing
    // partial block is dropped, and the second file is not read once the first comes up short.
    constexpr size_t kBlock = 160;
    int16_t a[kBlock];
    int16_t b[kBlock];
    int16_t mixed[kBlock];
    while (std::fread(a, sizeof(int16_t), kBlock, first.get()) == kBlock &&
           std::fread(b, sizeof(int16_t), kBlock, second.get()) == kBlock) {
        for (size_t i = 0; i < kBlock; ++i) {
            // The sum is taken in int so that it cannot overflow int16_t before clamping: 30000 +
            // 10000 = 40000 becomes 32767.
            mixed[i] =
                static_cast<int16_t>(std::clamp(static_cast<int>(a[i]) + b[i], -32768, 32767));
        }
        if (sf_write_short(out.get(), mixed, kBlock) != static_cast<sf_count_t>(kBlock)) {
            return fail(kVoeInvalidArgument);
        }
    }
    // This is also 0 when either input was empty and nothing was written.
    return 0;
}

}  // namespace voice
