#include "platform/ui/web/WebEngineModule.h"

#include "platform/foundation/Logger.h"
#include "platform/ui/OpenGLShareContext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSurfaceFormat>
#include <cstdlib>

namespace platform::ui {

namespace {

// Pages composed in software (no GPU: QtApplicationScope's choice, or the user's) are shown by
// Qt Quick's software renderer, and the engine then uses no OpenGL at all.
bool composedInSoftware() {
    return qgetenv("QT_QUICK_BACKEND") == "software" && qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-gpu");
}

// The engine draws through OpenGL contexts shared with the application's. Unless the
// application made that context when it was made (with a GPU), it is made here, as the
// toolkit would have made it, before the engine's library loads and looks for it; it takes
// the place of one not yet made (QtApplicationScope's without a GPU). Not when the pages are
// composed in software: there the context would only load the OpenGL emulation (Mesa's
// llvmpipe, some 45 MiB of code and its threads) into a process that keeps it to its end.
void shareOpenGLContexts() {
    if (!QCoreApplication::instance() || composedInSoftware()) return;
    if (QOpenGLContext* shared = qt_gl_global_share_context(); shared && shared->isValid()) return;
    // An application made elsewhere without the attribute (the toolkit then warns once).
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* context = new QOpenGLContext(QCoreApplication::instance());  // ends with the application
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    QObject::connect(context, &QObject::destroyed, [context] {
        if (qt_gl_global_share_context() == context) qt_gl_set_global_share_context(nullptr);
    });
}

// As it starts, the engine reports its OpenGL set-up and every flag it was given (category
// qt.webenginecontext, level info): not for the person reading the log. Asked for, it is
// there: QT_LOGGING_RULES="qt.webenginecontext.info=true" comes before these rules.
void quietEngineStartReport() { QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false")); }

}  // namespace

WebEngineModule& WebEngineModule::shared() {
    static WebEngineModule module(defaultPath());
    return module;
}

std::string WebEngineModule::defaultPath() {
    if (const char* configured = std::getenv("NETPHONE_WEB_ENGINE_MODULE"); configured && *configured) return configured;
    const QFileInfo built(QStringLiteral(NETPHONE_WEB_ENGINE_MODULE_PATH));
    if (QCoreApplication::instance()) {
        const QFileInfo beside(QCoreApplication::applicationDirPath() + QLatin1Char('/') + built.fileName());
        if (beside.exists()) return beside.filePath().toStdString();
    }
    return built.filePath().toStdString();
}

WebEngineModule::WebEngineModule(const std::string& path) : library_(QString::fromStdString(path)) { load(); }

void WebEngineModule::load() {
    shareOpenGLContexts();
    quietEngineStartReport();
    if (!library_.load()) {
        error_ = "web engine module not loaded: " + library_.errorString().toStdString();
    } else if (!(create_ = reinterpret_cast<WebEngineSurface::CreateFunction>(
                     library_.resolve(WebEngineSurface::kCreateSymbol)))) {
        error_ = "web engine module without its entry point: " + library_.fileName().toStdString();
    }
    if (!error_.empty()) Logger::shared().error("web", error_);
}

WebEngineSurface* WebEngineModule::createSurface(QWidget* parent, WebEngineClient* client) {
    if (!create_) return nullptr;
    WebEngineSurface* surface = create_(WebEngineSurface::kInterfaceVersion, parent, client);
    if (!surface) Logger::shared().error("web", "web engine module of another version: " + library_.fileName().toStdString());
    return surface;
}

}  // namespace platform::ui
