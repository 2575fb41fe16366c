#include "documentscheme.h"

#include "bytedevice.h"

#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tess {

DocumentScheme::DocumentScheme(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_contentType(QByteArrayLiteral("text/html"))
{
}

QByteArray DocumentScheme::name()
{
    return QByteArrayLiteral("tessaline");
}

QUrl DocumentScheme::documentUrl()
{
    return QUrl(QStringLiteral("tessaline:document"));
}

void DocumentScheme::registerScheme()
{
    QWebEngineUrlScheme scheme(name());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // An opaque origin: the document is same-origin with nothing, not even itself
    // reloaded. No LocalScheme (it would block http) and no local access.
    scheme.setFlags(QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void DocumentScheme::setDocument(QByteArray bytes, QByteArray charset)
{
    m_bytes = std::move(bytes);
    // A charset in the content type outranks any guess and any <meta charset>.
    m_contentType = charset.isEmpty() ? QByteArrayLiteral("text/html")
                                      : QByteArrayLiteral("text/html;charset=") + charset;
}

void DocumentScheme::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestUrl() != documentUrl() || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The device shares the bytes, so they outlive a newer document replacing them here.
    job->reply(m_contentType, new ByteDevice(m_bytes, job));
}

} // namespace tess
