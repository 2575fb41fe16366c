#include "webbrowser.h"

#include "documentpage.h"
#include "documentserver.h"
#include "renderprocess.h"

#include "exceptions.h"
#include "heap.h"

#include <QMenu>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tess {

namespace {
// After ending a render process, how long to wait for the engine to notice before
// loading regardless.
constexpr int terminationGraceMs = 3000;
// Once a page's process has ended, the window still works through what it had queued (a few
// hundred megabytes after a console flood); the freed pages go back to the system after that.
constexpr int releaseAfterEndMs = 1000;
constexpr std::int32_t invalidArgument = static_cast<std::int32_t>(0x80070057);
} // namespace

TWebBrowser::TWebBrowser(QWidget *parent)
    : QWidget(parent)
    // Its own profile, kept in memory, so the documents this pane shows share no
    // storage with anything else.
    , m_profile(new QWebEngineProfile(this))
    , m_server(new DocumentServer(this))
    , m_view(new QWebEngineView(this))
    , m_page(new DocumentPage(m_profile, m_view))
{
    auto *webPage = m_page;
    m_view->setPage(webPage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    // The view takes the focus through its own focus proxy once it has one; this
    // widget stands for it in the parent's tab order.
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_view);

    m_probeTimeout.setSingleShot(true);
    connect(&m_probeTimeout, &QTimer::timeout, this, &TWebBrowser::endRenderProcess);

    connect(webPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // A load that ended in a process being ended is gone with it; it goes again.
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || m_state == State::AwaitingEnd)
            return;
        // The page being left may report its end after the render began, when a flood of its
        // messages held that report up: that is not the render's end. (The render's own address
        // may have changed meanwhile, through the history API.)
        if (m_rendering && info.url() == m_leftUrl && info.url() != m_server->documentUrl())
            return;
        m_rendering = false;
        const bool ok = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
        // Earlier documents' addresses are gone: Back must not lead to them.
        if (page()->url() == m_server->documentUrl())
            page()->history()->clear();
        Q_EMIT loadFinished(ok);
        // A document that finished loading shows its process is not stuck.
        if (ok)
            endProbe();
    });
    connect(webPage, &QWebEnginePage::renderProcessTerminated, this,
            &TWebBrowser::onRenderProcessTerminated);
    connect(webPage, &DocumentPage::scriptErrorCountChanged, this, &TWebBrowser::scriptErrorCountChanged);
    connect(webPage, &DocumentPage::consoleFlooded, this, &TWebBrowser::probeFloodingPage);
    connect(m_server, &DocumentServer::folderQuestion, this, &TWebBrowser::folderQuestion, Qt::QueuedConnection);

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &TWebBrowser::showContextMenu);
}

void TWebBrowser::showContextMenu(const QPoint &pos)
{
    QMenu *menu = m_view->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The source is the editor's text, and F4 saves it; these two would only duplicate
    // that, through paths of their own.
    menu->removeAction(page()->action(QWebEnginePage::ViewSource));
    menu->removeAction(page()->action(QWebEnginePage::SavePage));
    // The engine's own entry works only once tools are attached; this one attaches them.
    menu->removeAction(page()->action(QWebEnginePage::InspectElement));
    // Separators left on their own collapse.
    menu->addSeparator();
    menu->addAction(QStringLiteral("Inspect"), this, &TWebBrowser::inspectRequested);
    menu->popup(m_view->mapToGlobal(pos));
}

void TWebBrowser::dismissScriptDialogs()
{
    m_page->dismissDialogs();
}

int TWebBrowser::scriptErrorCount() const
{
    return m_page->scriptErrorCount();
}

QList<ScriptError> TWebBrowser::scriptErrors() const
{
    return m_page->scriptErrors();
}

void TWebBrowser::setDocumentFolder(const QString &folder)
{
    m_server->setFolder(folder);
}

void TWebBrowser::answerFolder(const QString &folder, bool serve)
{
    m_server->answerFolder(folder, serve);
}

TWebBrowser::~TWebBrowser()
{
    // The page must go before its profile.
    delete m_view;
}

QWebEnginePage *TWebBrowser::page() const
{
    return m_view->page();
}

void TWebBrowser::Navigate(const QString &url)
{
    const QUrl address(url);
    if (!address.isValid())
        throw EOleException(address.errorString(), invalidArgument);
    m_rendering = false;
    m_view->load(address);
}

void TWebBrowser::startServer()
{
    if (m_server->isListening())
        return;
    m_server->listen();
    // Documents share the server's origin for the run, so storage carries over from one
    // render to the next; the window's name, which would too, does not.
    const QUrl address = m_server->documentUrl();
    m_page->setDocumentOrigin(address.adjusted(QUrl::RemovePath));
    QWebEngineScript clearName;
    clearName.setName(QStringLiteral("clear-window-name"));
    clearName.setInjectionPoint(QWebEngineScript::DocumentCreation);
    clearName.setWorldId(QWebEngineScript::ApplicationWorld);
    clearName.setRunsOnSubFrames(false);
    clearName.setSourceCode(QStringLiteral("if (location.origin === '%1') window.name = '';")
                                .arg(address.adjusted(QUrl::RemovePath).toString()));
    page()->scripts().insert(clearName);
}

void TWebBrowser::loadDocument(QByteArray bytes, QByteArray charset)
{
    startServer();
    m_page->replaceDocument();
    m_pendingBytes = std::move(bytes);
    m_pendingCharset = std::move(charset);
    m_hasPending = true;
    // A render asks the page itself, with less patience than a flood's question.
    if (m_state == State::Probing && !m_documentOnItsWay)
        m_state = State::Idle;
    if (m_state != State::Idle)
        return; // the newest text goes once the current page has answered or ended
    probeThenLoad();
}

void TWebBrowser::probeThenLoad()
{
    const qint64 pid = page()->renderProcessPid();
    if (pid <= 0) {
        loadPending(); // nothing runs yet that could hold the load up
        return;
    }
    // A page stuck in a script would never let the new document commit. Waiting for its
    // answer before loading held every render up by a round trip to the page, so the load
    // goes at once and the page is asked alongside; without an answer in time its process
    // is ended and the document loaded again.
    startProbe(pid, true);
    loadPending();
}

void TWebBrowser::probeFloodingPage()
{
    // A page that logs in an endless loop never answers, and the messages it sends meanwhile
    // pile up in the window without end; one that logs a lot but returns to its event loop
    // answers, and keeps running.
    const qint64 pid = page()->renderProcessPid();
    if (m_state == State::Idle && pid > 0)
        startProbe(pid, false);
}

void TWebBrowser::startProbe(qint64 pid, bool documentOnItsWay)
{
    m_state = State::Probing;
    m_rendererPid = pid;
    m_documentOnItsWay = documentOnItsWay;
    const quint64 probe = ++m_probe;
    m_probeTimeout.start(documentOnItsWay ? m_unresponsiveMs : FloodPatienceMs);
    page()->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                          [self = QPointer<TWebBrowser>(this), probe](const QVariant &) {
                              if (self && probe == self->m_probe)
                                  self->endProbe();
                          });
}

void TWebBrowser::endProbe()
{
    if (m_state != State::Probing)
        return;
    m_probeTimeout.stop();
    m_state = State::Idle;
    loadPending(); // a text that came while the page was being asked
}

void TWebBrowser::endRenderProcess()
{
    m_state = State::Idle;
    const qint64 pid = page()->renderProcessPid();
    // A page that moved to another process meanwhile (the new document's site differs)
    // no longer depends on the one that was asked.
    if (pid > 0 && pid != m_rendererPid) {
        loadPending();
        return;
    }
    if (pid > 0 && terminateRenderProcess(pid)) {
        if (!m_documentOnItsWay)
            m_page->endDocument(QStringLiteral("The page was stopped: it logged faster than the window could take "
                                               "its messages, and did not answer."));
        m_state = State::AwaitingEnd;
        QTimer::singleShot(terminationGraceMs, this, [this, pid] {
            if (m_state == State::AwaitingEnd && page()->renderProcessPid() == pid) {
                m_state = State::Idle;
                loadAfterEnd();
            }
        });
        return;
    }
    loadAfterEnd();
}

void TWebBrowser::onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus)
{
    QTimer::singleShot(releaseAfterEndMs, this, [] { releaseFreeHeap(); });
    // The next load starts a new render process; a document that was on its way into
    // the ended one goes again.
    if (m_state == State::Idle)
        return;
    m_probeTimeout.stop();
    m_state = State::Idle;
    loadAfterEnd();
}

void TWebBrowser::loadAfterEnd()
{
    if (m_hasPending)
        loadPending();
    else if (m_documentOnItsWay)
        loadDocumentUrl();
    // A page ended for flooding stays ended: loading it again would start the flood again.
}

void TWebBrowser::loadPending()
{
    if (!m_hasPending)
        return;
    m_hasPending = false;
    page()->settings()->setDefaultTextEncoding(QString::fromLatin1(m_pendingCharset));
    m_server->setDocument(std::exchange(m_pendingBytes, {}), std::exchange(m_pendingCharset, {}));
    loadDocumentUrl();
}

void TWebBrowser::loadDocumentUrl()
{
    m_leftUrl = page()->url();
    m_rendering = true;
    m_view->load(m_server->documentUrl());
}

} // namespace tess
