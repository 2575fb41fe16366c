#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace tess {

// Serves the one document a browser pane shows, as bytes with their charset. Every
// other address of the scheme fails, so a page can't reach anything through it.
class DocumentScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit DocumentScheme(QObject *parent = nullptr);

    // Must run before the application object exists.
    static void registerScheme();
    static QByteArray name();
    static QUrl documentUrl();

    void setDocument(QByteArray bytes, QByteArray charset);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QByteArray m_bytes;
    QByteArray m_contentType;
};

} // namespace tess
