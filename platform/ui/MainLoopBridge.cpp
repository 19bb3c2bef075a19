#include "platform/ui/MainLoopBridge.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/OpenGLShareContext.h"

#include <QApplication>
#include <filesystem>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <unistd.h>

namespace platform::ui {

namespace {

struct BridgeState {
    std::atomic<bool> queued{false};
    QTimer* timer = nullptr;  // owned by qApp
};

BridgeState& bridgeState() {
    static BridgeState s;
    return s;
}

void armTimer() {
    auto& s = bridgeState();
    if (!s.timer) return;
    RunLoop& loop = RunLoop::main();
    const auto deadline = loop.nextTimerDeadline();
    // A manual clock wakes the bridge itself when it moves; only real time needs a timer.
    if (!deadline || loop.clock()->isManual()) {
        s.timer->stop();
        return;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - loop.clock()->now());
    s.timer->start(static_cast<int>(std::max<long long>(0, wait.count())));
}

void runMainLoopOnce() {
    bridgeState().queued = false;
    RunLoop::main().runPending();
    armTimer();
}

}  // namespace

void MainLoopBridge::install() {
    auto& s = bridgeState();
    if (!qApp) return;
    if (!s.timer) {
        s.timer = new QTimer(qApp);
        s.timer->setSingleShot(true);
        // Qt's default (coarse) timer may fire up to 5% early; the deadline is then not yet
        // due, and the loop sleeps and wakes a second time a few milliseconds later.
        s.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(s.timer, &QTimer::timeout, qApp, [] { runMainLoopOnce(); });
    }
    RunLoop::main().setWakeHandler([] {
        auto& st = bridgeState();
        if (st.queued.exchange(true)) return;
        QMetaObject::invokeMethod(qApp, [] { runMainLoopOnce(); }, Qt::QueuedConnection);
    });
    s.queued = false;
    QMetaObject::invokeMethod(qApp, [] { runMainLoopOnce(); }, Qt::QueuedConnection);
}

void MainLoopBridge::uninstall() { RunLoop::main().setWakeHandler({}); }

void MainLoopBridge::drain() {
    // Qt work may post RunLoop work and the other way round; stop after two quiet rounds.
    int quiet = 0;
    for (int round = 0; round < 200 && quiet < 2; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool ranSome = RunLoop::main().runPending() > 0;
        quiet = ranSome ? 0 : quiet + 1;
    }
    armTimer();
}

namespace {

// A device the GPU draws through: without one (a virtual X server, a container, drawing
// offscreen) OpenGL is missing or a slow emulation, and the web engine's pages come out black.
bool hasGpu() {
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") return false;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    }
    return false;
}

// Without a GPU the web engine composes its pages in software and the toolkit shows them through
// Qt Quick's software renderer; what the user set stays. Nothing then draws through OpenGL, and
// on X the toolkit is given no OpenGL: the web engine asks it about OpenGL as it starts, which
// would load the OpenGL emulation (Mesa's driver and its compiler, some 45 MiB of code) into a
// process that keeps it, and every page it touched, to its end.
void useSoftwareRendering() {
    // A backend the user chose may draw through OpenGL: the toolkit keeps OpenGL for it.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
        if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu")) {
        flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

}  // namespace

QtApplicationScope::QtApplicationScope(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Chromium refuses to run sandboxed as root; the program, not the user, turns it off.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // The web engine is loaded only when the first web view needs it, long after the
    // application object exists; it draws through OpenGL contexts shared with the
    // application's, which are asked for before the application is made, as the toolkit
    // wants. With a GPU the application makes the shared context. Without one, making it loads
    // the OpenGL emulation (a few hundred milliseconds before the first frame, and its code
    // kept to the end): a context not yet made holds its place, and the pages are composed in
    // software, which needs none (WebEngineModule makes the real one only when the user asked
    // for OpenGL).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QOpenGLContext* placeholder = nullptr;
    if (!hasGpu()) {
        useSoftwareRendering();
        placeholder = new QOpenGLContext;
        qt_gl_set_global_share_context(placeholder);
    }
    app_ = std::make_unique<QApplication>(argc, argv);
    if (placeholder) {
        placeholder->setParent(app_.get());  // ends with the application
        QObject::connect(placeholder, &QObject::destroyed, [placeholder] {
            if (qt_gl_global_share_context() == placeholder) qt_gl_set_global_share_context(nullptr);
        });
    }
    app_->setQuitOnLastWindowClosed(false);
    MainLoopBridge::install();
}

QtApplicationScope::~QtApplicationScope() {
    Application::reset();
    MainLoopBridge::uninstall();
    auto& s = bridgeState();
    s.timer = nullptr;  // deleted with the application
}

}  // namespace platform::ui
