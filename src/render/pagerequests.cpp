/*
 * Boils each request's resource and navigation type down to one flag, tests it with the address's
 * scheme, and blocks the request if that fails.
 */
#include "pagerequests.h"

#include <QUrl>

#include <algorithm>
#include <array>

namespace tess {

namespace {
constexpr std::array<QLatin1StringView, 7> webSchemes = {
    QLatin1StringView("http"), QLatin1StringView("https"), QLatin1StringView("ws"),    QLatin1StringView("wss"),
    QLatin1StringView("data"), QLatin1StringView("blob"),  QLatin1StringView("about"),
};
} // namespace

bool isPageAddress(const QUrl &url, bool programNavigation)
{
    const QString scheme = url.scheme();
    if (programNavigation && scheme == QLatin1StringView("file"))
        return true;
    // An address without a scheme matches no entry, so it is refused.
    return std::any_of(webSchemes.begin(), webSchemes.end(),
                       [&](QLatin1StringView web) { return scheme.compare(web, Qt::CaseInsensitive) == 0; });
}

void PageRequestFilter::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // Both conditions must hold: a file: image inside a typed page is no main frame, and a clicked
    // file: link is not typed, so both are blocked.
    const bool programNavigation = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
                                   info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeTyped;
    if (!isPageAddress(info.requestUrl(), programNavigation))
        info.block(true);
}

} // namespace tess
