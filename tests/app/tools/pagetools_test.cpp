// Seeing into the rendered page in the real window: developer tools, the error count,
// the page's context menu.

#include "actions.h"
#include "devtoolsprobe.h"
#include "devtoolswindow.h"
#include "documentpage.h"
#include "documentserver.h"
#include "errorindicator.h"
#include "form1.h"
#include "memo.h"
#include "modaldriver.h"
#include "pagescript.h"
#include "pagetools.h"
#include "scriptdialog.h"
#include "webbrowser.h"
#include "wmclose.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <csignal>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace tess;

namespace {

constexpr int loadTimeoutMs = 30000;

ScriptDialog *openScriptDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<ScriptDialog *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QList<DevToolsWindow *> visibleToolsWindows()
{
    QList<DevToolsWindow *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *tools = qobject_cast<DevToolsWindow *>(w); tools && tools->isVisible())
            found.append(tools);
    }
    return found;
}

// Sends this process's stderr to a file (a flood's lines would bury the test's own output)
// for as long as it lives.
class StderrToFile
{
public:
    explicit StderrToFile(const QString &path)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m_saved >= 0 && file >= 0)
            ::dup2(file, 2);
        if (file >= 0)
            ::close(file);
    }
    ~StderrToFile()
    {
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, 2);
            ::close(m_saved);
        }
    }
    StderrToFile(const StderrToFile &) = delete;
    StderrToFile &operator=(const StderrToFile &) = delete;
    bool isValid() const { return m_saved >= 0; }

private:
    int m_saved = -1;
};

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.sliced(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

class TestPageTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void f12FromEditorAndPageOpensTheToolsOnce();
    void pageThatConsumesF12KeepsIt();
    void toolsOpenAfterRenderProcessCrash();
    void errorCountShowsBetweenTheButtonsUntilTheNextRender();
    void errorFloodEndsAtTheNextRender_data();
    void errorFloodEndsAtTheNextRender();
    void leftPageEndingLateIsNotTheRendersEnd();
    void consoleFloodFromAnEndlessLoopIsStopped_data();
    void consoleFloodFromAnEndlessLoopIsStopped();
    void errorListLeadsToTheLine();
    void errorListFollowsTheText();
    void errorRaisedAfterEditsFollowsTheText();
    void errorListKeepsTheStartOfLongMessages();
    void toolsOpenedAfterARenderShowTheDocument();
    void cleanPageLogsNoErrorInTheTools();
    void addressAndBreakpointsCarryOverF5();
    void toolsFollowThePageAfterAStuckOne();
    void filesBesideTheLastOpenedOrSavedFileAreServedOnceAnswered();
    void contextMenuOffersOnlyWorkingEntries();
    void closingTheWindowDismissesAnOpenDialog();
    void closingWithTheToolsOpenEndsTheProgram();

private:
    void showAndActivate();
    // Renders the editor's text as F5 does and waits for the page.
    bool renderText(const QString &html);
    // Focuses the page and waits until it takes keys.
    QWidget *focusPage();
    // Opens the tools with F12 from the editor and waits for their front end.
    DevToolsWindow *openToolsFromEditor();

    QTemporaryDir m_dir;
    TForm1 *m_form = nullptr;
};

void TestPageTools::init()
{
    m_form = new TForm1(m_dir.filePath(QStringLiteral("state.dat")));
}

void TestPageTools::cleanup()
{
    delete m_form;
    m_form = nullptr;
    QTRY_VERIFY(visibleToolsWindows().isEmpty());
}

void TestPageTools::showAndActivate()
{
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
}

bool TestPageTools::renderText(const QString &html)
{
    QSignalSpy loaded(m_form->WebBrowser1, &TWebBrowser::loadFinished);
    m_form->Memo1->lines().setText(html);
    m_form->Memo1->setFocus();
    QTest::keyClick(m_form->Memo1, Qt::Key_F5);
    // Waits in an event loop of its own, as the program runs: a polling wait sleeps
    // between its rounds, and the engine's work would queue up behind it.
    QElapsedTimer clock;
    clock.start();
    while (loaded.isEmpty() || !loaded.last().at(0).toBool()) {
        const qint64 left = loadTimeoutMs - clock.elapsed();
        if (left <= 0 || !loaded.wait(int(left)))
            return false;
    }
    return true;
}

QWidget *TestPageTools::focusPage()
{
    QWebEngineView *view = m_form->WebBrowser1->view();
    view->setFocus();
    if (!test::waitUntil(
            [&] { return QApplication::focusWidget() && QApplication::focusWidget() == view->focusProxy(); }))
        return nullptr;
    QWidget *target = QApplication::focusWidget();
    return test::waitUntilPageHearsKeys(view->page(), target) ? target : nullptr;
}

DevToolsWindow *TestPageTools::openToolsFromEditor()
{
    m_form->Memo1->setFocus();
    QTest::keyClick(m_form->Memo1, Qt::Key_F12);
    if (!test::waitUntil([] { return visibleToolsWindows().size() == 1; }, 10000)) {
        qWarning("the tools window did not show");
        return nullptr;
    }
    DevToolsWindow *tools = visibleToolsWindows().first();
    // Their front end takes long on a loaded machine.
    if (!test::waitUntil(
            [&] {
                return tools->view()->url().scheme() == QStringLiteral("devtools") &&
                       !tools->view()->page()->isLoading();
            },
            2 * loadTimeoutMs)) {
        qWarning("the tools' front end did not load: %s", qPrintable(tools->view()->url().toString()));
        return nullptr;
    }
    return tools;
}

void TestPageTools::f12FromEditorAndPageOpensTheToolsOnce()
{
    showAndActivate();
    QVERIFY(renderText(QStringLiteral("<p>plain page</p>")));
    m_form->Memo1->setFocus();
    QTest::keyClick(m_form->Memo1, Qt::Key_F12);
    QTRY_COMPARE(visibleToolsWindows().size(), 1);
    DevToolsWindow *tools = visibleToolsWindows().first();
    QCOMPARE(tools->windowTitle(), QStringLiteral("Developer Tools - Tessaline"));
    QTRY_VERIFY_WITH_TIMEOUT(tools->view()->url().scheme() == QStringLiteral("devtools") &&
                                 !tools->view()->page()->isLoading(),
                             loadTimeoutMs);
    QCOMPARE(m_form->WebBrowser1->page()->devToolsPage(), tools->view()->page());
    // The main window keeps its layout.
    QCOMPARE(m_form->Panel1->geometry(), QRect(396, 29, 341, 382));

    // Again from the page: the same window comes up.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    QWidget *page = focusPage();
    QVERIFY(page);
    QTest::keyClick(page, Qt::Key_F12);
    QTRY_VERIFY(tools->isActiveWindow());
    QCOMPARE(visibleToolsWindows(), QList<DevToolsWindow *>{tools});

    // Closed and opened with Ctrl+Shift+I, it comes back where the user left it.
    tools->setGeometry(40, 50, 700, 450);
    const QRect placed = tools->geometry();
    tools->close();
    QVERIFY(visibleToolsWindows().isEmpty());
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    m_form->Memo1->setFocus();
    QTest::keyClick(m_form->Memo1, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(visibleToolsWindows(), QList<DevToolsWindow *>{tools});
    QCOMPARE(tools->geometry(), placed);

    // The tools follow the pane to the next document.
    QVERIFY(renderText(QStringLiteral("<p>next</p>")));
    QCOMPARE(m_form->WebBrowser1->page()->devToolsPage(), tools->view()->page());
}

void TestPageTools::pageThatConsumesF12KeepsIt()
{
    showAndActivate();
    // Only count the save: its real handler would open a modal dialog.
    m_form->Action2->setOnExecute({});
    QSignalSpy save(m_form->Action2, &QAction::triggered);
    QVERIFY(renderText(QStringLiteral("<script>window.f12 = 0; document.addEventListener('keydown', e => {"
                                      " if (e.key === 'F12') { ++window.f12; e.preventDefault(); } });</script>")));
    QWidget *page = focusPage();
    QVERIFY(page);
    QTest::keyClick(page, Qt::Key_F12);
    // Keys come back in order: once F4 has run its action, F12 had its chance.
    QTest::keyClick(page, Qt::Key_F4);
    QTRY_COMPARE_WITH_TIMEOUT(save.count(), 1, 5000);
    QCOMPARE(test::evaluate(m_form->WebBrowser1->page(), QStringLiteral("window.f12")).toInt(), 1);
    QVERIFY(visibleToolsWindows().isEmpty());
    QVERIFY(!m_form->pageTools().toolsWindow());
}

void TestPageTools::toolsOpenAfterRenderProcessCrash()
{
    showAndActivate();
    QVERIFY(renderText(QStringLiteral("<p>before</p>")));
    QWebEnginePage *page = m_form->WebBrowser1->page();
    QSignalSpy terminated(page, &QWebEnginePage::renderProcessTerminated);
    QCOMPARE(::kill(static_cast<pid_t>(page->renderProcessPid()), SIGKILL), 0);
    QVERIFY(terminated.wait(10000));

    m_form->Memo1->setFocus();
    QTest::keyClick(m_form->Memo1, Qt::Key_F12);
    QTRY_COMPARE(visibleToolsWindows().size(), 1);
    DevToolsWindow *tools = visibleToolsWindows().first();
    QTRY_VERIFY_WITH_TIMEOUT(tools->view()->url().scheme() == QStringLiteral("devtools") &&
                                 !tools->view()->page()->isLoading(),
                             loadTimeoutMs);

    // The next render brings the page back, with the tools still attached.
    QVERIFY(renderText(QStringLiteral("<p>after</p>")));
    QCOMPARE(test::evaluate(page, QStringLiteral("document.body.textContent")), QVariant(QStringLiteral("after")));
    QCOMPARE(page->devToolsPage(), tools->view()->page());
}

void TestPageTools::errorCountShowsBetweenTheButtonsUntilTheNextRender()
{
    showAndActivate();
    ErrorIndicator *indicator = m_form->pageTools().indicator();
    QVERIFY(!indicator->isVisible());
    QVERIFY(renderText(QStringLiteral("<p>errors</p>\r\n<script>console.log('before');</script>\r\n"
                                      "<script>foo(</script>\r\n<script>null.x;</script>\r\n")));
    QTRY_VERIFY(indicator->isVisible());
    QTRY_COMPARE(indicator->text(), QStringLiteral("2 errors"));
    // In the free space between the second and the third button; those keep their places.
    QCOMPARE(indicator->parentWidget(), m_form->Panel3);
    QVERIFY(indicator->x() > m_form->Button2->geometry().right());
    QVERIFY(indicator->geometry().right() < m_form->Button3->x());
    QCOMPARE(m_form->Button2->geometry(), QRect(89, 3, 75, 25));
    QCOMPARE(m_form->Button3->geometry(), QRect(656, 3, 75, 25));
    QCOMPARE(indicator->focusPolicy(), Qt::NoFocus);

    // A click opens the tools.
    QTest::mouseClick(indicator, Qt::LeftButton);
    QTRY_COMPARE(visibleToolsWindows().size(), 1);

    QVERIFY(renderText(QStringLiteral("<p>clean</p>")));
    QVERIFY(!indicator->isVisible());
}

void TestPageTools::errorFloodEndsAtTheNextRender_data()
{
    QTest::addColumn<QString>("flood");
    QTest::newRow("10^5 console errors") << QStringLiteral("for (let i = 0; i < 1e5; ++i) console.error(i);");
    QTest::newRow("endless console log") << QStringLiteral("for (let i = 0;; ++i) console.log(i);");
    QTest::newRow("errors thrown from timers")
        << QStringLiteral("const t = () => { for (let i = 0; i < 100; ++i) setTimeout(() => { throw i; }); "
                          "setTimeout(t, 1); }; t();");
}

void TestPageTools::errorFloodEndsAtTheNextRender()
{
    QFETCH(QString, flood);
    showAndActivate();
    const StderrToFile quiet(QStringLiteral("/dev/null"));
    QVERIFY(quiet.isValid());
    ErrorIndicator *indicator = m_form->pageTools().indicator();
    QVERIFY(renderText(QStringLiteral("<p>quiet</p>")));
    const qint64 before = residentBytes();

    m_form->Memo1->lines().setText(QStringLiteral("<script>") + flood + QStringLiteral("</script>"));
    QTest::keyClick(m_form->Memo1, Qt::Key_F5);
    // The page floods for a second while the program runs as it does for the user.
    QEventLoop running;
    QTimer::singleShot(1000, &running, &QEventLoop::quit);
    running.exec();

    // The user presses F5 again while the messages pour in.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(renderText(QStringLiteral("<p id=p>after</p>")));
    const qint64 took = clock.elapsed();
    QCOMPARE(test::evaluate(m_form->WebBrowser1->page(), QStringLiteral("document.body.textContent")),
             QVariant(QStringLiteral("after")));
    // A generous bound for a shared machine; about a second is what a user should see.
    QVERIFY2(took < 10000, qPrintable(QString::number(took)));
    QTest::qWait(3 * DocumentPage::countIntervalMs);
    QCOMPARE(m_form->WebBrowser1->scriptErrorCount(), 0);
    QVERIFY(!indicator->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(residentBytes() < before + 50 * 1024 * 1024, 5000);
    qInfo("F5 took %lld ms; resident memory %+lld MB", took, (residentBytes() - before) / (1024 * 1024));
}

void TestPageTools::leftPageEndingLateIsNotTheRendersEnd()
{
    // A page whose messages are still queued when F5 comes reports its own end behind them, at
    // the same address as the render's. Only the render's own end may pass: the test goes on to
    // read the new document at once, as the window's users of the end do.
    showAndActivate();
    const StderrToFile quiet(QStringLiteral("/dev/null"));
    QVERIFY(quiet.isValid());
    for (const int delayMs : {0, 20, 100, 300, 600, 1000}) {
        QVERIFY(renderText(QStringLiteral("<p>quiet</p>")));
        m_form->Memo1->lines().setText(
            QStringLiteral("<script>for (let i = 0; i < 1e5; ++i) console.error(i);</script><p>flood</p>"));
        QTest::keyClick(m_form->Memo1, Qt::Key_F5);
        QEventLoop running;
        QTimer::singleShot(delayMs, &running, &QEventLoop::quit);
        running.exec();
        QVERIFY2(renderText(QStringLiteral("<p>after</p>")), qPrintable(QString::number(delayMs)));
        QCOMPARE(test::evaluate(m_form->WebBrowser1->page(),
                                QStringLiteral("document.body ? document.body.textContent : 'no body'")),
                 QVariant(QStringLiteral("after")));
    }
}

void TestPageTools::consoleFloodFromAnEndlessLoopIsStopped_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("endless console.log") << QStringLiteral("for (let i = 0;; ++i) console.log(i);") << true;
    QTest::newRow("10^5 console errors, then done")
        << QStringLiteral("for (let i = 0; i < 1e5; ++i) console.error(i); document.title = 'done';") << false;
    // The window falls behind these two: their answers come seconds late, one after another.
    QTest::newRow("10^6 console errors in chunks of 1000")
        << QStringLiteral("let n = 0; const chunk = () => { for (let i = 0; i < 1000; ++i) console.error(n++);"
                          " if (n < 1e6) setTimeout(chunk); else document.title = 'done'; }; chunk();")
        << false;
    QTest::newRow("logs 90 ms of every 100 ms for 10 s")
        << QStringLiteral("const t0 = Date.now(); let n = 0; const run = () => { const s = Date.now();"
                          " while (Date.now() - s < 90) console.log(n++);"
                          " if (Date.now() - t0 < 10000) setTimeout(run, 10); else document.title = 'done'; }; run();")
        << false;
}

void TestPageTools::consoleFloodFromAnEndlessLoopIsStopped()
{
    QFETCH(QString, script);
    QFETCH(bool, stopped);
    showAndActivate();
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("stderr"));
    std::optional<StderrToFile> toFile(std::in_place, log);
    QVERIFY(toFile->isValid());
    QVERIFY(renderText(QStringLiteral("<p>quiet</p>")));
    const qint64 before = residentBytes();
    QWebEnginePage *page = m_form->WebBrowser1->page();
    QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);

    // Nobody presses F5 again. The page's policy lets it reach nothing, which holds up none of the
    // program's questions.
    m_form->Memo1->lines().setText(
        QStringLiteral(
            "<meta http-equiv=Content-Security-Policy content=\"default-src 'none'; script-src 'unsafe-inline'\">"
            "<script>") +
        script + QStringLiteral("</script>"));
    QTest::keyClick(m_form->Memo1, Qt::Key_F5);
    QElapsedTimer clock;
    clock.start();
    if (stopped) {
        QVERIFY(ended.wait(TWebBrowser::FloodPatienceMs + 10000));
        qInfo("stopped %lld ms after F5", clock.elapsed());
    } else {
        // It reaches its end in its own time, which a loaded machine stretches; an ended process ends the wait.
        test::waitUntil([&] { return page->title() == QStringLiteral("done") || !ended.isEmpty(); }, 120000);
        QVERIFY2(ended.isEmpty(), "the page's process was ended");
        QCOMPARE(page->title(), QStringLiteral("done"));
        qInfo("reached its end %lld ms after F5", clock.elapsed());
        // Past the time a page that does not answer would have had.
        QVERIFY(!ended.wait(TWebBrowser::FloodPatienceMs + 1000));
    }
    toFile.reset();
    QFile lines(log);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    const QByteArray note = "The page was stopped: it logged faster than the window could take its messages, "
                            "and did not answer.\n";
    QCOMPARE(lines.readAll().contains(note), stopped);
    if (stopped) {
        // What its messages took while they piled up goes back.
        QVERIFY2(test::waitUntil([&] { return residentBytes() < before + 50 * 1024 * 1024; }, 10000),
                 qPrintable(QString::number((residentBytes() - before) / (1024 * 1024))));
        // It stays stopped until the next render.
        QTest::qWait(1000);
        QCOMPARE(page->renderProcessPid(), 0);
        QVERIFY(renderText(QStringLiteral("<p>next</p>")));
    }
}

void TestPageTools::errorListLeadsToTheLine()
{
    showAndActivate();
    // The uncaught error stands at line 29, column 5; a console error follows on line 31, and
    // enough lines below that line 29 is out of view while the caret is at the end.
    QStringList lines;
    for (int i = 1; i <= 27; ++i)
        lines << QStringLiteral("<p>%1</p>").arg(i);
    lines << QStringLiteral("<script>") << QStringLiteral("    missing();") << QStringLiteral("</script>")
          << QStringLiteral("<script>console.error('second');</script>");
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("<p>more</p>");
    QVERIFY(renderText(lines.join(QStringLiteral("\r\n"))));
    ErrorIndicator *indicator = m_form->pageTools().indicator();
    QTRY_COMPARE(indicator->text(), QStringLiteral("2 errors"));
    // The column comes a moment after the count.
    QTRY_VERIFY(m_form->WebBrowser1->scriptErrors().value(0).column > 0);
    m_form->Memo1->moveCursor(tess::editor::TextView::End);
    const int topBefore = m_form->Memo1->verticalScrollBar()->value();

    // The arrow beside the count, and a right click, both open the list.
    const auto openList = [&](bool rightClick) -> QMenu * {
        if (rightClick) {
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), indicator->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(indicator, &click);
        } else {
            QTest::mouseClick(indicator->arrow(), Qt::LeftButton);
        }
        QMenu *menu = nullptr;
        [[maybe_unused]] const bool shown = test::waitUntil(
            [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; });
        return menu;
    };
    QMenu *menu = openList(true);
    QVERIFY(menu);
    menu->close();
    menu = openList(false);
    QVERIFY(menu);
    QStringList entries;
    for (QAction *a : menu->actions())
        entries << a->text();
    QCOMPARE(entries, QStringList({QStringLiteral("29:5 Uncaught ReferenceError: missing is not defined"),
                                   QStringLiteral("31 second")}));
    menu->actions().first()->trigger();
    menu->close();
    QCOMPARE(m_form->Memo1->caretPlace(), (TextPlace{28, 4}));
    QTRY_VERIFY(m_form->Memo1->hasFocus());
    QVERIFY(m_form->Memo1->verticalScrollBar()->value() < topBefore);
    QVERIFY(m_form->Memo1->viewport()->rect().contains(m_form->Memo1->cursorRect()));
    // Opening the tools stays the plain click's.
    QVERIFY(visibleToolsWindows().isEmpty());
}

void TestPageTools::errorListFollowsTheText()
{
    showAndActivate();
    // The faulty call stands at line 30, column 5.
    QStringList lines;
    for (int i = 1; i <= 28; ++i)
        lines << QStringLiteral("<p>%1</p>").arg(i);
    lines << QStringLiteral("<script>") << QStringLiteral("    missing();") << QStringLiteral("</script>");
    QVERIFY(renderText(lines.join(QStringLiteral("\r\n"))));
    TWebBrowser *browser = m_form->WebBrowser1;
    QTRY_COMPARE(browser->scriptErrorCount(), 1);
    QTRY_VERIFY(browser->scriptErrors().value(0).column > 0);
    const QString message = QStringLiteral(" Uncaught ReferenceError: missing is not defined");
    TMemo *memo = m_form->Memo1;
    // Chooses the only entry of the list; its text.
    const auto choose = [&]() -> QString {
        m_form->pageTools().showErrorList(QPoint(10, 10));
        QMenu *menu = nullptr;
        if (!test::waitUntil(
                [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }))
            return {};
        const QString text = menu->actions().value(0) ? menu->actions().first()->text() : QString();
        if (!menu->actions().isEmpty())
            menu->actions().first()->trigger();
        menu->close();
        return text;
    };
    const auto undoAll = [&] {
        for (int i = 0; i < 50 && memo->lines().count() != 31; ++i)
            QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    };

    // Five lines typed at the top: the error follows its call to line 35.
    memo->setFocus();
    memo->select({0, 0}, {0, 0});
    for (int i = 0; i < 5; ++i) {
        QTest::keyClicks(memo, QStringLiteral("x"));
        QTest::keyClick(memo, Qt::Key_Return);
    }
    QCOMPARE(memo->lines().count(), 36);
    QCOMPARE(choose(), QStringLiteral("35:5") + message);
    QCOMPARE(memo->caretPlace(), (TextPlace{34, 4}));

    // Their undo brings it back to line 30.
    undoAll();
    QCOMPARE(memo->lines().count(), 31);
    QCOMPARE(choose(), QStringLiteral("30:5") + message);
    QCOMPARE(memo->caretPlace(), (TextPlace{29, 4}));

    // Its line deleted: the entry says so and leads to where the line was.
    memo->select({29, 0}, {30, 0});
    QTest::keyClick(memo, Qt::Key_Delete);
    QCOMPARE(memo->lines().strings(29), QStringLiteral("</script>"));
    QCOMPARE(choose(), QStringLiteral("30:1 (line deleted)") + message);
    QCOMPARE(memo->caretPlace(), (TextPlace{29, 0}));

    // The deletion undone: the error is back on its call.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->lines().count(), 31);
    QCOMPARE(choose(), QStringLiteral("30:5") + message);
    QCOMPARE(memo->caretPlace(), (TextPlace{29, 4}));

    // Its line joined to the one above: the error follows its text there.
    memo->select({29, 0}, {29, 0});
    QTest::keyClick(memo, Qt::Key_Backspace);
    QCOMPARE(memo->lines().strings(28), QStringLiteral("<script>    missing();"));
    QCOMPARE(choose(), QStringLiteral("29:13") + message);
    QCOMPARE(memo->caretPlace(), (TextPlace{28, 12}));
    undoAll();
    QCOMPARE(choose(), QStringLiteral("30:5") + message);

    // A whole new text: the render's places are let go, and the list gives the page's own.
    memo->lines().setText(QStringLiteral("a\r\nb"));
    QCOMPARE(choose(), QStringLiteral("30:5") + message);
    QCOMPARE(memo->caretPlace(), (TextPlace{1, 1}));
}

void TestPageTools::errorRaisedAfterEditsFollowsTheText()
{
    showAndActivate();
    // The faulty call runs only when asked, after the text was edited: line 30, column 23.
    QStringList lines;
    for (int i = 1; i <= 28; ++i)
        lines << QStringLiteral("<p>%1</p>").arg(i);
    lines << QStringLiteral("<script>") << QStringLiteral("    function fail() { missing(); }")
          << QStringLiteral("</script>");
    QVERIFY(renderText(lines.join(QStringLiteral("\r\n"))));
    TMemo *memo = m_form->Memo1;
    memo->setFocus();
    memo->select({0, 0}, {0, 0});
    for (int i = 0; i < 5; ++i) {
        QTest::keyClicks(memo, QStringLiteral("x"));
        QTest::keyClick(memo, Qt::Key_Return);
    }
    // Typed on the faulty line too, after the call: the line's own edit keeps its place.
    memo->select({34, 34}, {34, 34});
    QTest::keyClicks(memo, QStringLiteral(" // later"));
    TWebBrowser *browser = m_form->WebBrowser1;
    QCOMPARE(browser->scriptErrorCount(), 0);
    browser->page()->runJavaScript(QStringLiteral("setTimeout(fail, 0)"));
    QTRY_COMPARE(browser->scriptErrorCount(), 1);
    QTRY_VERIFY(browser->scriptErrors().value(0).column > 0);
    QCOMPARE(browser->scriptErrors().value(0).line, 30);

    m_form->pageTools().showErrorList(QPoint(10, 10));
    QMenu *menu = nullptr;
    QVERIFY(
        test::waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }));
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("35:23 Uncaught ReferenceError: missing is not defined"));
    menu->actions().first()->trigger();
    menu->close();
    QCOMPARE(memo->caretPlace(), (TextPlace{34, 22}));
}

void TestPageTools::errorListKeepsTheStartOfLongMessages()
{
    showAndActivate();
    const StderrToFile quiet(QStringLiteral("/dev/null"));
    QVERIFY(quiet.isValid());
    const auto page = [](int length) {
        return QStringLiteral("<script>const y = 'y'.repeat(%1);\r\n"
                              "for (let i = 0; i < 30; ++i) console.error(i + y);</script>\r\n"
                              "<script>\r\n  throw new Error(y);</script>\r\n")
            .arg(length);
    };
    TWebBrowser *browser = m_form->WebBrowser1;
    // What the same errors cost when short is the baseline.
    QVERIFY(renderText(page(10)));
    QTRY_COMPARE(browser->scriptErrorCount(), 31);
    QTRY_VERIFY(browser->scriptErrors().value(30).column > 0);
    const qint64 before = residentBytes();
    // 30 console errors and an uncaught one of 10^7 characters each; the uncaught one's column
    // still finds its entry.
    QVERIFY(renderText(page(10000000)));
    QTRY_COMPARE(browser->scriptErrorCount(), 31);
    QTRY_VERIFY(browser->scriptErrors().value(30).column > 0);
    const QList<ScriptError> errors = browser->scriptErrors();
    for (int i = 0; i < 30; ++i) {
        QCOMPARE(errors.at(i).message,
                 (QString::number(i) + QString(10000000, u'y')).first(DocumentPage::keptMessageChars) + QChar(0x2026));
    }
    QCOMPARE(errors.at(30).line, 4);
    QCOMPARE(errors.at(30).column, 3);
    QCOMPARE(errors.at(30).message,
             (QStringLiteral("Uncaught Error: ") + QString(10000000, u'y')).first(DocumentPage::keptMessageChars) +
                 QChar(0x2026));

    QElapsedTimer clock;
    clock.start();
    m_form->pageTools().showErrorList(QPoint(10, 10));
    QMenu *menu = nullptr;
    QVERIFY(
        test::waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }));
    const qint64 opened = clock.elapsed();
    QCOMPARE(menu->actions().size(), 31);
    QVERIFY(menu->actions().last()->text().startsWith(QStringLiteral("4:3 Uncaught Error: yyy")));
    menu->close();
    // The engine's copies of the messages go back to the system once they are freed.
    const auto cost = [&] { return residentBytes() - before; };
    QVERIFY2(test::waitUntil([&] { return cost() < 10 * 1024 * 1024; }), qPrintable(QString::number(cost() >> 20)));
    qInfo("the list opened in %lld ms; resident memory %+lld MB", opened, cost() / (1024 * 1024));
}

void TestPageTools::toolsOpenedAfterARenderShowTheDocument()
{
    showAndActivate();
    // The usual order: F5, see the error, open the tools. The document is longer than a line,
    // with its error on line 131.
    QStringList lines;
    for (int i = 1; i <= 130; ++i)
        lines << QStringLiteral("<p>line %1</p>").arg(i);
    lines << QStringLiteral("<script>null.x;</script>");
    const QString html = lines.join(QStringLiteral("\r\n"));
    QVERIFY(renderText(html));
    QTRY_COMPARE(m_form->pageTools().indicator()->count(), 1);
    DevToolsWindow *tools = openToolsFromEditor();
    QVERIFY(tools);
    test::DevToolsProbe probe(tools->view()->page());
    QVERIFY(probe.install());
    // What the Sources panel shows for the document: the front end's own source for its address.
    const QString url = m_form->WebBrowser1->page()->url().toString();
    QTRY_COMPARE_WITH_TIMEOUT(probe.sourceOf(url), html, 20000);
    // The tools' place: beside the main window, or over the browser pane, never over the editor.
    const QRect editor(m_form->Memo1->mapToGlobal(QPoint(0, 0)), m_form->Memo1->size());
    QVERIFY(!tools->frameGeometry().intersects(editor));
}

void TestPageTools::cleanPageLogsNoErrorInTheTools()
{
    showAndActivate();
    QVERIFY(renderText(QStringLiteral("<p>first</p>")));
    DevToolsWindow *tools = openToolsFromEditor();
    QVERIFY(tools);
    test::DevToolsProbe probe(tools->view()->page());
    QVERIFY(probe.install());
    auto *server = m_form->WebBrowser1->findChild<DocumentServer *>();
    QVERIFY(server);
    // Queued to this thread: the server sends from its own.
    QByteArrayList answered;
    QObject receiver;
    connect(server, &DocumentServer::answered, &receiver, [&](const QByteArray &target) { answered << target; });
    QVERIFY(renderText(QStringLiteral("<p>clean</p><script>console.log('clean page shown')</script>")));
    // The probe hears the page's own log, so it would hear a failed load as well.
    QTRY_VERIFY_WITH_TIMEOUT(!probe.seen(QStringLiteral("clean page shown")).isEmpty(), 10000);
    // The engine asks for the icon after each load (a refused one it does not ask for again). Once
    // it has the answer, a log of the page's own made after it marks when the tools have heard it.
    QVERIFY(test::waitUntil([&] { return answered.contains("/favicon.ico"); }, 10000));
    test::evaluate(m_form->WebBrowser1->page(), QStringLiteral("console.log('icon answered')"));
    QTRY_VERIFY_WITH_TIMEOUT(!probe.seen(QStringLiteral("icon answered")).isEmpty(), 10000);
    QCOMPARE(probe.seen(QStringLiteral("\"level\":\"error\"")), QStringList());
    QCOMPARE(probe.seen(QStringLiteral("Failed to load resource")), QStringList());
    QCOMPARE(m_form->pageTools().indicator()->count(), 0);
    QVERIFY(!m_form->pageTools().indicator()->isVisible());
}

void TestPageTools::addressAndBreakpointsCarryOverF5()
{
    showAndActivate();
    QVERIFY(renderText(QStringLiteral("<p>old text</p>\r\n<script>\r\nwindow.ran = 'old';\r\n</script>")));
    QWebEnginePage *page = m_form->WebBrowser1->page();
    const QString href = test::evaluate(page, QStringLiteral("location.href")).toString();
    DevToolsWindow *tools = openToolsFromEditor();
    QVERIFY(tools);
    test::DevToolsProbe probe(tools->view()->page());
    QVERIFY(probe.install());
    // On the line that runs as the page loads.
    QCOMPARE(probe.setBreakpoint(href, 2), QString());

    // An edit, then F5: the new document stops there.
    QSignalSpy loaded(m_form->WebBrowser1, &TWebBrowser::loadFinished);
    m_form->Memo1->lines().setText(QStringLiteral("<p>new text</p>\r\n<script>\r\nwindow.ran = 'new';\r\n</script>"));
    m_form->Memo1->setFocus();
    QTest::keyClick(m_form->Memo1, Qt::Key_F5);
    QVERIFY(
        test::waitUntil([&] { return !probe.seen(QStringLiteral("\"Debugger.paused\"")).isEmpty(); }, loadTimeoutMs));
    const QString paused = probe.seen(QStringLiteral("\"Debugger.paused\"")).constLast();
    QVERIFY2(paused.contains(QStringLiteral("\"lineNumber\":2")) && paused.contains(href),
             qPrintable(paused.left(2000)));
    QVERIFY(loaded.isEmpty() || !loaded.constLast().at(0).toBool());
    QCOMPARE(probe.resume(), QString());
    QVERIFY(test::waitUntil([&] { return !loaded.isEmpty() && loaded.constLast().at(0).toBool(); }, loadTimeoutMs));

    QCOMPARE(test::evaluate(page, QStringLiteral("location.href")).toString(), href);
    QCOMPARE(test::evaluate(page, QStringLiteral("window.ran + ' ' + document.querySelector('p').textContent")),
             QVariant(QStringLiteral("new new text")));
    // The address has the new text only.
    test::evaluate(page, QStringLiteral("fetch(location.href).then(r => r.text()).then(t => window.fetched = t)"));
    QVERIFY(test::waitUntil(
        [&] { return test::evaluate(page, QStringLiteral("typeof window.fetched")) == QStringLiteral("string"); }));
    const QString fetched = test::evaluate(page, QStringLiteral("window.fetched")).toString();
    QVERIFY2(fetched.contains(QStringLiteral("new text")) && !fetched.contains(QStringLiteral("old")),
             qPrintable(fetched));
}

void TestPageTools::toolsFollowThePageAfterAStuckOne()
{
    showAndActivate();
    QVERIFY(renderText(QStringLiteral("<p>first</p>")));
    DevToolsWindow *tools = openToolsFromEditor();
    QVERIFY(tools);
    test::DevToolsProbe probe(tools->view()->page());
    QVERIFY(probe.install());
    QVERIFY(!probe.showsDisconnected());

    QWebEnginePage *page = m_form->WebBrowser1->page();
    QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);
    // Stuck as it loads: its title is the last it tells.
    m_form->Memo1->lines().setText(QStringLiteral("<script>document.title = 'stuck'; while (true) {}</script>"));
    m_form->Memo1->setFocus();
    QTest::keyClick(m_form->Memo1, Qt::Key_F5);
    QVERIFY(test::waitUntil([&] { return page->title() == QStringLiteral("stuck"); }, loadTimeoutMs));

    // F5 away from it: its process is ended.
    QVERIFY(renderText(QStringLiteral("<p>next</p><script>console.log('next page runs')</script>")));
    QCOMPARE(ended.count(), 1);
    QVERIFY(!probe.seen(QStringLiteral("Inspector.targetCrashed")).isEmpty());
    // The tools hear the new page, and say nothing of the ended one.
    QVERIFY(test::waitUntil([&] { return !probe.seen(QStringLiteral("next page runs")).isEmpty(); }, loadTimeoutMs));
    QVERIFY(test::waitUntil([&] { return !probe.showsDisconnected(); }, 10000));
    QCOMPARE(page->devToolsPage(), tools->view()->page());
}

void TestPageTools::filesBesideTheLastOpenedOrSavedFileAreServedOnceAnswered()
{
    showAndActivate();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(QDir(folder).mkpath(QStringLiteral("js")) && QDir(folder).mkpath(QStringLiteral("other/js")));
    const QByteArray page = "<script src='js/app.js'></script><script>document.title ||= 'not served'</script>";
    for (const auto &[name, bytes] :
         {std::pair{QStringLiteral("page.html"), page},
          std::pair{QStringLiteral("js/app.js"), QByteArray("document.title = 'served'")},
          std::pair{QStringLiteral("other/js/app.js"), QByteArray("document.title = 'other'")}}) {
        QFile f(QDir(folder).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(folder);
    const auto restoreCwd = qScopeGuard([&] { QDir::setCurrent(oldCwd); });
    QWebEnginePage *webPage = m_form->WebBrowser1->page();
    const auto f5 = [&] {
        QSignalSpy loaded(m_form->WebBrowser1, &TWebBrowser::loadFinished);
        m_form->Memo1->setFocus();
        QTest::keyClick(m_form->Memo1, Qt::Key_F5);
        return test::waitUntil([&] { return !loaded.isEmpty() && loaded.constLast().at(0).toBool(); }, loadTimeoutMs);
    };
    // The question names the folder and offers exactly the two answers.
    QStringList boxes;
    const auto answer = [&](const QString &button) {
        return [&boxes, button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box)
                return false;
            QStringList buttons;
            QAbstractButton *chosen = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                buttons << b->text();
                if (b->text() == button)
                    chosen = b;
            }
            boxes << box->text() + u'|' + buttons.join(u',');
            if (chosen)
                QTest::mouseClick(chosen, Qt::LeftButton);
            else
                box->reject();
            return true;
        };
    };

    {
        test::ModalDriver driver({test::choose(QStringLiteral("page.html")), answer(QStringLiteral("Serve"))});
        m_form->Memo1->setFocus();
        QTest::keyClick(m_form->Memo1, Qt::Key_F3);
        QVERIFY(f5());
        QCOMPARE(driver.handled(), 2);
        QCOMPARE(driver.unexpected(), 0);
    }
    QCOMPARE(webPage->title(), QStringLiteral("served"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(QDir::toNativeSeparators(folder) + u'\n'), qPrintable(boxes.first()));
    QVERIFY2(boxes.first().endsWith(QStringLiteral("|Serve,Don't serve")), qPrintable(boxes.first()));
    {
        // Answered for the run: no second question.
        test::ModalDriver driver({});
        QVERIFY(f5());
        QCOMPARE(driver.unexpected(), 0);
    }
    QCOMPARE(webPage->title(), QStringLiteral("served"));

    // Saved into another folder: that one is asked for, and refused.
    {
        test::ModalDriver driver({test::choose(QStringLiteral("other/page")), answer(QStringLiteral("Don't serve"))});
        m_form->Memo1->setFocus();
        QTest::keyClick(m_form->Memo1, Qt::Key_F4);
        QVERIFY(f5());
        QCOMPARE(driver.handled(), 2);
        QCOMPARE(driver.unexpected(), 0);
    }
    QCOMPARE(webPage->title(), QStringLiteral("not served"));
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes.last().contains(QDir::toNativeSeparators(folder + QStringLiteral("/other")) + u'\n'),
             qPrintable(boxes.last()));
}

void TestPageTools::contextMenuOffersOnlyWorkingEntries()
{
    showAndActivate();
    QVERIFY(renderText(QStringLiteral("<body style='height:100%'><p id=p>some text</p></body>")));
    QWidget *page = focusPage();
    QVERIFY(page);
    QMenu *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((QTest::mouseClick(page, Qt::RightButton, {}, QPoint(200, 200)),
                              menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr,
                             10000);
    QStringList entries;
    QAction *inspect = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        entries << a->text();
        if (a->text() == QStringLiteral("Inspect"))
            inspect = a;
    }
    QVERIFY2(!entries.contains(QStringLiteral("View page source")), qPrintable(entries.join(u'|')));
    QVERIFY2(!entries.contains(QStringLiteral("Save page")), qPrintable(entries.join(u'|')));
    QVERIFY2(entries.contains(QStringLiteral("Reload")), qPrintable(entries.join(u'|')));
    QVERIFY(inspect);
    inspect->trigger();
    menu->close();
    QTRY_COMPARE(visibleToolsWindows().size(), 1);
}

void TestPageTools::closingTheWindowDismissesAnOpenDialog()
{
    showAndActivate();
    QVERIFY(renderText(QStringLiteral("<p>first</p>")));
    // The box's own event loop runs until it closes: act from a timer inside it.
    bool closeSent = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (openScriptDialog() && m_form->isVisible() && !closeSent) {
            // The close button, as a window manager reports it, pressed once.
            closeSent = test::sendWmClose(m_form->winId());
        }
    });
    closer.start(50);
    m_form->Memo1->lines().setText(QStringLiteral("<script>for (;;) alert('again');</script>"));
    QTest::keyClick(m_form->Memo1, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(closeSent, loadTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 10000);
    QVERIFY(!openScriptDialog());
    // The normal close ran: the state file was written.
    QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("state.dat"))));
}

void TestPageTools::closingWithTheToolsOpenEndsTheProgram()
{
    // A copy of the program, so its state file lands in a folder of the test's own.
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("tessaline"));
    QVERIFY(QFile::copy(QStringLiteral(TESSALINE_EXE), exe));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(exe, {});
    QVERIFY(program.waitForStarted());
    const auto window = [&](const QString &name) {
        QString id;
        [[maybe_unused]] const bool found = test::waitUntil(
            [&] {
                QProcess search;
                search.start(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(program.processId()), QStringLiteral("--name"),
                              QLatin1Char('^') + name + QLatin1Char('$')});
                search.waitForFinished(5000);
                id = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
                return !id.isEmpty();
            },
            30000);
        return id;
    };
    const QString main = window(QStringLiteral("Tessaline"));
    QVERIFY2(!main.isEmpty(), "the main window did not appear");
    // F12 reaches the blank page first, which leaves it to the window.
    QTRY_VERIFY_WITH_TIMEOUT(
        (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), main,
                                                       QStringLiteral("key"), QStringLiteral("F12")}),
         !window(QStringLiteral("Developer Tools - Tessaline")).isEmpty()),
        60000);

    // The close button, pressed once.
    QVERIFY(test::sendWmClose(main.toULong()));
    QVERIFY2(program.waitForFinished(15000), program.readAllStandardError().right(2000).constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("tessaline.dat"))));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Closing the window under test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
    TestPageTools test;
    return QTest::qExec(&test, argc, argv);
}
#include "pagetools_test.moc"
