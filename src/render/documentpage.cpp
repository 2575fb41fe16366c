#include "documentpage.h"

#include "consoleline.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QWebEngineView>

#include <cstdio>
#include <utility>

namespace tess {

DocumentPage::DocumentPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::loadStarted, this, &DocumentPage::resetScriptErrors);
}

void DocumentPage::resetScriptErrors()
{
    if (std::exchange(m_scriptErrors, 0) != 0)
        Q_EMIT scriptErrorCountChanged(0);
}

void DocumentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                            int lineNumber, const QString &sourceID)
{
    const ConsoleLevel as = level == ErrorMessageLevel     ? ConsoleLevel::Error
                          : level == WarningMessageLevel ? ConsoleLevel::Warning
                                                         : ConsoleLevel::Info;
    // The document's own address says nothing to the user, and stays out of logs.
    const bool ownDocument = sourceID.isEmpty() || QUrl(sourceID) == url();
    const QByteArray line = consoleLine(as, ownDocument ? QString() : sourceID, lineNumber, message);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (as == ConsoleLevel::Error)
        Q_EMIT scriptErrorCountChanged(++m_scriptErrors);
}

QString DocumentPage::dialogTitle()
{
    return QStringLiteral("This page says");
}

QWidget *DocumentPage::dialogParent() const
{
    QWidget *view = QWebEngineView::forPage(this);
    return view ? view->window() : nullptr;
}

void DocumentPage::javaScriptAlert(const QUrl &, const QString &msg)
{
    QMessageBox box(QMessageBox::Information, dialogTitle(), msg, QMessageBox::Ok, dialogParent());
    // What a script shows is text, never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool DocumentPage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    QMessageBox box(QMessageBox::Question, dialogTitle(), msg, QMessageBox::Ok | QMessageBox::Cancel,
                    dialogParent());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok;
}

bool DocumentPage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue,
                                    QString *result)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(dialogTitle());
    dialog.setLabelText(msg);
    dialog.setTextValue(defaultValue);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *result = dialog.textValue();
    return true;
}

} // namespace tess
