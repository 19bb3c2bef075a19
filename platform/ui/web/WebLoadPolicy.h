#pragma once
// Which addresses the web engine may load: http and https, and files of the application's
// bundle (its resources and the generated images); data: and blob: only as parts of a page.
// Everything else (tel:, sms:, javascript:, ftp:, an application's own scheme, a file
// outside the bundle) is never loaded by the engine, whatever a page or a delegate says.
#include <QUrl>

namespace platform::ui {

class WebLoadPolicy {
public:
    // A page or frame the engine may navigate to.
    static bool mayNavigate(const QUrl& url);
    // A sub-resource (image, script, style, frame, request) a page may load.
    static bool mayFetch(const QUrl& url);
    // A file inside the bundle; the path is resolved first, so ".." or a link cannot lead out.
    static bool isBundleFile(const QUrl& url);
};

}  // namespace platform::ui
