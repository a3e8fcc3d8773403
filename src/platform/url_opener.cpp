#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace corvane::platform {

bool open_url(const std::string& url) {
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    // Only web addresses: a link never becomes a way to run a local file.
    if (!target.isValid() || (target.scheme() != "http" && target.scheme() != "https"))
        return false;
    return QDesktopServices::openUrl(target);
}

} // namespace corvane::platform
