#pragma once
// Placeholder browser pane until the render work lands.
#include <QWidget>
class QWebEngineView;
namespace tess {
class TWebBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget *parent = nullptr);
    void Navigate(const QString &url);
    void loadDocument(const QByteArray &bytes, const QByteArray &charset);
    QWebEngineView *view() const { return m_view; }
private:
    QWebEngineView *m_view;
};
} // namespace tess
