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

#include <algorithm>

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
    connect(&m_probeTimeout, &QTimer::timeout, this, &TWebBrowser::onProbeTimeout);
    m_floodQuestions.setInterval(FloodQuestionMs);
    connect(&m_floodQuestions, &QTimer::timeout, this, &TWebBrowser::askAgain);

    connect(webPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        m_engineLoading = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
        if (m_engineLoading)
            return;
        const bool ok = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
        // The page being left may report its end after the render began, when a flood of its
        // messages held that report up, or when its own load was committed just after the
        // render was sent. That is not the render's end, and both have the same address.
        if (ok && m_state.loading && m_leftLoadMayEnd)
            checkLoadEnd();
        else
            step({RenderEvent::LoadEnded, true, ok});
    });
    connect(webPage, &QWebEnginePage::renderProcessTerminated, this, &TWebBrowser::onRenderProcessTerminated);
    connect(webPage, &DocumentPage::scriptErrorCountChanged, this, &TWebBrowser::scriptErrorCountChanged);
    connect(webPage, &DocumentPage::consoleFlooded, this, [this] {
        step({RenderEvent::Flooded, page()->renderProcessPid() > 0});
    });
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
    // The page answers what is still asked as it goes, while this object is half gone.
    ++m_probe;
    ++m_loadCheck;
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
    step({RenderEvent::Navigate});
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
    m_page->setDocumentAddress(address);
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
    step({RenderEvent::Text, page()->renderProcessPid() > 0});
}

void TWebBrowser::step(RenderInput input)
{
    const RenderStep next = nextRenderState(m_state, input);
    m_wasLoading = m_state.loading;
    m_state = next.state;
    const unsigned actions = next.actions;
    if (actions & StopAsking)
        m_probeTimeout.stop();
    if (m_state.page != RenderState::Page::AskedForFlood)
        m_floodQuestions.stop();
    if (actions & AskForRender)
        ask(renderPatience());
    if (actions & AskForFlood)
        ask(FloodPatienceMs, true);
    if (actions & AwaitNextAnswer)
        startPatience(FloodPatienceMs);
    if (actions & NoteFloodStop)
        m_floodNote =
            input.event == RenderEvent::Outpaced
                ? QStringLiteral("The page was stopped: it logged faster than the window could take its messages, "
                                 "which fell more than %1 s behind.")
                      .arg(FloodMaxLagMs / 1000)
                : QStringLiteral("The page was stopped: it logged faster than the window could take its messages, "
                                 "and did not answer.");
    if (actions & (LoadText | LoadAgain))
        m_loadEnded.invalidate();
    if (actions & LoadText)
        loadPending();
    if (actions & LoadAgain)
        loadDocumentUrl();
    if (actions & EndProcess)
        endRenderProcess();
    if (actions & ReportLoadEnd) {
        // Earlier documents' addresses are gone: Back must not lead to them.
        if (page()->url() == m_server->documentUrl())
            page()->history()->clear();
        if (input.ok)
            m_loadEnded.start();
        Q_EMIT loadFinished(input.ok);
    }
}

void TWebBrowser::ask(int patienceMs, bool flood)
{
    m_rendererPid = page()->renderProcessPid();
    ++m_probe;
    startPatience(patienceMs);
    if (flood)
        m_floodQuestions.start();
    askAgain();
}

void TWebBrowser::startPatience(int ms)
{
    m_messagesAtPatience = m_messagesAtCheck = m_page->consoleMessagesTaken();
    m_probeTimeout.start(ms);
}

void TWebBrowser::askAgain()
{
    // Run in the program's own world: the page sees nothing of it, and no policy of the page's
    // stops it. (A request to the document server was tried as a faster way back: it reached the
    // server no sooner than this answer, as the engine passes requests through the window's thread.)
    const quint64 probe = m_probe;
    const quint64 question = ++m_questions;
    QElapsedTimer asked;
    asked.start();
    page()->runJavaScript(
        QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
        [self = QPointer<TWebBrowser>(this), probe, question, asked](const QVariant &) {
            if (!self || probe != self->m_probe)
                return;
            if (asked.elapsed() > FloodMaxLagMs)
                self->step({RenderEvent::Outpaced});
            else
                self->step({question == self->m_questions ? RenderEvent::Answered : RenderEvent::AnsweredBehind});
        });
}

int TWebBrowser::renderPatience() const
{
    // A page that finished loading a large document a moment ago is still laying it out: busy,
    // not stuck. Ending it then cost a process start and, in the engine, the page's scripts.
    if (m_loadEnded.isValid() && m_loadEnded.elapsed() < FloodPatienceMs)
        return std::max(m_unresponsiveMs, FloodPatienceMs);
    return m_unresponsiveMs;
}

void TWebBrowser::onProbeTimeout()
{
    if (m_state.page == RenderState::Page::AskedForFlood) {
        // A page that logged many messages in one go answers behind them all, however soon it
        // returned to its event loop. While they still come, up to a bound, the answer may be
        // among those yet to come; a page that logs from an endless loop reaches the bound.
        const quint64 taken = m_page->consoleMessagesTaken();
        if (taken != m_messagesAtCheck && taken - m_messagesAtPatience < FloodBacklogMessages) {
            m_messagesAtCheck = taken;
            m_probeTimeout.start(FloodQuestionMs);
            return;
        }
    }
    const qint64 pid = page()->renderProcessPid();
    if (pid <= 0)
        step({RenderEvent::ProcessEnded});
    // A page that moved to another process meanwhile (the new document's site differs)
    // no longer depends on the one that was asked.
    else if (pid != m_rendererPid)
        step({RenderEvent::NoAnswerMoved});
    else
        step({RenderEvent::NoAnswer});
}

void TWebBrowser::endRenderProcess()
{
    const qint64 pid = m_rendererPid;
    if (!terminateRenderProcess(pid)) {
        step({RenderEvent::ProcessEnded});
        return;
    }
    if (m_state.page == RenderState::Page::EndingForFlood)
        m_page->endDocument(m_floodNote);
    QTimer::singleShot(terminationGraceMs, this, [this, pid] {
        if (page()->renderProcessPid() == pid)
            step({RenderEvent::GraceOver});
    });
}

void TWebBrowser::onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus)
{
    // Its loads ended with it, without a word.
    m_engineLoading = false;
    QTimer::singleShot(releaseAfterEndMs, this, [] { releaseFreeHeap(); });
    step({RenderEvent::ProcessEnded});
}

void TWebBrowser::loadPending()
{
    page()->settings()->setDefaultTextEncoding(QString::fromLatin1(m_pendingCharset));
    m_server->setDocument(std::exchange(m_pendingBytes, {}), std::exchange(m_pendingCharset, {}));
    loadDocumentUrl();
}

void TWebBrowser::loadDocumentUrl()
{
    ++m_loadCheck;
    m_leftLoadMayEnd = (m_wasLoading || m_engineLoading) && page()->renderProcessPid() > 0;
    m_view->load(m_server->documentUrl());
}

void TWebBrowser::checkLoadEnd()
{
    // The render's end is that of the render's document, loaded to its end: the left page's
    // report may come while the render's document is still loading.
    static const QString shown =
        QStringLiteral("(() => { const n = performance.getEntriesByType('navigation')[0];"
                       " const t = n && n.serverTiming && n.serverTiming.find(e => e.name === 'document');"
                       " return [t ? t.description : '', document.readyState]; })()");
    const quint64 check = ++m_loadCheck;
    const QString current = QString::number(m_server->documentGeneration());
    page()->runJavaScript(shown, QWebEngineScript::ApplicationWorld,
                          [self = QPointer<TWebBrowser>(this), check, current](const QVariant &answer) {
                              if (!self || check != self->m_loadCheck)
                                  return;
                              const QVariantList said = answer.toList();
                              // A page that cannot say is taken at its word: the render's.
                              const bool left =
                                  said.size() == 2 &&
                                  ((!said.at(0).toString().isEmpty() && said.at(0).toString() != current) ||
                                   said.at(1).toString() != QLatin1String("complete"));
                              if (!left) {
                                  self->m_leftLoadMayEnd = false;
                                  self->step({RenderEvent::LoadEnded});
                                  return;
                              }
                              self->step({RenderEvent::LeftPageLoadEnded});
                              // The engine may report one end for both loads, and that one may be
                              // the left page's: the render's document is asked again until done.
                              if (self->m_state.loading)
                                  QTimer::singleShot(loadCheckAgainMs, self, [self, check] {
                                      if (self && check == self->m_loadCheck)
                                          self->checkLoadEnd();
                                  });
                          });
}

} // namespace tess
