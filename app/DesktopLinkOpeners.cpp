#include "app/DesktopLinkOpeners.h"

#include "platform/foundation/Logger.h"
#include "platform/ui/Application.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace {

constexpr const char* kDesktopSchemes[] = {"http", "https", "itms-apps"};

bool openOnDesktop(const std::string& address) {
    const QUrl url(QString::fromStdString(address));
    if (!url.isValid()) return false;
    if (QDesktopServices::openUrl(url)) return true;
    // The scheme only: an address may carry an account's credentials.
    platform::Logger::shared().warning("links", "the desktop opened nothing for a " + url.scheme().toStdString() +
                                                    " address");
    return false;
}

}  // namespace

void registerDesktopLinkOpeners() {
    for (const char* scheme : kDesktopSchemes) {
        platform::ui::Application::shared().setOpenerForScheme(scheme, openOnDesktop);
    }
}
