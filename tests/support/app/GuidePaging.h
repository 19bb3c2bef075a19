#pragma once
// The first-run guide paged through as a person does: a drag to the left for each picture,
// each page let settle, the last drag onto the empty page that ends the guide.
#include <gtest/gtest.h>

namespace netphone::test {

class UiDriver;

// Fails, naming why, when no guide is shown or a drag is refused.
::testing::AssertionResult pageThroughTheGuide(UiDriver& ui);

}  // namespace netphone::test
