#include "documentpage.h"

#include "consoleline.h"

#include <QLineEdit>
#include <QWebEngineView>

#include <cstdio>
#include <utility>

namespace tess {

DocumentPage::DocumentPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::loadStarted, this, &DocumentPage::newDocument);
    // A dead page answers no box.
    connect(this, &QWebEnginePage::renderProcessTerminated, this, &DocumentPage::dismissDialogs);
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
    return ScriptDialog::title();
}

QWidget *DocumentPage::dialogParent() const
{
    QWidget *view = QWebEngineView::forPage(this);
    return view ? view->window() : nullptr;
}

void DocumentPage::newDocument()
{
    resetScriptErrors();
    m_dialogsShown = 0;
    m_dialogsStopped = false;
}

void DocumentPage::dismissDialogs()
{
    if (m_openDialog)
        m_openDialog->reject();
}

bool DocumentPage::runDialog(ScriptDialog::Kind kind, const QString &msg, const QString &defaultValue, QString *value)
{
    QWidget *owner = dialogParent();
    // No box over a window that is gone, nor once the user stopped them.
    if (m_dialogsStopped || !owner || !owner->isVisible())
        return false;
    ScriptDialog box(kind, msg, defaultValue, ++m_dialogsShown > 1, owner);
    m_openDialog = &box;
    const bool accepted = box.run();
    m_dialogsStopped = box.stopRequested();
    if (value && box.input())
        *value = box.input()->text();
    return accepted;
}

void DocumentPage::javaScriptAlert(const QUrl &, const QString &msg)
{
    runDialog(ScriptDialog::Kind::Alert, msg, {}, nullptr);
}

bool DocumentPage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    return runDialog(ScriptDialog::Kind::Confirm, msg, {}, nullptr);
}

bool DocumentPage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue, QString *result)
{
    return runDialog(ScriptDialog::Kind::Prompt, msg, defaultValue, result);
}

} // namespace tess
