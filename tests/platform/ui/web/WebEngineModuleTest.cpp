// The web engine module: the engine's libraries come into the process with the first page a
// web view shows, not with the program or the view; a module that is not there, or is no
// library, is an error the program can report, not a crash. The page is drawn in the screen.
#include "platform/ui/Application.h"
#include "platform/ui/OpenGLShareContext.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebEngineModule.h"
#include "platform/ui/web/WebView.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace platform::ui;
namespace fs = std::filesystem;

std::string mappedFiles() {
    std::ifstream maps("/proc/self/maps");
    return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}

bool engineInProcess() { return mappedFiles().find("libQt6WebEngineCore") != std::string::npos; }

class TitleDelegate : public WebViewDelegate {
public:
    void webViewDidFinishLoad(WebView&) override { finished = true; }
    bool finished = false;
};

TEST(WebEngineModuleTest, TheEngineComesWithTheFirstPageShown) {
    netphone::test::UiDriver ui;
    Window& window = ui.makeWindow();
    window.makeKeyAndVisible();
    ASSERT_FALSE(engineInProcess()) << "the program was started with the web engine";
    QOpenGLContext* const placeholder = qt_gl_global_share_context();

    auto* web = window.makeSubview<WebView>(Rect{0, 20, 320, 460});
    auto delegate = std::make_shared<TitleDelegate>();
    web->setDelegate(delegate);
    ui.drain();
    EXPECT_FALSE(engineInProcess()) << "a web view that shows nothing loaded the engine";

    web->loadHTMLString("<title>here</title><body style='margin:0;background:#3366cc'>");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ui.drain();
        return delegate->finished;
    }, 30000));
    EXPECT_EQ(web->title(), "here");
    EXPECT_TRUE(engineInProcess());
    EXPECT_TRUE(WebEngineModule::shared().isLoaded());
    // The page is drawn where the view is, in the screen's picture as a person sees it.
    const QPoint inside(160, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        ui.drain();
        return Application::shared().grabScreen(2).toImage().pixelColor(inside * 2) == QColor(0x33, 0x66, 0xcc);
    }, 10000)) << Application::shared().grabScreen(2).toImage().pixelColor(inside * 2).name().toStdString();

    // Composed in software (no GPU: this program draws offscreen), the page needed no OpenGL.
    // A context made for it would, on a display, load the OpenGL emulation's driver and its
    // compiler (llvmpipe: some 45 MiB of code once run) into a process that keeps every page
    // it mapped to its end, each making every wake-up of the program dearer where the
    // machine's page tables are shadowed.
    EXPECT_EQ(qt_gl_global_share_context(), placeholder) << "an OpenGL context was made for the engine";
    const std::string mapped = mappedFiles();
    for (const char* library : {"_dri.so", "libLLVM", "libgallium"})
        EXPECT_EQ(mapped.find(library), std::string::npos) << library << " in the process";
}

struct UnusableModule {
    const char* name;
    const char* content;  // null: no such file
};

class UnusableModuleTest : public ::testing::TestWithParam<UnusableModule> {};

TEST_P(UnusableModuleTest, IsAnErrorNamingTheFile) {
    netphone::test::TestSandbox sandbox;
    const fs::path path = sandbox.root() / GetParam().name;
    if (GetParam().content) std::ofstream(path) << GetParam().content;

    WebEngineModule module(path.string());
    EXPECT_FALSE(module.isLoaded());
    EXPECT_NE(module.error().find(GetParam().name), std::string::npos) << module.error();
    QWidget parent;
    EXPECT_EQ(module.createSurface(&parent, nullptr), nullptr);
    EXPECT_TRUE(parent.children().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modules, UnusableModuleTest,
                         ::testing::Values(UnusableModule{"libmissing.so", nullptr},
                                           UnusableModule{"libtext.so", "not a library"}),
                         netphone::test::RowName{});

}  // namespace
