#include "platform/ui/web/WebLoadPolicy.h"

#include "platform/foundation/Bundle.h"

#include <filesystem>
#include <system_error>

namespace platform::ui {

namespace {

bool isHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace

bool WebLoadPolicy::isBundleFile(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(fs::path(url.toLocalFile().toStdString()), ec);
    if (ec || !file.is_absolute()) return false;
    // The bundle answers for its own folders: a file is one of its resources when the bundle
    // finds that very file under the name relative to one of the file's parent folders.
    for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        const fs::path relative = file.lexically_relative(folder);
        if (const auto found = Bundle::main().pathForResource(relative.string(), "")) {
            const fs::path resolved = fs::weakly_canonical(*found, ec);
            if (!ec && resolved == file) return true;
        }
        if (folder == folder.root_path()) break;
    }
    return false;
}

bool WebLoadPolicy::mayNavigate(const QUrl& url) {
    if (!url.isValid()) return false;
    if (isHttp(url)) return true;
    return isBundleFile(url);
}

bool WebLoadPolicy::mayFetch(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob")) return true;
    return mayNavigate(url);
}

}  // namespace platform::ui
