// The find window in the real main window: needles with line breaks and of any length, the
// replacements against a plain string replace (each line break one unit), the options, the
// count, the colours of the match and where the window goes.

#include "editortools.h"
#include "findwindow.h"
#include "form1.h"
#include "memo.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace tess;

namespace {

// The pane's text with each line break as one LF, as the reference works on it.
QString flat(TMemo *memo)
{
    // The pane hands out its text with CR LF, and a copied needle holds LF only. Both sides must
    // use one form before QString::replace can find a break.
    return memo->lines().text().replace(u"\r\n"_qs, u"\n"_qs);
}

// The way back from flat(). It expects LF only: a CR LF passed in would come out as CR CR LF.
QString crlf(QString text)
{
    return text.replace(u"\n"_qs, u"\r\n"_qs);
}

} // namespace

// Each test gets a form of its own from init() and enters its text through open(), which also
// brings up the find window.
class TestFindWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pastedNeedleWithALineBreakIsFound();
    void longNeedlesAreKeptWholeAndReplacedExactly();
    void breaksCopiedFromThePaneReplaceAsOne_data();
    void breaksCopiedFromThePaneReplaceAsOne();
    void matchShownInActiveColoursWithTheCount();
    void shiftEnterFindsThePreviousMatch();
    void wholeWordAndRegularExpression();
    void replaceAllStopsAtTheLimit();
    void manyMatchesReplaceAsOneStep_data();
    void manyMatchesReplaceAsOneStep();
    void windowNeverCoversTheEditor();

private:
    FindWindow *open(const QString &text, bool replacing);

    // Holds the state file. It is a member of the fixture, so the folder outlasts the form of each
    // test.
    QTemporaryDir m_dir;
    // Owned here: made in init(), deleted in cleanup().
    TForm1 *m_form = nullptr;
    // Borrowed from m_form, so it is valid only between init() and cleanup().
    TMemo *m_memo = nullptr;
};

void TestFindWindow::init()
{
    // Done before the form is built, so that no test starts from a state file left by the one
    // before.
    QFile::remove(m_dir.filePath(u"state.dat"_qs));
    m_form = new TForm1(m_dir.filePath(u"state.dat"_qs));
    m_memo = m_form->Memo1;
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
}

void TestFindWindow::cleanup()
{
    delete m_form;
    m_form = nullptr;
    // Retries while events are processed, so a window that is still closing gets its time. One
    // that stays open fails this test instead of disturbing the focus in the next.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Puts text into the pane and opens the window by its shortcut, Ctrl+H with the replace field or
// Ctrl+F without. Returns null when the focus or the activation does not come in time, so callers
// check the result before they use it.
FindWindow *TestFindWindow::open(const QString &text, bool replacing)
{
    m_memo->lines().setText(text);
    // Searches start from the caret, so the first match in the tests is the first one in the text.
    m_memo->select({0, 0}, {0, 0});
    m_form->activateWindow();
    m_memo->setFocus();
    // setFocus() on a window that is not yet active takes effect only once it is, hence the wait
    // before the key is sent.
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == m_memo; }))
        return nullptr;
    QTest::keyClick(m_memo, replacing ? Qt::Key_H : Qt::Key_F, Qt::ControlModifier);
    FindWindow *find = m_form->editorTools().findWindow();
    if (!find || !QTest::qWaitFor([&] { return find->isActiveWindow(); }))
        return nullptr;
    return find;
}

void TestFindWindow::pastedNeedleWithALineBreakIsFound()
{
    FindWindow *find = open(u"zero\r\nabc\r\ndef\r\nabc\r\nxdef"_qs, false);
    QVERIFY(find);
    QApplication::clipboard()->setText(u"abc\ndef"_qs);
    find->findField()->clear();
    QTest::keyClick(find->findField(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(find->findField()->text(), u"abc\ndef"_qs);
    QTest::keyClick(find->findField(), Qt::Key_Return);
    QCOMPARE(m_memo->anchorPlace(), (TextPlace{1, 0}));
    QCOMPARE(m_memo->caretPlace(), (TextPlace{2, 3}));
    QTRY_COMPARE(find->count()->text(), u"1 of 1"_qs);
    // As pasted from elsewhere: CR LF.
    find->findField()->setText(u"def\r\nabc"_qs);
    // The only match runs from (2,0) to (3,3). It starts inside the present selection, which ends
    // at (2,3), and must still be found from there.
    QTest::keyClick(find->findField(), Qt::Key_Return);
    QCOMPARE(m_memo->anchorPlace(), (TextPlace{2, 0}));
    QCOMPARE(m_memo->caretPlace(), (TextPlace{3, 3}));
}

void TestFindWindow::longNeedlesAreKeptWholeAndReplacedExactly()
{
    // Both sizes exceed 32 767, the default maximum length of a QLineEdit. A needle cut to that
    // length would also match the decoy and give three replacements instead of two.
    for (const qsizetype size : {qsizetype(40000), qsizetype(1) << 20}) {
        // Not periodic, so that neither search meets its worst case.
        QString needle(size, Qt::Uninitialized);
        // A fixed seed gives the same needle on every run.
        quint32 x = 12345;
        for (QChar &c : needle) {
            // The product wraps modulo 2^32, which is well defined for an unsigned type. The
            // letter is taken from the upper half because the low bits of such a generator repeat
            // after a short period.
            x = x * 1103515245u + 12345u;
            c = QChar(u'a' + (x >> 16) % 26);
        }
        // A decoy that shares the needle's first 32 767 units, then the needle twice.
        QString decoy = needle;
        // Index 32767 is the first unit past the shared start. The needle holds only a to z, so
        // the # can never match.
        decoy[32767] = u'#';
        const QString text = u"a "_qs + decoy + u" b "_qs + needle + u"\r\nc "_qs + needle + u" d"_qs;
        FindWindow *find = open(text, true);
        QVERIFY(find);
        QApplication::clipboard()->setText(needle);
        find->findField()->clear();
        QTest::keyClick(find->findField(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(find->findField()->text().size(), size);
        QApplication::clipboard()->setText(needle + u"!"_qs);
        find->replaceField()->clear();
        QTest::keyClick(find->replaceField(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(find->replaceField()->text().size(), size + 1);
        find->replaceAll();
        QCOMPARE(find->status()->text(), u"2 replaced"_qs);
        // The replacement contains the needle itself. QString::replace goes on after the text it
        // put in, so the result has one ! per match, and the pane must agree.
        QVERIFY(m_memo->lines().text() == QString(text).replace(needle, needle + u"!"_qs));
        // A single undo has to take back both replacements.
        m_memo->undo();
        QVERIFY(m_memo->lines().text() == text);
        find->close();
    }
}

void TestFindWindow::breaksCopiedFromThePaneReplaceAsOne_data()
{
    // The two numbers are document positions, where a line break counts as one: abc ends at 3, the
    // break at 4, def at 7. In the CR LF string, index 7 would fall before the f.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("copied");
    // abc/def/abc/def: the break before def, and abc with the break and def.
    QTest::newRow("\\ndef") << 3 << 7 << u"\ndef"_qs;
    QTest::newRow("abc\\ndef") << 0 << 7 << u"abc\ndef"_qs;
}

void TestFindWindow::breaksCopiedFromThePaneReplaceAsOne()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, copied);
    const QString original = u"abc\r\ndef\r\nabc\r\ndef"_qs;
    FindWindow *find = open(original, true);
    QVERIFY(find);
    // Copied from the pane as a user copies it.
    m_form->activateWindow();
    // open() left the find window active, so the pane needs the activation and the focus back
    // before Ctrl+C can reach it.
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    m_memo->setFocus();
    editor::Cursor cursor(m_memo->document());
    cursor.setPosition(from);
    cursor.setPosition(to, editor::Cursor::KeepAnchor);
    m_memo->setTextCursor(cursor);
    QTest::keyClick(m_memo, Qt::Key_C, Qt::ControlModifier);
    // The clipboard must hold the break as a lone LF, since that is the form the needle then has
    // in the find field.
    QCOMPARE(QApplication::clipboard()->text(), copied);
    QTest::keyClick(m_memo, Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(find->isActiveWindow());
    find->findField()->clear();
    QTest::keyClick(find->findField(), Qt::Key_V, Qt::ControlModifier);
    find->replaceField()->setText(u"XYZ"_qs);
    // Worked out before replaceAll() changes the pane. For the first row abc/def/abc/def becomes
    // abcXYZ/abcXYZ, for the second XYZ/XYZ, both with two replacements.
    const QString want = crlf(flat(m_memo).replace(copied, u"XYZ"_qs));
    find->replaceAll();
    QCOMPARE(m_memo->lines().text(), want);
    QCOMPARE(find->status()->text(), u"2 replaced"_qs);
    m_memo->undo();
    QCOMPARE(m_memo->lines().text(), original);
}

void TestFindWindow::matchShownInActiveColoursWithTheCount()
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << (i % 50 == 10 ? u"a needle here"_qs : u"hay hay hay"_qs);
    // Read before the window opens, to be compared once it has closed.
    const QColor inactive = m_memo->palette().color(QPalette::Inactive, QPalette::Highlight);
    FindWindow *find = open(lines.join(u"\r\n"_qs), false);
    QVERIFY(find);
    find->findField()->setText(u"needle"_qs);
    QTest::keyClick(find->findField(), Qt::Key_Return);
    QTest::keyClick(find->findField(), Qt::Key_Return);
    QCOMPARE(m_memo->anchorPlace(), (TextPlace{60, 2}));
    QTRY_COMPARE(find->count()->text(), u"2 of 6"_qs);
    QVERIFY(find->isActiveWindow());
    QVERIFY(!m_memo->hasFocus());
    // Scrolled to: the match sits in the middle third of the view.
    const QRect match = m_memo->positionRect(m_memo->textCursor().selectionStart());
    const int h = m_memo->viewport()->height();
    QVERIFY2(match.center().y() >= h / 3 && match.center().y() <= 2 * h / 3, qPrintable(QString::number(match.y())));
    // Its pixels are the active selection colour, though the pane has no focus.
    const QColor active = m_memo->palette().color(QPalette::Active, QPalette::Highlight);
    QVERIFY(active != inactive); // else the pixels would not tell
    // Grabs the view anew on each try, as the repaint may come later. It samples one row of pixels
    // through the middle of the match. The letters cover part of that row, so a third in the
    // selection colour is enough.
    QTRY_VERIFY([&] {
        const QImage shot = m_memo->viewport()->grab().toImage();
        const QRect r = match.adjusted(2, 2, 0, -2);
        const int right = m_memo->positionRect(m_memo->textCursor().selectionEnd()).left() - 2;
        int hits = 0;
        for (int x = r.left(); x < right; ++x)
            hits += shot.pixelColor(x, r.center().y()) == active;
        return hits > (right - r.left()) / 3;
    }());
    // Another match in view is marked: its box is drawn over the pane's background.
    m_memo->select({60, 0}, {60, 0});
    find->findField()->setText(u"hay"_qs);
    QTest::keyClick(find->findField(), Qt::Key_Return);
    QCOMPARE(m_memo->anchorPlace(), (TextPlace{61, 0}));
    // The box of the match after it differs from the same place once the window is closed;
    // the space between the two does not (the selection and the caret aside).
    const auto area = [&](int from, int to) {
        const QRect a = m_memo->positionRect(m_memo->document()->positionOf({61, from}));
        const QRect b = m_memo->positionRect(m_memo->document()->positionOf({61, to}));
        // The rectangle's corner points are inclusive, so it ends one pixel before the place where
        // the next character starts.
        return QRect(a.topLeft(), QPoint(b.left() - 1, a.bottom()));
    };
    const QRect other = area(4, 7);
    const QRect space = area(3, 4).adjusted(2, 0, -2, 0); // not the caret at its left
    QImage marked;
    QTRY_VERIFY((marked = m_memo->viewport()->grab().toImage()).copy(other) != QImage());
    find->close();
    QTRY_VERIFY(m_memo->viewport()->grab().toImage().copy(other) != marked.copy(other));
    // The space looks the same with and without the window, so the difference found above belongs
    // to the box and not to a change of the whole line.
    QCOMPARE(m_memo->viewport()->grab().toImage().copy(space), marked.copy(space));
    // The pane's own colours are back.
    QCOMPARE(m_memo->palette().color(QPalette::Inactive, QPalette::Highlight), inactive);
}

void TestFindWindow::shiftEnterFindsThePreviousMatch()
{
    FindWindow *find = open(u"x one\r\ny one\r\nz one"_qs, false);
    QVERIFY(find);
    find->findField()->setText(u"one"_qs);
    QTest::keyClick(find->findField(), Qt::Key_Return);
    QTest::keyClick(find->findField(), Qt::Key_Return);
    QCOMPARE(m_memo->anchorPlace(), (TextPlace{1, 2}));
    QTest::keyClick(find->findField(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(m_memo->anchorPlace(), (TextPlace{0, 2}));
    QTRY_COMPARE(find->count()->text(), u"1 of 3"_qs);
    QTest::keyClick(find->findField(), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    QCOMPARE(m_memo->anchorPlace(), (TextPlace{2, 2}));
    QCOMPARE(find->status()->text(), u"Wrapped around"_qs);
}

void TestFindWindow::wholeWordAndRegularExpression()
{
    const QString original = u"list = [];\r\nlisten(list, mylist)\r\nlist_of list2 list"_qs;
    FindWindow *find = open(original, true);
    QVERIFY(find);
    QVERIFY(!find->matchCase()->isChecked());
    find->findField()->setText(u"list"_qs);
    find->replaceField()->setText(u"items"_qs);
    find->wholeWord()->setChecked(true);
    find->replaceAll();
    // The three are the first word, the first argument and the last word. The others are parts of
    // listen, mylist, list_of and list2, as underscores and digits count as word characters.
    QCOMPARE(find->status()->text(), u"3 replaced"_qs);
    QCOMPARE(m_memo->lines().text(), u"items = [];\r\nlisten(items, mylist)\r\nlist_of list2 items"_qs);
    m_memo->undo();
    QCOMPARE(m_memo->lines().text(), original);

    find->wholeWord()->setChecked(false);
    find->regularExpression()->setChecked(true);
    // The group is never closed, so the expression is invalid and must be reported in the status.
    find->findField()->setText(u"(list"_qs);
    find->findNext();
    QVERIFY(find->status()->text().startsWith(u"Regular expression: "_qs));
    // Matches listen(list, mylist) only, and the replacement swaps the second and third groups.
    find->findField()->setText(u"(\\w+)\\((\\w+), (\\w+)\\)"_qs);
    find->replaceField()->setText(u"\\1(\\3, \\2)"_qs);
    find->replaceAll();
    QCOMPARE(find->status()->text(), u"1 replaced"_qs);
    QCOMPARE(m_memo->lines().text(), u"list = [];\r\nlisten(mylist, list)\r\nlist_of list2 list"_qs);
    m_memo->undo();
    QCOMPARE(m_memo->lines().text(), original);
    // Replace, one: the found match, groups and all.
    m_memo->select({0, 0}, {0, 0});
    find->findNext();
    QCOMPARE(m_memo->anchorPlace(), (TextPlace{1, 0}));
    find->replaceOne();
    QCOMPARE(m_memo->lines().strings(1), u"listen(mylist, list)"_qs);
}

void TestFindWindow::replaceAllStopsAtTheLimit()
{
    const QString original = u"ab ab ab"_qs;
    FindWindow *find = open(original, true);
    QVERIFY(find);
    // The limit is 12 characters and the text has 8. With abc it grows to 11 and fits.
    m_memo->setInput({CharCase::Normal, 12, true});
    find->findField()->setText(u"ab"_qs);
    find->replaceField()->setText(u"abc"_qs);
    find->replaceAll();
    QCOMPARE(m_memo->lines().text(), u"abc abc abc"_qs);
    m_memo->undo();
    // With abcd each replacement adds 2, so two of them would just reach 12 and the third would
    // make 14. The text must then stay as it was, not be replaced in part.
    find->replaceField()->setText(u"abcd"_qs);
    find->replaceAll();
    QCOMPARE(m_memo->lines().text(), original);
    QVERIFY(find->status()->text().contains(u"12 characters"_qs));
}

// Around the count from which Replace all is one splice: the text, the caret past the last
// match, one undo step and its redo are those of the replacements made one by one.
void TestFindWindow::manyMatchesReplaceAsOneStep_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("with");
    QTest::addColumn<int>("caretLine"); // of the caret first at (lines, 2)
    // The caret starts in the tail line, below all matches. Each replacement adds one line above
    // it: 63 + 63 = 126, and 64 + 64 = 128 in the next row.
    QTest::newRow("63, a break added each") << 63 << u"ab"_qs << false << u"q\nr"_qs << 126;
    QTest::newRow("64, a break added each") << 64 << u"ab"_qs << false << u"q\nr"_qs << 128;
    QTest::newRow("300, across breaks") << 301 << u"x\r\nab"_qs << false << u"-"_qs << 1;
    QTest::newRow("300, by expression") << 300 << u"(a)(b)"_qs << true << u"\\2\\1"_qs << 300;
}

void TestFindWindow::manyMatchesReplaceAsOneStep()
{
    QFETCH(int, lines);
    QFETCH(QString, needle);
    QFETCH(bool, regex);
    QFETCH(QString, with);
    QFETCH(int, caretLine);
    QString original;
    for (int i = 0; i < lines; ++i)
        original += u"ab x\r\n"_qs;
    original += u"tail"_qs;
    FindWindow *find = open(original, true);
    QVERIFY(find);
    // Two characters into tail. No match touches that line's own text, so the column stays 2 and
    // only the line number changes.
    m_memo->select({lines, 2}, {lines, 2});
    find->regularExpression()->setChecked(regex);
    find->findField()->setText(needle);
    find->replaceField()->setText(with);
    QString want = original;
    if (regex)
        want.replace(QRegularExpression(needle), u"\\2\\1"_qs);
    else
        want.replace(needle, QString(with).replace(u"\n"_qs, u"\r\n"_qs));
    find->replaceAll();
    QCOMPARE(m_memo->lines().text(), want);
    QCOMPARE(m_memo->caretPlace(), (TextPlace{caretLine, 2}));
    m_memo->undo();
    QCOMPARE(m_memo->lines().text(), original);
    m_memo->redo();
    QCOMPARE(m_memo->lines().text(), want);
}

void TestFindWindow::windowNeverCoversTheEditor()
{
    FindWindow *find = open(u"text"_qs, true);
    QVERIFY(find);
    const QRect editor(m_memo->mapToGlobal(QPoint(0, 0)), m_memo->size());
    QVERIFY2(!find->frameGeometry().intersects(editor), qPrintable(u"%1,%2 %3x%4"_qs.arg(find->frameGeometry().x())
                                                                       .arg(find->frameGeometry().y())
                                                                       .arg(find->frameGeometry().width())
                                                                       .arg(find->frameGeometry().height())));
    // Where the screen has no room beside or below, it goes over the browser pane.
    const QRect screen(0, 0, 1280, 800);
    const QRect main(100, 50, 1100, 740);
    const QRect pane(100, 80, 500, 700);
    // Beside the main window only 80 pixels are left at the right and 100 at the left, for a width
    // of 450. Below it are 10, for a height of 130. The window must therefore lie inside the main
    // one, clear of the editor.
    const QRect over = placeToolWindow(screen, main, pane, QSize(450, 130));
    QVERIFY(!over.intersects(pane));
    QVERIFY(main.contains(over));
    // The main window ends at x 1000, which leaves 280 pixels, enough for a width of 250.
    QCOMPARE(placeToolWindow(screen, QRect(300, 50, 700, 500), pane, QSize(250, 130)).left(), 1000);
    // A width of 450 fits on neither side, with 280 at the right and 300 at the left. Below, from
    // y 550, there are 250 pixels for a height of 130.
    QCOMPARE(placeToolWindow(screen, QRect(300, 50, 700, 500), pane, QSize(450, 130)).top(), 550);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestFindWindow test;
    // The exit code is the number of failed tests, so zero means that all passed.
    return QTest::qExec(&test, argc, argv);
}
#include "findwindow_test.moc"
