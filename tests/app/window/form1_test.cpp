// The main window in a real window: layout, splitter, keys, focus, starter document.

#include "actions.h"
#include "application.h"
#include "autosave.h"
#include "boxwatcher.h"
#include "centring.h"
#include "editortools.h"
#include "exceptions.h"
#include "findwindow.h"
#include "form1.h"
#include "memo.h"
#include "memobinding.h"
#include "charactercolumns.h"
#include "positionindicator.h"
#include "pagescript.h"
#include "splitter.h"
#include "webbrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace tess;
using namespace tess::test;

namespace {

// Builds the main form, shows it where a test needs a window, and works it as a user does, with
// keys, clicks and drags. Results are read from geometry, focus, action signals, the memo's text
// and the page itself. init gives each test a new form and no state file; cleanup deletes the form
// and waits until no top-level window is left. What passes through the event loop or the web
// engine is polled; what the form does at once is compared directly. The two tests that count page
// loads delete the background writer first.
void dragSplitterOf(TSplitter *s, int dx, bool release)
{
    // Grabs the 3-pixel bar one pixel in. Points are relative to the splitter, which stays where
    // it is until the release, so a move of 100 is let go at x 101; tests that release by hand
    // send that same point.
    const QPoint start(1, s->height() / 2);
    QTest::mousePress(s, Qt::LeftButton, {}, start);
    QTest::mouseMove(s, start + QPoint(dx / 2, 0));
    QTest::mouseMove(s, start + QPoint(dx, 0));
    if (release)
        QTest::mouseRelease(s, Qt::LeftButton, {}, start + QPoint(dx, 0));
}

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void layoutAtDesignSize();
    void resizeKeepsEditorWidthAndButton3Distance();
    void wideStoredEditorWidthKeepsTheBrowserPaneInReach();
    void splitterDrag_data();
    void splitterDrag();
    void splitterShowsBarAndResizesOnlyOnRelease();
    void splitterEscCancels_data();
    void splitterEscCancels();
    void errorDuringASplitterDragEndsIt();
    void collapsedEditorCanBeDraggedOut();
    void initialFocusIsTheBrowserPaneAndTabOrder();
    void f5FromEditorRunsRenderOnce();
    void modifiedFunctionKeysDoNothing_data();
    void modifiedFunctionKeysDoNothing();
    void buttonsRunTheirActions();
    void pageThatConsumesF5KeepsIt();
    void f5InEditorAndInPageRendersTheEditorText();
    void bigRenderEncodesItsSnapshotAndALaterRenderWins();
    void starterDocument();
    void editorLookAfterCreation();
    void editorTakesTypedBreaksAndPastesByItsRules();
    void ctrlGGoesToALine_data();
    void ctrlGGoesToALine();
    void goToLineKeepsThePromptOnInputItCannotTake_data();
    void goToLineKeepsThePromptOnInputItCannotTake();
    void goToLineAndErrorPlacesNeverSplitACharacter();
    void caretPlaceIsShownInTheButtonBar();
    void findAndReplaceInALongLineAndAcrossLines();

private:
    void showAndActivate();
    void dragSplitter(int dx, bool release = true);

    QTemporaryDir m_dir;
    TForm1 *m_form = nullptr;
};

void TestForm1::init()
{
    // A background write in an earlier test must not hand its text to this one.
    QFile::remove(m_dir.filePath(QStringLiteral("state.dat")));
    // The form is built but not shown. Tests that look only at its text or its colours go on
    // without a window.
    m_form = new TForm1(m_dir.filePath(QStringLiteral("state.dat")));
}

void TestForm1::cleanup()
{
    delete m_form;
    m_form = nullptr;
    // No box or other window outlived the main window.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestForm1::showAndActivate()
{
    m_form->show();
    m_form->activateWindow();
    // A QVERIFY that fails in a helper returns from the helper alone: the test counts as failed,
    // but its remaining lines still run.
    QVERIFY(QTest::qWaitForWindowActive(m_form));
}

void TestForm1::dragSplitter(int dx, bool release)
{
    dragSplitterOf(m_form->Splitter1, dx, release);
}

void TestForm1::layoutAtDesignSize()
{
    showAndActivate();
    QCOMPARE(m_form->size(), QSize(737, 411));
    QCOMPARE(m_form->Panel3->geometry(), QRect(0, 0, 737, 29));
    // Left to right the parts fill the window: 393 + 3 + 341 = 737. From the top, 29 for the bar
    // and 382 below it make 411.
    QCOMPARE(m_form->Memo1->geometry(), QRect(0, 29, 393, 382));
    QCOMPARE(m_form->Splitter1->geometry(), QRect(393, 29, 3, 382));
    QCOMPARE(m_form->Panel1->geometry(), QRect(396, 29, 341, 382));
    QCOMPARE(m_form->WebBrowser1->geometry(), QRect(0, 0, 341, 382));
    QCOMPARE(m_form->Button1->geometry(), QRect(8, 3, 75, 25));
    QCOMPARE(m_form->Button2->geometry(), QRect(89, 3, 75, 25));
    // 81 pixels from the right edge, 737 - 656; the resize test holds the button to this distance.
    QCOMPARE(m_form->Button3->geometry(), QRect(656, 3, 75, 25));
    QCOMPARE(m_form->Button1->text(), QStringLiteral("打开(F3)"));
    QCOMPARE(m_form->Button2->text(), QStringLiteral("保存(F4)"));
    QCOMPARE(m_form->Button3->text(), QStringLiteral("呈现(F5)"));
    QCOMPARE(m_form->font().pixelSize(), 11);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Tessaline"));
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QCOMPARE(m_form->frameGeometry().topLeft(), centredPosition(desktop, m_form->frameGeometry().size()));
    // Whole-number halves: on a desktop of 1280 by 1024 the window stands at 640 - 368 = 272 and
    // 512 - 205 = 307.
    QCOMPARE(m_form->pos(), QPoint(desktop.width() / 2 - 737 / 2, desktop.height() / 2 - 411 / 2));
}

void TestForm1::resizeKeepsEditorWidthAndButton3Distance()
{
    showAndActivate();
    m_form->resize(1000, 500);
    QTRY_COMPARE(m_form->width(), 1000);
    // Growth goes to the browser pane: the editor stays 393 wide, and the pane takes 1000 - 396 =
    // 604.
    QCOMPARE(m_form->Memo1->geometry(), QRect(0, 29, 393, 471));
    QCOMPARE(m_form->Panel1->geometry(), QRect(396, 29, 604, 471));
    QCOMPARE(m_form->Button3->x(), 1000 - 81);
    // Too narrow for the editor: it gives way so that the splitter and the browser pane stay
    // in reach, and takes its width back when there is room again.
    m_form->resize(300, 200);
    QTRY_COMPARE(m_form->width(), 300);
    // Four pixels are kept back, three for the splitter and one for the pane: 300 - 4 = 296.
    QCOMPARE(m_form->Memo1->width(), 296);
    QCOMPARE(m_form->Splitter1->geometry(), QRect(296, 29, 3, 171));
    QCOMPARE(m_form->Panel1->geometry(), QRect(299, 29, 1, 171));
    QCOMPARE(m_form->Button3->x(), 300 - 81);
    // The width the user chose is kept apart from the width on screen, so squeezing the editor
    // does not change it.
    QCOMPARE(m_form->editorWidth(), 393);
    m_form->resize(3, 200);
    QTRY_COMPARE(m_form->width(), 3);
    // 3 - 4 is below zero; the editor stops at 0 and the splitter stays at the left edge.
    QCOMPARE(m_form->Memo1->width(), 0);
    QCOMPARE(m_form->Splitter1->x(), 0);
    m_form->resize(800, 200);
    QTRY_COMPARE(m_form->width(), 800);
    QCOMPARE(m_form->Memo1->width(), 393);
    QCOMPARE(m_form->Panel1->geometry(), QRect(396, 29, 404, 171));
}

void TestForm1::wideStoredEditorWidthKeepsTheBrowserPaneInReach()
{
    // A folder of its own: this test closes forms and so writes state, which must not mix with the
    // file of the form that init made.
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state.dat"));
    auto form = std::make_unique<TForm1>(state);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->resize(1300, 500);
    QTRY_COMPARE(form->width(), 1300);
    // The drag asks for 393 + 2000 and stops at 1300 - 4 = 1296.
    dragSplitterOf(form->Splitter1, 2000, true);
    QCOMPARE(form->editorWidth(), 1296);
    // The close writes the state file from which the next form takes its width.
    QVERIFY(form->close());

    // The next run opens at the designed size with the stored width.
    form = std::make_unique<TForm1>(state);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->size(), QSize(737, 411));
    QCOMPARE(form->editorWidth(), 1296);
    QCOMPARE(form->Memo1->geometry(), QRect(0, 29, 733, 382));
    QCOMPARE(form->Splitter1->geometry(), QRect(733, 29, 3, 382));
    QCOMPARE(form->Panel1->geometry(), QRect(736, 29, 1, 382));
    QVERIFY(form->WebBrowser1->isVisible());
    QCOMPARE(form->WebBrowser1->width(), 1);
    // Laid out again and closed without a drag: the stored width stays as the user left it.
    form->resize(900, 411);
    QTRY_COMPARE(form->width(), 900);
    QCOMPARE(form->Memo1->width(), 896);
    QVERIFY(form->close());
    // The new form is built before the old one is destroyed, so the width it reads can only come
    // from the close above, not from the old form's destructor.
    form = std::make_unique<TForm1>(state);
    QCOMPARE(form->editorWidth(), 1296);
    QCOMPARE(form->memoState().record().width, 1296);
}

void TestForm1::splitterDrag_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("width");
    QTest::newRow("right a little") << 50 << 443;
    // The editor may grow to the client width less 4, 737 - 4 = 733, where the row below lands
    // exactly: 393 + 340.
    QTest::newRow("far right stops at client width - 4") << 2000 << 733;
    QTest::newRow("exactly to the maximum") << 340 << 733;
    QTest::newRow("left a little") << -100 << 293;
    QTest::newRow("far left snaps to 0") << -2000 << 0;
    // The edge of the snap: 393 - 391 = 2 is kept, 393 - 392 = 1 falls to 0.
    QTest::newRow("to width 2 stays") << -391 << 2;
    QTest::newRow("to width 1 snaps to 0") << -392 << 0;
}

void TestForm1::splitterDrag()
{
    QFETCH(int, dx);
    QFETCH(int, width);
    showAndActivate();
    dragSplitter(dx);
    QCOMPARE(m_form->Memo1->width(), width);
    QCOMPARE(m_form->Splitter1->x(), width);
    // The pane starts behind the 3-pixel splitter and takes the rest: for an editor of 443, x is
    // 446 and the width 291.
    QCOMPARE(m_form->Panel1->geometry(), QRect(width + 3, 29, 737 - width - 3, 382));
}

void TestForm1::splitterShowsBarAndResizesOnlyOnRelease()
{
    showAndActivate();
    // Without the release the button stays down, and the bar shows where the splitter would go.
    dragSplitter(100, false);
    auto *bar = m_form->findChild<QWidget *>(QStringLiteral("SplitterBar"));
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->geometry(), QRect(493, 29, 3, 382));
    QCOMPARE(m_form->Memo1->width(), 393);
    QTest::mouseRelease(m_form->Splitter1, Qt::LeftButton, {}, QPoint(101, 10));
    QCOMPARE(m_form->Memo1->width(), 493);
    QVERIFY(!m_form->findChild<QWidget *>(QStringLiteral("SplitterBar")));
}

void TestForm1::splitterEscCancels_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("escTo");
    QTest::addColumn<bool>("cancels");
    QTest::newRow("editor") << QStringLiteral("Memo1") << QStringLiteral("Memo1") << true;
    QTest::newRow("button") << QStringLiteral("Button2") << QStringLiteral("Button2") << true;
    // Only the focused control is watched, not every key of the application.
    QTest::newRow("another control") << QStringLiteral("Memo1") << QStringLiteral("Button1") << false;
}

void TestForm1::splitterEscCancels()
{
    QFETCH(QString, focus);
    QFETCH(QString, escTo);
    QFETCH(bool, cancels);
    showAndActivate();
    m_form->findChild<QWidget *>(focus)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
    dragSplitter(120, false);
    QVERIFY(m_form->Splitter1->isDragging());
    // The key goes straight to the named control, whatever has the focus. In the third row Button1
    // gets it while Memo1 has the focus, so the drag goes on.
    QTest::keyClick(m_form->findChild<QWidget *>(escTo), Qt::Key_Escape);
    QCOMPARE(m_form->Splitter1->isDragging(), !cancels);
    // After a cancel the button is still down, so its release comes all the same and must not
    // resize: 393 stays. Otherwise it ends the drag at 393 + 120 = 513.
    QTest::mouseRelease(m_form->Splitter1, Qt::LeftButton, {}, QPoint(121, 10));
    QCOMPARE(m_form->Memo1->width(), cancels ? 393 : 513);
    QVERIFY(!m_form->findChild<QWidget *>(QStringLiteral("SplitterBar")));
}

void TestForm1::errorDuringASplitterDragEndsIt()
{
    showAndActivate();
    dragSplitter(120, false);
    QVERIFY(m_form->Splitter1->isDragging());
    SeenBox seen;
    // Armed before the error is thrown: seen is checked as soon as guard returns, so the watcher
    // must be waiting when the box comes up.
    closeNextBox(seen);
    Application::guard(m_form, [] { throw EReadError(QStringLiteral("failed")); });
    QVERIFY(seen.shown);
    QVERIFY(!m_form->Splitter1->isDragging());
    QVERIFY(!m_form->findChild<QWidget *>(QStringLiteral("SplitterBar")));
    QTest::mouseRelease(m_form->Splitter1, Qt::LeftButton, {}, QPoint(121, 10));
    QCOMPARE(m_form->Memo1->width(), 393);
}

void TestForm1::collapsedEditorCanBeDraggedOut()
{
    showAndActivate();
    dragSplitter(-2000);
    QCOMPARE(m_form->Memo1->width(), 0);
    // The splitter stays inside the window at x 0, so the next drag has something to take hold of;
    // 0 + 200 gives 200.
    QCOMPARE(m_form->Splitter1->x(), 0);
    dragSplitter(200);
    QCOMPARE(m_form->Memo1->width(), 200);
}

void TestForm1::initialFocusIsTheBrowserPaneAndTabOrder()
{
    showAndActivate();
    auto *view = m_form->WebBrowser1->findChild<QWebEngineView *>();
    QVERIFY(view);
    // The web view hands the focus to an inner widget of its own, so the test asks for any focused
    // widget inside the pane.
    QTRY_VERIFY(QApplication::focusWidget() && m_form->WebBrowser1->isAncestorOf(QApplication::focusWidget()));
    // A key typed at once does not reach the editor.
    const QString before = m_form->Memo1->lines().text();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xyz"));
    // Keys a page does not use come back to the form later, through the event loop; the wait lets
    // them arrive before the text is compared.
    QTest::qWait(200);
    QCOMPARE(m_form->Memo1->lines().text(), before);

    const QList<QWidget *> expected = {m_form->Button1, m_form->Button2, m_form->Button3, m_form->Memo1};
    for (QWidget *w : expected) {
        // Each Tab is sent to the widget that has the focus, and the next one waits until the
        // focus has moved; sent too early it would go to the old widget again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), w);
    }
    // The editor does not take Tab: it moves on and wraps to the browser pane.
    QTest::keyClick(m_form->Memo1, Qt::Key_Tab);
    QTRY_VERIFY(m_form->WebBrowser1->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(!m_form->Memo1->lines().text().contains(u'\t'));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier); // as a keyboard sends Shift+Tab
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Memo1);
}

void TestForm1::f5FromEditorRunsRenderOnce()
{
    showAndActivate();
    QSignalSpy render(m_form->Action3, &QAction::triggered);
    m_form->Memo1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Memo1);
    QTest::keyClick(m_form->Memo1, Qt::Key_F5);
    // Exactly one: a key answered by both the form and the focused control would count twice.
    QCOMPARE(render.count(), 1);
    m_form->Button1->setFocus();
    QTest::keyClick(m_form->Button1, Qt::Key_F5);
    QCOMPARE(render.count(), 2);
}

void TestForm1::modifiedFunctionKeysDoNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    for (int key : {int(Qt::Key_F3), int(Qt::Key_F4), int(Qt::Key_F5)}) {
        const QByteArray k = "F" + QByteArray::number(key - Qt::Key_F1 + 1);
        QTest::newRow(k + "+Shift") << key << int(Qt::ShiftModifier);
        QTest::newRow(k + "+Ctrl") << key << int(Qt::ControlModifier);
        QTest::newRow(k + "+Alt") << key << int(Qt::AltModifier);
        // AltGr reaches Qt on X11 as the group switch, a modifier apart from Alt.
        QTest::newRow(k + "+AltGr") << key << int(Qt::GroupSwitchModifier);
    }
}

void TestForm1::modifiedFunctionKeysDoNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    showAndActivate();
    // Keep the real handlers (dialogs) out of the way: only count the actions.
    QSignalSpy spies[] = {QSignalSpy(m_form->Action1, &QAction::triggered),
                          QSignalSpy(m_form->Action2, &QAction::triggered),
                          QSignalSpy(m_form->Action3, &QAction::triggered)};
    // An emptied handler leaves the triggered signal alone, so the spies still count.
    for (TAction *a : {m_form->Action1, m_form->Action2})
        a->setOnExecute({});
    m_form->Memo1->setFocus();
    QTest::keyClick(m_form->Memo1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // All three are checked, so a modified key may not run a neighbour's action either.
    for (auto &spy : spies)
        QCOMPARE(spy.count(), 0);
}

void TestForm1::buttonsRunTheirActions()
{
    showAndActivate();
    for (TAction *a : {m_form->Action1, m_form->Action2, m_form->Action3})
        a->setOnExecute({});
    const std::pair<TButton *, TAction *> pairs[] = {
        {m_form->Button1, m_form->Action1}, {m_form->Button2, m_form->Action2}, {m_form->Button3, m_form->Action3}};
    for (auto [button, action] : pairs) {
        QSignalSpy spy(action, &QAction::triggered);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
    }
}

void TestForm1::pageThatConsumesF5KeepsIt()
{
    showAndActivate();
    auto *view = m_form->WebBrowser1->findChild<QWebEngineView *>();
    for (TAction *a : {m_form->Action1, m_form->Action3})
        a->setOnExecute({});
    QSignalSpy open(m_form->Action1, &QAction::triggered);
    QSignalSpy render(m_form->Action3, &QAction::triggered);
    // The page counts F5 in seen and calls preventDefault, which claims the key; other keys count
    // in typed and go unclaimed.
    m_form->WebBrowser1->loadDocument(
        "<html><body><script>window.seen = 0; window.typed = 0; document.addEventListener('keydown', function (e) {"
        " if (e.key === 'F5') { window.seen++; e.preventDefault(); } else { window.typed++; } "
        "});</script></body></html>",
        "utf-8");
    // Before the script has run the variable is undefined and does not equal 0, so this waits for
    // the script and not just for the load.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(view->page(), QStringLiteral("window.seen")) == QVariant(0), 15000);
    view->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() == view->focusProxy());
    QWidget *target = QApplication::focusWidget();
    // A page just shown takes input a moment after it has loaded (keys before that come
    // back unused, as if the page ignored them): wait until it does, as a user would.
    QTRY_VERIFY_WITH_TIMEOUT(
        (QTest::keyClick(target, Qt::Key_A), evaluate(view->page(), QStringLiteral("window.typed")).toInt() > 0),
        10000);

    QTest::keyClick(target, Qt::Key_F5);
    // Keys come back in order: once F3 (not used by the page) has run its action, F5 had its chance.
    QTest::keyClick(target, Qt::Key_F3);
    // F3 makes the wait end at a known point. To check at once that F5 ran nothing would pass too
    // early, before the page had answered.
    QTRY_COMPARE_WITH_TIMEOUT(open.count(), 1, 5000);
    QCOMPARE(render.count(), 0);
    QCOMPARE(evaluate(view->page(), QStringLiteral("window.seen")).toInt(), 1);
}

void TestForm1::f5InEditorAndInPageRendersTheEditorText()
{
    showAndActivate();
    // The background write answers the edits below, not the renders: keep it out of the check.
    delete m_form->autoSave();
    auto *view = m_form->WebBrowser1->findChild<QWebEngineView *>();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    // The script's own output proves the page ran, not just that the markup arrived.
    const QString page = QStringLiteral(
        "<p id=\"in\">%1 Grüße 中文</p><p id=\"out\"></p>\r\n<script>"
        "document.getElementById('out').textContent = 'len ' + document.getElementById('in').textContent.length;"
        "</script>\r\n");
    // A timeout or a failed load gives an empty string, which matches no expected text and fails
    // the comparison at the call.
    auto rendered = [&](int loads) {
        if (!test::waitUntil([&] { return loaded.size() >= loads; }, 15000) || !loaded.last().at(0).toBool())
            return QString();
        return evaluate(view->page(), QStringLiteral("document.getElementById('in').textContent + '|' +"
                                                     "document.getElementById('out').textContent"))
            .toString();
    };

    m_form->Memo1->lines().setText(page.arg(QStringLiteral("one")));
    m_form->Memo1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_form->Memo1);
    const int before = int(loaded.size());
    QTest::keyClick(m_form->Memo1, Qt::Key_F5);
    // The script's length counts "one", a space, "Grüße", a space and two Chinese characters: 3 +
    // 1 + 5 + 1 + 2 = 12. A wrong encoding would change the text or the length. With "second"
    // below it is 15.
    QCOMPARE(rendered(before + 1), QStringLiteral("one Grüße 中文|len 12"));

    m_form->Memo1->lines().setText(page.arg(QStringLiteral("second")));
    const int undoSteps = m_form->Memo1->document()->availableUndoSteps();
    view->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()));
    // The page does not use F5, so the key comes back from it to the form, which renders.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(rendered(before + 2), QStringLiteral("second Grüße 中文|len 15"));

    // Rendering shows the text; it does not touch it or the state file.
    QCOMPARE(m_form->Memo1->lines().text(), page.arg(QStringLiteral("second")));
    QCOMPARE(m_form->Memo1->document()->availableUndoSteps(), undoSteps);
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("state.dat"))));
}

// A text big enough to be encoded off the GUI thread: the page shows the text as it was at F5,
// whatever the pane holds by the time the bytes are ready, and a later F5 wins even when the
// earlier one's bytes come after it.
void TestForm1::bigRenderEncodesItsSnapshotAndALaterRenderWins()
{
    showAndActivate();
    delete m_form->autoSave();
    auto *view = m_form->WebBrowser1->findChild<QWebEngineView *>();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    // 2 << 20 is 2,097,152 letters in an HTML comment: they make the text big but add nothing to
    // what the page shows.
    const QString filler = QStringLiteral("<!--") + QString(2 << 20, u'x') + QStringLiteral("-->\r\n");
    auto shown = [&](int loads) {
        if (!test::waitUntil([&] { return loaded.size() >= loads; }, 30000) || !loaded.last().at(0).toBool())
            return QString();
        return evaluate(view->page(), QStringLiteral("document.getElementById('in').textContent")).toString();
    };
    auto encodersDone = [&] {
        // The encoder threads are direct children of the form. wait() blocks the GUI thread, so
        // what they hand over is taken in only when the event loop runs again.
        for (QThread *t : m_form->findChildren<QThread *>(Qt::FindDirectChildrenOnly))
            t->wait();
    };

    const int before = int(loaded.size());
    m_form->Memo1->lines().setText(filler + QStringLiteral("<p id=\"in\">big \u4e2d\u6587</p>"));
    // Called directly, and the event loop does not run before the next line, so the pane already
    // holds another text when the bytes come back.
    m_form->Action3Execute();
    m_form->Memo1->lines().setText(filler + QStringLiteral("<p id=\"in\">changed after F5</p>"));
    QCOMPARE(shown(before + 1), QStringLiteral("big \u4e2d\u6587"));

    m_form->Memo1->lines().setText(filler + QStringLiteral("<p id=\"in\">first</p>"));
    m_form->Action3Execute();
    m_form->Memo1->lines().setText(QStringLiteral("<p id=\"in\">later</p>"));
    // This text is short and needs no thread, so it can be shown while the big one is still being
    // encoded.
    m_form->Action3Execute();
    QCOMPARE(shown(before + 2), QStringLiteral("later"));
    // The big text's bytes must be ready before the next wait, or three seconds without a load
    // would prove nothing.
    encodersDone();
    // The earlier render's bytes arrive now and are dropped: no load follows.
    QVERIFY(!test::waitUntil([&] { return loaded.size() > before + 2; }, 3000));
    QCOMPARE(evaluate(view->page(), QStringLiteral("document.getElementById('in').textContent")).toString(),
             QStringLiteral("later"));
}

void TestForm1::starterDocument()
{
    const QString host = QStringLiteral("code.jquery.com");
    const QString expected =
        QStringLiteral("<!doctype html>\r\n<html>\r\n<head>\r\n<title></title>\r\n"
                       "<script type=\"text/javascript\" src=\"http://%1/jquery-1.4.2.min.js\"></script>\r\n"
                       "</head>\r\n<body style=\"font-size:14.8px\">\r\nEdit -> F5<hr/>\r\n</body>\r\n</html>\r\n\r\n"
                       "<script type=\"text/javascript\">\r\n    alert($(document).text());\r\n</script>\r\n")
            .arg(host);
    QCOMPARE(m_form->Memo1->lines().text(), expected);
    // The break at the very end adds no line here: there are 14 breaks and 14 lines, one of them
    // empty.
    QCOMPARE(m_form->Memo1->lines().count(), 14);
}

void TestForm1::editorLookAfterCreation()
{
    TMemo *memo = m_form->Memo1;
    QCOMPARE(memo->palette().color(QPalette::Base), QColor(0x42, 0x41, 0x42));
    QCOMPARE(memo->palette().color(QPalette::Text), QColor(0xC6, 0xC7, 0xC6));
    QCOMPARE(memo->font().family(), QStringLiteral("Fixedsys"));
    QCOMPARE(memo->font().pixelSize(), 13); // 10 points at 96 pixels per inch
    // family() gives the name asked for, even where no such font is installed; QFontInfo tells
    // about the font in use, which must be fixed-pitch in either case.
    QVERIFY(QFontInfo(memo->font()).fixedPitch());
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(memo->tabChangesFocus());
}

void TestForm1::editorTakesTypedBreaksAndPastesByItsRules()
{
    showAndActivate();
    TMemo *memo = m_form->Memo1;
    // Of 14 units, typing takes 3 + 2 + 1 = 6, the break counting two. The paste adds 4 for the
    // closing tag and 2 for its break, which makes 12, so only the first two units of the next tag
    // fit.
    m_form->memoState().record().maxLength = 14;
    m_form->memoState().apply(false);
    memo->lines().clear();
    memo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), memo);
    QTest::keyClicks(memo, QStringLiteral("<p>"));
    // Qt's text editors by themselves put a line separator inside the paragraph for Shift+Enter;
    // here it must make a true new line, which the count of 2 shows.
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(memo, QStringLiteral("x"));
    QCOMPARE(memo->lines().count(), 2);
    QCOMPARE(memo->lines().text(), QStringLiteral("<p>\r\nx"));
    QGuiApplication::clipboard()->setText(QStringLiteral("</p>\n<hr>\n"));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memo->lines().text(), QStringLiteral("<p>\r\nx</p>\r\n<h"));
}

// The caret's row is on screen.
static bool caretInView(TMemo *memo)
{
    // cursorRect is in viewport coordinates, so it is held against the viewport's own rectangle.
    return memo->viewport()->rect().contains(memo->cursorRect());
}

void TestForm1::ctrlGGoesToALine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::newRow("line") << QStringLiteral("100") << 99 << 0;
    QTest::newRow("line and column") << QStringLiteral(" 120:7 ") << 119 << 6;
    // A comma works as a colon does. The line has 7 letters and digits, so column 99 stops at 7,
    // its end.
    QTest::newRow("column past the line's end") << QStringLiteral("50,99") << 49 << 7;
    QTest::newRow("the last line") << QStringLiteral("300") << 299 << 0;
    QTest::newRow("past the last line") << QStringLiteral("5000") << 299 << 0;
    // Past any int: still the last line, or the line's end.
    QTest::newRow("past 2^31") << QStringLiteral("2147483648") << 299 << 0;
    QTest::newRow("past 2^63") << QStringLiteral("99999999999999999999999") << 299 << 0;
    QTest::newRow("eleven digits") << QStringLiteral("99999999999") << 299 << 0;
    QTest::newRow("column past 2^31") << QStringLiteral("1:2147483648") << 0 << 7;
}

void TestForm1::ctrlGGoesToALine()
{
    QFETCH(QString, typed);
    QFETCH(int, line);
    QFETCH(int, column);
    showAndActivate();
    TMemo *memo = m_form->Memo1;
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("line%1").arg(i, 3, 10, QLatin1Char('0'));
    memo->lines().setText(lines.join(QStringLiteral("\r\n")));
    // The caret starts away from each expected place, so a prompt that did nothing would fail.
    memo->select({0, 2}, {0, 2});
    memo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_G, Qt::ControlModifier);
    QInputDialog *prompt = m_form->editorTools().linePrompt();
    QVERIFY(prompt);
    QTRY_VERIFY(prompt->isVisible());
    QVERIFY(prompt->labelText().contains(QStringLiteral("a line from 1 to 300, and a column after a colon")));
    prompt->setTextValue(typed);
    prompt->accept();
    QCOMPARE(memo->caretPlace(), (TextPlace{line, column}));
    QCOMPARE(memo->anchorPlace(), memo->caretPlace());
    QTRY_COMPARE(QApplication::focusWidget(), memo);
    QVERIFY(caretInView(memo));
    // The line stands in the middle of the view where the text reaches that far.
    if (line > 50 && line < 250) {
        // Within one row's height of the middle is enough. Lines near either end are left out,
        // since the text may stop before the view can be centred on them.
        const int middle = memo->viewport()->height() / 2;
        QVERIFY2(std::abs(memo->cursorRect().center().y() - middle) <= memo->cursorRect().height(),
                 qPrintable(QString::number(memo->cursorRect().center().y())));
    }
}

void TestForm1::goToLineKeepsThePromptOnInputItCannotTake_data()
{
    QTest::addColumn<QString>("typed");
    // 0 and 12:0 fail because places count from 1; the others are blank or have a sign, a foreign
    // character, a missing part or a part too many.
    for (const char *bad : {"-1", "abc", "", "  ", "12:abc", ":5", "+5", "12.5", "2^63", "0", "12:0", "12:", "1:2:3"})
        QTest::newRow(*bad ? bad : "empty") << QString::fromLatin1(bad);
}

void TestForm1::goToLineKeepsThePromptOnInputItCannotTake()
{
    QFETCH(QString, typed);
    showAndActivate();
    TMemo *memo = m_form->Memo1;
    // 200 lines and a break after the last: the caret can stand on line 201.
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("line%1").arg(i);
    memo->lines().setText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    memo->select({3, 2}, {3, 2});
    memo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_G, Qt::ControlModifier);
    QInputDialog *prompt = m_form->editorTools().linePrompt();
    QVERIFY(prompt);
    QTRY_VERIFY(prompt->isVisible());
    const QString takes = QStringLiteral("a line from 1 to 201, and a column after a colon");
    QVERIFY2(prompt->labelText().contains(takes), qPrintable(prompt->labelText()));
    prompt->setTextValue(typed);
    // accept() is what the OK button calls. On bad input it must leave the same prompt up, with
    // the range and a note in its label, and the caret where it was.
    prompt->accept();
    QVERIFY(prompt->isVisible());
    QVERIFY(m_form->editorTools().linePrompt() == prompt);
    QVERIFY2(prompt->labelText().contains(takes), qPrintable(prompt->labelText()));
    QVERIFY2(prompt->labelText().contains(QStringLiteral("not a place")), qPrintable(prompt->labelText()));
    QCOMPARE(memo->caretPlace(), (TextPlace{3, 2}));
    // Corrected, it goes; the line after the last break is a line.
    prompt->setTextValue(QStringLiteral("201"));
    prompt->accept();
    QTRY_VERIFY(!m_form->editorTools().linePrompt());
    QCOMPARE(memo->caretPlace(), (TextPlace{200, 0}));
}

void TestForm1::goToLineAndErrorPlacesNeverSplitACharacter()
{
    showAndActivate();
    TMemo *memo = m_form->Memo1;
    // An emoji is two UTF-16 units; e + U+0301 is two code points and one character.
    memo->lines().setText(QStringLiteral("\U0001F600x\r\ne\u0301y\r\nabc"));
    memo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), memo);
    struct Case
    {
        const char *typed;
        TextPlace place;
    };
    // Columns in characters: "1:2" is before the x, "2:2" before the y.
    for (const Case &c : {Case{"1:2", {0, 2}}, Case{"2:2", {1, 2}}, Case{"2:3", {1, 3}}, Case{"1:9", {0, 3}}}) {
        QTest::keyClick(memo, Qt::Key_G, Qt::ControlModifier);
        QInputDialog *prompt = m_form->editorTools().linePrompt();
        QVERIFY2(prompt, c.typed);
        QTRY_VERIFY2(prompt->isVisible(), c.typed);
        prompt->setTextValue(QString::fromLatin1(c.typed));
        prompt->accept();
        QTRY_VERIFY(!m_form->editorTools().linePrompt());
        QCOMPARE(memo->caretPlace(), c.place);
        QTRY_COMPARE(QApplication::focusWidget(), memo);
    }
    // The error list's columns are the engine's UTF-16 units from 1: a place inside a
    // character goes on to its end.
    m_form->editorTools().goTo(1, 2);
    // Column 2 is unit 1 counted from 0, between the emoji's halves, so the caret goes on to 2.
    QCOMPARE(memo->caretPlace(), (TextPlace{0, 2}));
    QTest::keyClicks(memo, QStringLiteral("z"));
    m_form->editorTools().goTo(2, 2);
    QCOMPARE(memo->caretPlace(), (TextPlace{1, 2}));
    QTest::keyClicks(memo, QStringLiteral("z"));
    m_form->editorTools().goTo(3, 2);
    QCOMPARE(memo->caretPlace(), (TextPlace{2, 1}));
    // Each z went in behind a whole character; typed inside one, it would have broken the emoji or
    // taken the accent.
    QCOMPARE(memo->lines().text(), QStringLiteral("\U0001F600zx\r\ne\u0301zy\r\nabc"));
}

void TestForm1::caretPlaceIsShownInTheButtonBar()
{
    showAndActivate();
    TMemo *memo = m_form->Memo1;
    PositionIndicator &shown = m_form->positionIndicator();
    QVERIFY(shown.isVisible());
    // At the bar's right end, clear of the Render button.
    QVERIFY(shown.geometry().right() < m_form->Button3->geometry().left());
    QVERIFY(shown.geometry().left() > m_form->Button2->geometry().right());
    QVERIFY(shown.width() >= shown.sizeHint().width());
    // Columns count characters: the emoji and e + U+0301 are one each.
    memo->lines().setText(QStringLiteral("ab\U0001F600e\u0301x\r\nsecond line\r\nthird"));
    memo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), memo);
    QCOMPARE(shown.text(), QStringLiteral("Ln 1, Col 1"));
    QTest::keyClick(memo, Qt::Key_End);
    // a, b, the emoji, the accented e and x are 5 characters, so behind the last is column 6.
    QCOMPARE(shown.text(), QStringLiteral("Ln 1, Col 6"));
    QTest::keyClick(memo, Qt::Key_Left);
    QTest::keyClick(memo, Qt::Key_Left);
    QCOMPARE(shown.text(), QStringLiteral("Ln 1, Col 4"));
    QTest::keyClicks(memo, QStringLiteral("yz"));
    QCOMPARE(shown.text(), QStringLiteral("Ln 1, Col 6"));
    QTest::keyClick(memo, Qt::Key_Down);
    // Down keeps the caret's place in pixels, so the column depends on the font; only the line is
    // checked.
    QCOMPARE(shown.text().left(5), QStringLiteral("Ln 2,"));
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(shown.text(), QStringLiteral("Ln 3, Col 1"));
    // A click in the text.
    const QRect third = memo->positionRect(memo->document()->findBlockByNumber(3).position() + 2);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(third.left(), third.center().y()));
    QCOMPARE(shown.text(), QStringLiteral("Ln 4, Col 3"));
    // A click on it asks for a line; going there shows the new place.
    QTest::mouseClick(&shown, Qt::LeftButton);
    QInputDialog *prompt = m_form->editorTools().linePrompt();
    QVERIFY(prompt);
    QTRY_VERIFY(prompt->isVisible());
    prompt->setTextValue(QStringLiteral("1:3"));
    prompt->accept();
    QCOMPARE(shown.text(), QStringLiteral("Ln 1, Col 3"));
    // The indicator takes no focus, so neither a click nor Tab stops on it; the tab order test
    // counts on that.
    QCOMPARE(shown.focusPolicy(), Qt::NoFocus);
    // Past a slice of a long line the key does not wait for the count: the column follows
    // once counted, exact, and after a join undone and done again as well.
    const int slice = editor::CharacterColumns::slice;
    memo->lines().setText(QStringLiteral("x\r\n\U0001F600") + QString(3 * slice, u'a') + QStringLiteral("\r\nb"));
    QTest::keyClick(memo, Qt::Key_Down);
    QTest::keyClick(memo, Qt::Key_End);
    // The key returned before the line was counted, so an ellipsis stands where the number will
    // be.
    QCOMPARE(shown.text(), QStringLiteral("Ln 2, Col \u2026"));
    // The emoji and 3 * slice letters are 3 * slice + 1 characters, so the end is one more.
    QTRY_COMPARE(shown.text(), QStringLiteral("Ln 2, Col %1").arg(3 * slice + 2));
    QTest::keyClick(memo, Qt::Key_Down);
    QTest::keyClick(memo, Qt::Key_Home);
    // Backspace before "b" joins it to the long line. The caret now stands at the join, behind the
    // same characters as before.
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTRY_COMPARE(shown.text(), QStringLiteral("Ln 2, Col %1").arg(3 * slice + 2));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    // Undo parts the lines again; Up and End go back to the long line's end, where the column must
    // not still include the "b".
    QTest::keyClick(memo, Qt::Key_Up);
    QTest::keyClick(memo, Qt::Key_End);
    QTRY_COMPARE(shown.text(), QStringLiteral("Ln 2, Col %1").arg(3 * slice + 2));
    QTest::keyClick(memo, Qt::Key_Down);
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_End);
    QTRY_COMPARE(shown.text(), QStringLiteral("Ln 2, Col %1").arg(3 * slice + 3));
}

void TestForm1::findAndReplaceInALongLineAndAcrossLines()
{
    showAndActivate();
    TMemo *memo = m_form->Memo1;
    // A 1 MiB line with matches at its start, middle and end, then short lines with more.
    const qsizetype longSize = 1 << 20;
    // Replacing six letters with six keeps the length, so the matches start at 10, 524,288 and
    // 1,048,570.
    QString longLine(longSize, u'x');
    longLine.replace(10, 6, QStringLiteral("Needle"));
    longLine.replace(longSize / 2, 6, QStringLiteral("needle"));
    longLine.replace(longSize - 6, 6, QStringLiteral("NEEDLE"));
    QStringList lines{QStringLiteral("first"), longLine};
    for (int i = 0; i < 60; ++i)
        lines << (i % 20 == 5 ? QStringLiteral("a needle here") : QStringLiteral("hay"));
    const QString original = lines.join(QStringLiteral("\r\n"));
    memo->lines().setText(original);
    const QRect editorPlace = memo->geometry();
    memo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), memo);

    QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier);
    FindWindow *find = m_form->editorTools().findWindow();
    QVERIFY(find);
    QTRY_VERIFY(find->isActiveWindow());
    QVERIFY(find->isWindow());
    QVERIFY(!find->replaceField()->isVisible());
    QCOMPARE(memo->geometry(), editorPlace);
    find->findField()->setText(QStringLiteral("needle"));
    const auto selection = [&] { return std::make_pair(memo->anchorPlace(), memo->caretPlace()); };
    const auto match = [](int line, qsizetype column) {
        return std::make_pair(TextPlace{line, column}, TextPlace{line, column + 6});
    };
    // Enter in the field is Next: through the long line, across the lines, and around.
    const std::pair<TextPlace, TextPlace> order[] = {match(1, 10), match(1, longSize / 2), match(1, longSize - 6),
                                                     match(7, 2),  match(27, 2),           match(47, 2),
                                                     match(1, 10)};
    for (const auto &want : order) {
        // Six matches and seven presses: the last one has to go around to the first.
        QTest::keyClick(find->findField(), Qt::Key_Return);
        QCOMPARE(selection(), want);
        QVERIFY(caretInView(memo));
    }
    QCOMPARE(find->status()->text(), QStringLiteral("Wrapped around"));
    find->findPrevious();
    QCOMPARE(selection(), match(47, 2));
    // Match case: only the lower-case ones; without wrapping, the end stops it.
    find->matchCase()->setChecked(true);
    find->wrapAround()->setChecked(false);
    memo->select({1, 0}, {1, 0});
    find->findNext();
    // With case matched, the one at column 10 has a capital and is passed over.
    QCOMPARE(selection(), match(1, longSize / 2));
    memo->select({50, 0}, {50, 0});
    find->findNext();
    QCOMPARE(find->status()->text(), QStringLiteral("Not found"));
    QCOMPARE(memo->caretPlace(), (TextPlace{50, 0}));

    // Ctrl+H: one match, then the rest as one undo step.
    find->matchCase()->setChecked(false);
    find->wrapAround()->setChecked(true);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    memo->setFocus();
    memo->select({1, 10}, {1, 16});
    QTest::keyClick(memo, Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(find->replaceField()->isVisible());
    QCOMPARE(find->findField()->text(), QStringLiteral("Needle"));
    find->replaceField()->setText(QStringLiteral("pin"));
    find->replaceOne();
    QString afterOne = original;
    // The match's place in the whole text: "first" is 5 units, its break 2, and the match is at
    // 10, so 17.
    afterOne.replace(memo->lines().strings(0).size() + 2 + 10, 6, QStringLiteral("pin"));
    QCOMPARE(memo->lines().text(), afterOne);
    // "pin" is three units shorter, so the match in the middle moved back by 3.
    QCOMPARE(selection(), match(1, longSize / 2 - 3)); // the next one is selected
    find->replaceAll();
    QCOMPARE(find->status()->text(), QStringLiteral("5 replaced"));
    QCOMPARE(memo->lines().text(),
             QString(afterOne).replace(QStringLiteral("needle"), QStringLiteral("pin"), Qt::CaseInsensitive));
    // One undo takes back all five; a second takes back the single one.
    memo->undo();
    QCOMPARE(memo->lines().text(), afterOne);
    memo->undo();
    QCOMPARE(memo->lines().text(), original);
    find->close();
    QCOMPARE(memo->geometry(), editorPlace);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Made after the application and destroyed before it, as widgets need a QApplication around
    // them.
    TestForm1 test;
    return QTest::qExec(&test, argc, argv);
}
#include "form1_test.moc"
