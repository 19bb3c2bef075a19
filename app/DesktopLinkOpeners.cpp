#include "app/DesktopLinkOpeners.h"

#include "platform/foundation/Logger.h"
#include "platform/ui/Application.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace {

constexpr const char* kWebSchemes[] = {"http", "https"};
constexpr char kStoreScheme[] = "itms-apps";

bool openOnDesktop(const QUrl& url) {
    if (!url.isValid()) return false;
    if (QDesktopServices::openUrl(url)) return true;
    // The scheme only: an address may carry an account's credentials.
    platform::Logger::shared().warning("links", "the desktop opened nothing for a " + url.scheme().toStdString() +
                                                    " address");
    return false;
}

bool openWebPage(const std::string& address) { return openOnDesktop(QUrl(QString::fromStdString(address))); }

// No program of the desktop takes the store's own scheme; the store shows the same page on the
// web, at the same host and path.
bool openStorePage(const std::string& address) {
    const std::optional<std::string> page = storeWebPage(address);
    if (!page) {
        platform::Logger::shared().warning("links", "a store address without a host has no web page");
        return false;
    }
    return openOnDesktop(QUrl(QString::fromStdString(*page)));
}

}  // namespace

std::optional<std::string> storeWebPage(const std::string& storeAddress) {
    QUrl url(QString::fromStdString(storeAddress));
    if (!url.isValid() || url.scheme().compare(QLatin1String(kStoreScheme), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty()) {
        return std::nullopt;
    }
    url.setScheme(QStringLiteral("https"));
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void registerDesktopLinkOpeners() {
    auto& application = platform::ui::Application::shared();
    for (const char* scheme : kWebSchemes) application.setOpenerForScheme(scheme, openWebPage);
    application.setOpenerForScheme(kStoreScheme, openStorePage);
}
