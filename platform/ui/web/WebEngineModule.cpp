#include "platform/ui/web/WebEngineModule.h"

#include "platform/foundation/Logger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>

namespace platform::ui {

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
