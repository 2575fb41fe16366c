#include "devtoolswindow.h"

#include "centring.h"
#include "frameextents.h"

#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace tess {

DevToolsWindow::DevToolsWindow()
    // A profile of its own, in memory: the tools keep nothing after the run, and live
    // and die independently of the pane's profile.
    : m_profile(new QWebEngineProfile(this))
    , m_view(new QWebEngineView(this))
{
    setWindowTitle(title());
    // Like a dialog of the main window, it never keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_view->setPage(new QWebEnginePage(m_profile, m_view));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(900, 600);
    connect(m_view->page(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // The front end sets itself up after its page has loaded.
        if (ok && std::exchange(m_consoleWanted, false))
            QTimer::singleShot(1000, this, &DevToolsWindow::showConsole);
    });
}

DevToolsWindow::~DevToolsWindow()
{
    // The page must go before its profile.
    delete m_view;
}

QString DevToolsWindow::title()
{
    return QStringLiteral("Developer Tools - Tessaline");
}

void DevToolsWindow::inspect(QWebEnginePage *page, const QWidget &pane)
{
    if (page->devToolsPage() != m_view->page())
        page->setDevToolsPage(m_view->page());
    follow(page);
    if (!isVisible()) {
        if (!m_geometry.isEmpty())
            restoreGeometry(m_geometry);
        else
            placeBesideMainWindow(pane);
        show();
    }
    raise();
    activateWindow();
}

void DevToolsWindow::follow(QWebEnginePage *page)
{
    if (m_inspected == page)
        return;
    if (m_inspected)
        disconnect(m_inspected, nullptr, this, nullptr);
    m_inspected = page;
    m_inspectedEnded = false;
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { m_inspectedEnded = true; });
    connect(page, &QWebEnginePage::renderProcessPidChanged, this, [this](qint64 pid) {
        if (pid > 0 && m_inspectedEnded)
            announceNewProcess();
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this] {
        if (std::exchange(m_inspectedEnded, false))
            announceNewProcess();
    });
}

void DevToolsWindow::announceNewProcess()
{
    // The engine tells the front end when a page's process ends, and shows "DevTools was
    // disconnected from the page" until it tells of a reload; after a process ended while a
    // new document was on its way, it never does, though the tools work on the new page.
    // This is its own message for that.
    m_view->page()->runJavaScript(
        QStringLiteral("window.DevToolsAPI && DevToolsAPI.dispatchMessage("
                       "JSON.stringify({method: 'Inspector.targetReloadedAfterCrash', params: {}}))"));
}

void DevToolsWindow::placeBesideMainWindow(const QWidget &pane)
{
    // A paste meant for the editor must not land in the tools' console.
    const QWidget *main = pane.window();
    const QScreen *screen = main->screen();
    if (!screen)
        return;
    winId(); // the frame is asked for on the native window
    const QMargins frame = expectedFrameExtents(windowHandle());
    const QRect paneArea(pane.mapToGlobal(QPoint(0, 0)), pane.size());
    constexpr int minWidth = 480;
    const QRect outer =
        placeBeside(screen->availableGeometry(), main->frameGeometry(), paneArea, size().grownBy(frame), minWidth);
    setGeometry(outer.marginsRemoved(frame));
}

void DevToolsWindow::showConsole()
{
    if (m_view->page()->isLoading() || m_view->url().isEmpty()) {
        m_consoleWanted = true;
        return;
    }
    // The front end's own entry point, which the browser's "show console" uses.
    m_view->page()->runJavaScript(QStringLiteral("window.DevToolsAPI && DevToolsAPI.showPanel('console')"));
}

void DevToolsWindow::hideEvent(QHideEvent *event)
{
    m_geometry = saveGeometry();
    QWidget::hideEvent(event);
}

} // namespace tess
