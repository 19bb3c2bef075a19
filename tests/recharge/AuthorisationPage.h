#pragma once
// The social service's authorisation page as the user meets it: once the page has loaded in
// the web view, a tap on its link "allow" (授权) or "deny" (拒绝).
#include "platform/ui/web/WebView.h"
#include "tests/support/ui/UiDriver.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace netphone::test {

inline ::testing::AssertionResult followAuthorisationLink(UiDriver& ui, platform::ui::WebView* web,
                                                          const std::string& id, int waitMilliseconds = 30000) {
    if (!web) return ::testing::AssertionFailure() << "no web view";
    const bool loaded = QTest::qWaitFor(
        [&] {
            ui.drain();
            return !web->isLoading() && web->title().find("授权") != std::string::npos;
        },
        waitMilliseconds);
    if (!loaded) return ::testing::AssertionFailure() << "the authorisation page did not load: " << web->url();
    web->evaluateJavaScript("document.getElementById('" + id + "').click()");
    return ::testing::AssertionSuccess();
}

}  // namespace netphone::test
