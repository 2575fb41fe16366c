#include "documentpage.h"

#include "consoleline.h"
#include "heap.h"
#include "pagerequests.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tess {

namespace {
// Console lines are gathered and written in blocks: a page that logs in a loop would
// otherwise cost a write to the terminal per message.
constexpr qsizetype stderrBlockBytes = 64 * 1024;
constexpr int stderrDelayMs = 50;
// A message of this many characters or more was copied into blocks of megabytes on its way here.
constexpr qsizetype longMessageChars = 256 * 1024;
// After the last of them, when its copies have been freed.
constexpr int heapReleaseDelayMs = 200;

// The question the engine asks through a confirm box before a page with a beforeunload
// handler is left.
QString unloadQuestion()
{
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}
// The start of a message, as the error list keeps it.
QString keptMessage(const QString &message)
{
    if (message.size() <= DocumentPage::keptMessageChars)
        return message;
    qsizetype keep = DocumentPage::keptMessageChars;
    if (message.at(keep - 1).isHighSurrogate())
        --keep;
    return message.first(keep) + QChar(0x2026);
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
    m_heapTimer.setSingleShot(true);
    m_heapTimer.setInterval(heapReleaseDelayMs);
    connect(&m_heapTimer, &QTimer::timeout, this, [] { releaseFreeHeap(); });

    connect(this, &QWebEnginePage::loadStarted, this, &DocumentPage::newDocument);
    // A document's scripts keep the address it was loaded from after it moves with the history
    // API; a script of another address, even of the same origin, is not the document's.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &address) {
        const QUrl bare = address.adjusted(QUrl::RemoveFragment);
        m_addresses.removeAll(bare);
        m_addresses.append(bare);
        if (m_addresses.size() > 32)
            m_addresses.removeFirst();
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok)
            return;
        m_replacing = false;
        // Even so, a frame now and then starts without them after its process was ended; the
        // next document of the frame has them again.
        runJavaScript(QStringLiteral("Array.isArray(window.errorPlaces)"), QWebEngineScript::ApplicationWorld,
                      [self = QPointer<DocumentPage>(this)](const QVariant &ran) {
                          if (self && ran.isValid() && !ran.toBool())
                              self->reinstallScripts();
                      });
    });
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // A dead page answers no box.
        dismissDialogs();
        m_scriptsLost = true;
    });
    // The engine hands the page's scripts to a frame when it is created; after a process was
    // ended during a load, later documents were seen running without them (no start marker, no
    // window name cleared, no error places). They go again to the frame of the new process.
    // A process ended without the engine saying so in time (the window stops waiting for it)
    // loses them the same way.
    connect(this, &QWebEnginePage::renderProcessPidChanged, this, [this](qint64 pid) {
        if (pid <= 0)
            return;
        if (std::exchange(m_scriptsLost, false) || std::exchange(m_lastPid, pid) != 0)
            reinstallScripts();
        // A new process holds only documents loaded after it came: whatever it logs is the new
        // document's, marker or not.
        m_replacing = false;
    });
    watchErrorPlaces();
}

namespace {
// A script of the program's own, run in the top frame as each document is created.
QWebEngineScript documentScript(const QString &name, quint32 world, const QString &source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}
} // namespace

void DocumentPage::watchErrorPlaces()
{
    // Console messages carry no column; the page's error events do, but only listeners in the
    // page's own script world hear them. One there hands each on, as a DOM event under a name
    // no page knows, to the program's world, where it waits until the program asks.
    const QString name = QStringLiteral("tessaline-error-%1").arg(QRandomGenerator::system()->generate64(), 0, 36);
    const QWebEngineScript relay = documentScript(
        QStringLiteral("error-places-relay"), QWebEngineScript::MainWorld,
        // Code compiled from a string (eval, new Function, a timer's or a javascript: URL's text)
        // reports lines of that string under the document's address; its top stack frame says so.
        QStringLiteral("(() => { const send = EventTarget.prototype.dispatchEvent, doc = document,"
                       " Custom = CustomEvent, Err = ErrorEvent, json = JSON.stringify,"
                       " fromString = /^[^\\n]*\\n\\s+at (?:[^\\n]*\\((?:eval at |<anonymous>:)|<anonymous>:)/;"
                       " const kind = e => { try { const m = fromString.exec(String(e.error && e.error.stack));"
                       " return m ? (m[0].includes('eval at') ? 'eval' : 'code from a string') : ''; }"
                       " catch (x) { return ''; } };"
                       // A worker's uncaught error comes without an error object; the engine
                       // reports it twice, from the worker and from the document.
                       " const what = e => e.error == null ? 'worker' : kind(e);"
                       " addEventListener('error', e => { if (e instanceof Err && e.lineno)"
                       " send.call(doc, new Custom('%1', {detail: json([e.lineno, e.colno,"
                       " String(e.filename), String(e.message).slice(0, %2), what(e)])})); }, true); })();")
            .arg(name)
            .arg(keptMessageChars + 1));
    const QWebEngineScript keep =
        documentScript(QStringLiteral("error-places"), QWebEngineScript::ApplicationWorld,
                       QStringLiteral("window.errorPlaces = []; document.addEventListener('%1', e => {"
                                      " if (errorPlaces.push(String(e.detail)) > %2) errorPlaces.shift(); });")
                           .arg(name)
                           .arg(keptErrors));
    scripts().insert(relay);
    scripts().insert(keep);
}

void DocumentPage::reinstallScripts()
{
    // One by one: clearing them all would leave the engine watching the page twice, and every
    // script would then run twice.
    for (const QWebEngineScript &script : scripts().toList()) {
        scripts().remove(script);
        scripts().insert(script);
    }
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
        const QString source = isOwnSource(file) ? QString() : shownSource(file);
        const QString message = keptMessage(a.at(3).toString());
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
        const QString from = a.at(4).toString();
        if (from == QLatin1String("worker")) {
            const ScriptError reported{message, source, line, 0};
            if (match)
                match->column = column;
            dropWorkerEcho(reported, match);
            continue;
        }
        if (!match)
            continue;
        match->column = column;
        // Its lines are the string's, not the document's: named, but leading nowhere.
        if (!from.isEmpty() && match->source.isEmpty())
            match->source = from;
    }
}

void DocumentPage::dropWorkerEcho(const ScriptError &error, ScriptError *first)
{
    const auto same = [&](const ScriptError &e) { return e == error; };
    if (first) {
        const auto echo = std::find_if(m_errorList.begin() + (first - m_errorList.data()) + 1, m_errorList.end(), same);
        if (echo != m_errorList.end()) {
            m_errorList.erase(echo);
            --m_scriptErrors;
            if (!m_countTimer.isActive())
                m_countTimer.start();
            return;
        }
    }
    // Its echo is still on its way.
    m_workerEchoes.append(error);
    if (m_workerEchoes.size() > keptErrors)
        m_workerEchoes.removeFirst();
}

DocumentPage::~DocumentPage()
{
    writeStderr();
}

void DocumentPage::resetScriptErrors()
{
    m_countTimer.stop();
    m_workerEchoes.clear();
    m_errorList.clear();
    if (std::exchange(m_scriptErrors, 0) != 0)
        Q_EMIT scriptErrorCountChanged(0);
}

void DocumentPage::replaceDocument()
{
    m_replacing = true;
    resetScriptErrors();
}

void DocumentPage::endDocument(const QString &why)
{
    m_replacing = true;
    m_stderr += why.toUtf8() + '\n';
    writeStderr();
}

void DocumentPage::setDocumentAddress(const QUrl &document)
{
    m_documentOrigin = document.adjusted(QUrl::RemovePath).toString(QUrl::FullyEncoded) + u'/';
    m_documentFolder = document.toString(QUrl::FullyEncoded);
}

bool DocumentPage::isOwnSource(const QString &sourceID) const
{
    if (sourceID.isEmpty())
        return true;
    // A data: script's source can be megabytes long; such a source is no document's address.
    if (sourceID.size() > maxConsoleSourceChars)
        return false;
    const QUrl source = QUrl(sourceID).adjusted(QUrl::RemoveFragment);
    return source == url().adjusted(QUrl::RemoveFragment) || m_addresses.contains(source);
}

QString DocumentPage::shownSource(const QString &sourceID) const
{
    if (sourceID.size() > maxConsoleSourceChars)
        return sourceID;
    // A file beside the document, named as the document names it.
    if (!m_documentFolder.isEmpty() && sourceID.startsWith(m_documentFolder) &&
        sourceID.size() > m_documentFolder.size())
        return QUrl(sourceID).path(QUrl::FullyEncoded).mid(QUrl(m_documentFolder).path(QUrl::FullyEncoded).size());
    // The origin is the server's loopback address; within it the path says all.
    if (!m_documentOrigin.isEmpty() && sourceID.startsWith(m_documentOrigin))
        return QUrl(sourceID).path(QUrl::FullyEncoded);
    return sourceID;
}

void DocumentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                            const QString &sourceID)
{
    ++m_messagesTaken;
    if (!m_floodSecond.isValid() || m_floodSecond.elapsed() >= 1000) {
        m_floodSecond.start();
        m_messagesThisSecond = 0;
    }
    if (++m_messagesThisSecond == floodMessages)
        Q_EMIT consoleFlooded();
    // The engine hands a message over in copies of its own, freed once this returns. From the
    // second such block on, the C library takes blocks of that size from its heap rather than
    // from the system, and keeps them when freed: 30 messages of 10^7 characters held 19 MB.
    if (message.size() >= longMessageChars && !m_heapTimer.isActive())
        m_heapTimer.start();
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
    const bool ownDocument = isOwnSource(sourceID);
    const QString source = ownDocument ? QString() : shownSource(sourceID);
    const ScriptError error{as == ConsoleLevel::Error ? keptMessage(message) : QString(), source, lineNumber, 0};
    if (as == ConsoleLevel::Error && !m_workerEchoes.isEmpty()) {
        if (const qsizetype echo = m_workerEchoes.indexOf(error); echo >= 0) {
            m_workerEchoes.remove(echo);
            return;
        }
    }
    m_stderr += consoleLine(as, source, lineNumber, message);
    if (m_stderr.size() >= stderrBlockBytes)
        writeStderr();
    else if (!m_stderrTimer.isActive())
        m_stderrTimer.start();
    if (as != ConsoleLevel::Error)
        return;
    m_errorList.append(error);
    if (m_errorList.size() > keptErrors)
        m_errorList.removeFirst();
    // Only an uncaught error has an error event with its column.
    if (message.startsWith(QLatin1String("Uncaught ")))
        fetchErrorPlaces();
    ++m_scriptErrors;
    if (!m_countTimer.isActive())
        m_countTimer.start();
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

std::optional<bool> DocumentPage::runDialog(ScriptDialog::Kind kind, const QString &msg, const QString &defaultValue,
                                            QString *value)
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
