// The web engine on a real X display without a GPU (a virtual X server): the module's test of
// the first page, run there, draws the page and leaves the OpenGL emulation out of the process.
// On X the engine asks the toolkit about OpenGL as it starts; answered, that loads Mesa's driver
// and its compiler (some 45 MiB of code the process keeps to its end), which offscreen drawing
// never shows.
#include "tests/support/display/VirtualDisplay.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 120000;

TEST(WebEngineOnDisplayTest, APageDrawnWithoutAGpuBringsNoOpenGLEmulation) {
    netphone::test::VirtualDisplay display({1024, 768});
    ASSERT_TRUE(display.error().isEmpty()) << display.error().toStdString();
    QProcessEnvironment environment = display.environment();
    environment.insert(QStringLiteral("NETPHONE_TEST_DISPLAY"), QStringLiteral("1"));  // not offscreen
    QProcess test;
    test.setProcessEnvironment(environment);
    test.setProcessChannelMode(QProcess::MergedChannels);
    test.start(QStringLiteral(WEB_ENGINE_MODULE_TEST),
               {QStringLiteral("--gtest_filter=WebEngineModuleTest.TheEngineComesWithTheFirstPageShown")});
    ASSERT_TRUE(test.waitForStarted(kWaitMs));
    const bool ended = test.waitForFinished(kWaitMs);
    const std::string output = test.readAll().toStdString();
    if (!ended) test.kill();
    ASSERT_TRUE(ended) << output;
    EXPECT_EQ(test.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(test.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
