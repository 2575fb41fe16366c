#include "webbrowser.h"
#include <QVBoxLayout>
#include <QWebEngineView>
namespace tess {
TWebBrowser::TWebBrowser(QWidget *parent) : QWidget(parent), m_view(new QWebEngineView(this))
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_view);
    setFocusProxy(m_view);
}
void TWebBrowser::Navigate(const QString &url) { m_view->load(QUrl(url)); }
void TWebBrowser::loadDocument(const QByteArray &bytes, const QByteArray &charset)
{
    m_view->setContent(bytes, QStringLiteral("text/html;charset=") + QString::fromLatin1(charset));
}
} // namespace tess
