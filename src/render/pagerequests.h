#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace tess {

// Whether a page may load or navigate to the address: only the schemes a web page
// normally uses; a local file only when the program itself navigates there. Everything
// else (mail, shells, file shares, made-up schemes, the program's built-in qrc: resources)
// stays out of reach, so no page starts another program or reads the program's own files.
bool isPageAddress(const QUrl &url, bool programNavigation);

// Applies that rule to every request of the page it is set on.
class PageRequestFilter : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

} // namespace tess
