#include "documentpage.h"

#include "consoleline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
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
    watchErrorPlaces();
}

void DocumentPage::watchErrorPlaces()
{
    // Console messages carry no column; the page's error events do, but only listeners in the
    // page's own script world hear them. One there hands each on, as a DOM event under a name
    // no page knows, to the program's world, where it waits until the program asks.
    const QString name = QStringLiteral("tessaline-error-%1").arg(QRandomGenerator::system()->generate64(), 0, 36);
    QWebEngineScript relay;
    relay.setName(QStringLiteral("error-places-relay"));
    relay.setInjectionPoint(QWebEngineScript::DocumentCreation);
    relay.setWorldId(QWebEngineScript::MainWorld);
    relay.setRunsOnSubFrames(false);
    relay.setSourceCode(QStringLiteral("(() => { const send = EventTarget.prototype.dispatchEvent, doc = document,"
                                       " Custom = CustomEvent, Err = ErrorEvent, json = JSON.stringify;"
                                       " addEventListener('error', e => { if (e instanceof Err && e.lineno)"
                                       " send.call(doc, new Custom('%1', {detail: json([e.lineno, e.colno,"
                                       " String(e.filename), String(e.message)])})); }, true); })();")
                            .arg(name));
    QWebEngineScript keep;
    keep.setName(QStringLiteral("error-places"));
    keep.setInjectionPoint(QWebEngineScript::DocumentCreation);
    keep.setWorldId(QWebEngineScript::ApplicationWorld);
    keep.setRunsOnSubFrames(false);
    keep.setSourceCode(QStringLiteral("window.errorPlaces = []; document.addEventListener('%1', e => {"
                                      " if (errorPlaces.push(String(e.detail)) > %2) errorPlaces.shift(); });")
                           .arg(name)
                           .arg(keptErrors));
    scripts().insert(relay);
    scripts().insert(keep);
}

void DocumentPage::fetchErrorPlaces()
{
    m_placesWanted = true;
    if (m_fetchingPlaces)
        return;
    m_fetchingPlaces = true;
    m_placesWanted = false;
    runJavaScript(
        QStringLiteral("(() => { const p = window.errorPlaces || []; window.errorPlaces = []; return p; })()"),
        QWebEngineScript::ApplicationWorld,
        [self = QPointer<DocumentPage>(this), document = m_document](const QVariant &places) {
            if (!self || document != self->m_document)
                return;
            self->m_fetchingPlaces = false;
            self->placeErrors(places.toList());
            if (self->m_placesWanted)
                self->fetchErrorPlaces();
        });
}

void DocumentPage::placeErrors(const QVariantList &places)
{
    for (const QVariant &place : places) {
        const QJsonArray a = QJsonDocument::fromJson(place.toString().toUtf8()).array();
        const int line = a.at(0).toInt();
        const int column = a.at(1).toInt();
        const QString file = a.at(2).toString();
        const QString source = file.isEmpty() || QUrl(file) == url() ? QString() : file;
        const QString message = a.at(3).toString();
        // The error the console reported for it: same line and message, else same line.
        ScriptError *match = nullptr;
        for (ScriptError &e : m_errorList) {
            if (e.column != 0 || e.line != line || e.source != source)
                continue;
            if (e.message == message) {
                match = &e;
                break;
            }
            if (!match)
                match = &e;
        }
        if (match)
            match->column = column;
    }
}

void DocumentPage::resetScriptErrors()
{
    m_errorList.clear();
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
    if (as != ConsoleLevel::Error)
        return;
    m_errorList.append({message, ownDocument ? QString() : sourceID, lineNumber, 0});
    if (m_errorList.size() > keptErrors)
        m_errorList.removeFirst();
    // Only an uncaught error has an error event with its column.
    if (message.startsWith(QLatin1String("Uncaught ")))
        fetchErrorPlaces();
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
    ++m_document;
    m_fetchingPlaces = false;
    m_placesWanted = false;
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
