/*
 * Finds the guide's page view, then drags its scroll view from x 250 to x 50 once per page, with
 * 400 ms of UI time after each drag and 100 ms more at the end.
 */
#include "tests/support/app/GuidePaging.h"

#include "app/PageScrollView.h"
#include "platform/ui/ScrollView.h"
#include "tests/support/ui/UiDriver.h"

#include <chrono>

namespace netphone::test {

::testing::AssertionResult pageThroughTheGuide(UiDriver& ui) {
    using namespace std::chrono_literals;
    auto* pages = dynamic_cast<PageScrollView*>(ui.findNamed("guide"));
    if (!pages) return ::testing::AssertionFailure() << "no guide on the screen";
    const auto pictures = pages->getPages().size();
    // With three pictures there are three drags, and the third leaves the last picture for the
    // page past it.
    for (std::size_t page = 1; page <= pictures; ++page) {
        if (auto dragged = ui.drag(pages->scrollView(), {250, 200}, {50, 200}); !dragged) {
            return ::testing::AssertionFailure() << "page " << page << ": " << dragged.message();
        }
        ui.advance(400ms);
    }
    ui.advance(100ms);
    return ::testing::AssertionSuccess();
}

}  // namespace netphone::test
