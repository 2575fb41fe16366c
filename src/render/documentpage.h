#pragma once

#include <QWebEnginePage>

namespace tess {

// The page the browser pane shows documents in. Its script dialogs are modal boxes over
// the window, titled like a browser's rather than with the page's loopback address.
class DocumentPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit DocumentPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    static QString dialogTitle();

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;

private:
    QWidget *dialogParent() const;
};

} // namespace tess
