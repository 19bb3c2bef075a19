#pragma once
// Makes a fresh coder instance for a codec-table row.
#include "platform/voice/AudioCodec.h"
#include "platform/voice/CodecTable.h"

#include <memory>

namespace voice {

class CodecFactory {
public:
    // nullptr for rows that are no speech codec (comfort noise, telephone events).
    static std::unique_ptr<AudioCodec> create(const CodecTableRow& row, int channels);
};

}  // namespace voice
