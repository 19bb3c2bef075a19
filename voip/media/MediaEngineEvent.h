#pragma once
// One engine event found while the engine's lock is held, kept until the lock is released
// and then raised through the event callback in the order found.
#include <optional>
#include <string>

#include "voip/media/EModelStatistics.h"
#include "voip/media/MediaEngineTypes.h"

namespace qx_media_engine {

struct MediaEngineEvent {
    int type = 0;
    int code = 0;
    std::string text;                       // the data of every event type but the stats
    std::optional<EModelStatistics> stats;  // the data of MediaEventQualityStats

    // What the event callback receives as data.
    const void* data() const {
        return stats ? static_cast<const void*>(&*stats) : static_cast<const void*>(text.c_str());
    }

    bool operator==(const MediaEngineEvent&) const = default;
};

}  // namespace qx_media_engine
