#include "documentpage.h"

#include "consoleline.h"
#include "pagerequests.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>
#include <utility>

namespace tess {

namespace {
// Console lines are gathered and written in blocks: a page that logs in a loop would
// otherwise cost a write to the terminal per message.
constexpr qsizetype stderrBlockBytes = 64 * 1024;
constexpr int stderrDelayMs = 50;

// The question the engine asks through a confirm box before a page with a beforeunload
// handler is left.
QString unloadQuestion()
{
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}
} // namespace

DocumentPage::DocumentPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // Otherwise a click or key in the page hands a mailto: or any made-up scheme to the
    // desktop's opener.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    setUrlRequestInterceptor(new PageRequestFilter(this));

    // Each new document announces itself from a world its scripts can't see, in order with
    // its console messages; whatever the previous document logged comes before.
    quint32 nonce[4];
    QRandomGenerator::system()->fillRange(nonce);
    m_documentStart = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(nonce), sizeof nonce).toHex());
    QWebEngineScript start;
    start.setName(QStringLiteral("document-start"));
    start.setInjectionPoint(QWebEngineScript::DocumentCreation);
    start.setWorldId(QWebEngineScript::ApplicationWorld);
    start.setRunsOnSubFrames(false);
    start.setSourceCode(QStringLiteral("console.debug('%1');").arg(m_documentStart));
    scripts().insert(start);

    m_countTimer.setSingleShot(true);
    m_countTimer.setInterval(countIntervalMs);
    connect(&m_countTimer, &QTimer::timeout, this, [this] { Q_EMIT scriptErrorCountChanged(m_scriptErrors); });
    m_stderrTimer.setSingleShot(true);
    m_stderrTimer.setInterval(stderrDelayMs);
    connect(&m_stderrTimer, &QTimer::timeout, this, &DocumentPage::writeStderr);

    connect(this, &QWebEnginePage::loadStarted, this, &DocumentPage::newDocument);
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok)
            m_replacing = false;
    });
    // A dead page answers no box.
    connect(this, &QWebEnginePage::renderProcessTerminated, this, &DocumentPage::dismissDialogs);
}

DocumentPage::~DocumentPage()
{
    writeStderr();
}

void DocumentPage::resetScriptErrors()
{
    m_countTimer.stop();
    if (std::exchange(m_scriptErrors, 0) != 0)
        Q_EMIT scriptErrorCountChanged(0);
}

void DocumentPage::replaceDocument()
{
    m_replacing = true;
    resetScriptErrors();
}

void DocumentPage::setDocumentOrigin(const QUrl &origin)
{
    m_documentOrigin = origin.toString(QUrl::FullyEncoded) + u'/';
}

bool DocumentPage::isOwnSource(const QString &sourceID) const
{
    if (sourceID.isEmpty())
        return true;
    // The document may have moved its address with the history API.
    if (!m_documentOrigin.isEmpty() && sourceID.startsWith(m_documentOrigin))
        return true;
    // A data: script's source can be megabytes long; such a source is no document's address.
    return sourceID.size() <= maxConsoleSourceChars && QUrl(sourceID) == url();
}

void DocumentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                            int lineNumber, const QString &sourceID)
{
    if (message.size() == m_documentStart.size() && message == m_documentStart) {
        m_replacing = false;
        return;
    }
    if (m_replacing)
        return;
    const ConsoleLevel as = level == ErrorMessageLevel     ? ConsoleLevel::Error
                          : level == WarningMessageLevel ? ConsoleLevel::Warning
                                                         : ConsoleLevel::Info;
    // The document's own address says nothing to the user, and stays out of logs.
    m_stderr += consoleLine(as, isOwnSource(sourceID) ? QString() : sourceID, lineNumber, message);
    if (m_stderr.size() >= stderrBlockBytes)
        writeStderr();
    else if (!m_stderrTimer.isActive())
        m_stderrTimer.start();
    if (as == ConsoleLevel::Error) {
        ++m_scriptErrors;
        if (!m_countTimer.isActive())
            m_countTimer.start();
    }
}

void DocumentPage::writeStderr()
{
    m_stderrTimer.stop();
    if (m_stderr.isEmpty())
        return;
    std::fwrite(m_stderr.constData(), 1, size_t(m_stderr.size()), stderr);
    m_stderr.clear();
}

bool DocumentPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    return isPageAddress(url, isMainFrame && type == NavigationTypeTyped);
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

std::optional<bool> DocumentPage::runDialog(
    ScriptDialog::Kind kind, const QString &msg, const QString &defaultValue, QString *value)
{
    QWidget *owner = dialogParent();
    // No box over a window that is gone, nor once the user stopped them.
    if (m_dialogsStopped || !owner || !owner->isVisible())
        return std::nullopt;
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
    const std::optional<bool> answer = runDialog(ScriptDialog::Kind::Confirm, msg, {}, nullptr);
    if (msg != unloadQuestion())
        return answer.value_or(false);
    // A page whose boxes were stopped must not keep the next document out. One the user
    // chose to stay on logs on as before.
    const bool leave = answer.value_or(true);
    if (!leave)
        m_replacing = false;
    return leave;
}

bool DocumentPage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue, QString *result)
{
    return runDialog(ScriptDialog::Kind::Prompt, msg, defaultValue, result).value_or(false);
}

} // namespace tess
