#pragma once
// How an alert's message wraps in its box, read through the toolkit's own label.
#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>

namespace netphone::test {

// A Chinese message wraps at any character: its last line should not hold one character alone,
// nor one character with the punctuation that closes the sentence ("续？").
::testing::AssertionResult noLoneLastCharacter(const platform::ui::AlertView& alert);

}  // namespace netphone::test
