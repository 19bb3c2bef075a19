#pragma once
// Kinds of text that views turn into links by themselves.
#include <cstdint>

namespace platform::ui {

enum DataDetectorTypes : std::uint32_t {
    DataDetectorTypeNone = 0,
    DataDetectorTypePhoneNumber = 1u << 0,
    DataDetectorTypeLink = 1u << 1,
    DataDetectorTypeAll = ~0u,
};

}  // namespace platform::ui
