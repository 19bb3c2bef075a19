// A web view in a program whose web engine module is missing: it stays empty, every load it
// agrees to fails to its delegate on the next turn of the loop, nothing crashes.
#include "platform/ui/Window.h"
#include "platform/ui/web/WebView.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

class FailureDelegate : public WebViewDelegate {
public:
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { calls.push_back("finish"); }
    void didFailLoadWithError(WebView&, int code, const std::string& message) override {
        calls.push_back("fail " + std::to_string(code));
        text = message;
    }
    std::vector<std::string> calls;
    std::string text;
};

TEST(WebViewWithoutEngineTest, LoadsFailToTheDelegateAndTheViewStaysEmpty) {
    // Read when the first web view needs the module: no view of this process did before.
    ASSERT_EQ(setenv("NETPHONE_WEB_ENGINE_MODULE", "/nonexistent/libplatform_ui_web_engine.so", 1), 0);
    netphone::test::UiDriver ui;
    Window& window = ui.makeWindow();
    window.makeKeyAndVisible();
    auto* web = window.makeSubview<WebView>(Rect{0, 20, 320, 460});
    auto delegate = std::make_shared<FailureDelegate>();
    web->setDelegate(delegate);

    const std::vector<std::function<void()>> loads = {
        [web] { web->loadRequest("http://127.0.0.1:9/page"); },
        [web] { web->loadHTMLString("<p>page</p>"); },
    };
    for (const auto& load : loads) {
        delegate->calls.clear();
        load();
        EXPECT_TRUE(delegate->calls.empty()) << "told before the call returned";
        ui.drain();
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"fail " + std::to_string(WebView::kErrorUnknown)});
        EXPECT_NE(delegate->text.find("/nonexistent/libplatform_ui_web_engine.so"), std::string::npos) << delegate->text;
    }

    EXPECT_EQ(web->engineView(), nullptr);
    EXPECT_FALSE(web->isLoading());
    EXPECT_FALSE(web->canGoBack());
    EXPECT_EQ(web->url(), "");
    bool answered = false;
    web->evaluateJavaScript("1+1", [&](const std::string&) { answered = true; });
    web->goBack();
    web->reload();
    web->stopLoading();
    ui.drain();
    EXPECT_FALSE(answered);
}

}  // namespace
