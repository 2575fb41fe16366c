// The editor pane's lines object over the real widget.

#include "codepage.h"
#include "editortext.h"
#include "exceptions.h"
#include "linecases.h"
#include "memo.h"
#include "memoupdate.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace tess;

// Each test drives a real TMemo through lines(), by key events, or through its cursor and
// document, then reads the text back with CRLF breaks. The line, count, insert and normalisation
// tables come from testcases. Tests that need key input, scroll ranges or painting show the widget
// and wait for its window first.
class MemoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void countFollowsTheLineTable_data();
    void countFollowsTheLineTable();
    void setTextNormalisesAndKeepsEveryOtherCharacter_data();
    void setTextNormalisesAndKeepsEveryOtherCharacter();
    void readLineReturnsTheWholeLine_data();
    void readLineReturnsTheWholeLine();
    void insertFollowsTheEdgeRules_data();
    void insertFollowsTheEdgeRules();
    void insertWithBreaksAddsSeveralLines();
    void addBuildsLinesEachFollowedByABreak();
    void addingAnEmptyLineToANonEmptyLastLineKeepsTheCount();
    void addDoesNotDisturbTheCaretOrLeaveUndoSteps();
    void linesAddedInAnUpdateMatchSingleAddsAndAreLaidOutAtItsEnd();
    void unchangedTextLeavesCaretScrollAndUndoAlone();
    void changedTextIsReplaced();
    void textOverCapacityIsRefusedAndThePaneKeepsItsText_data();
    void textOverCapacityIsRefusedAndThePaneKeepsItsText();
    void typingStopsAtCapacity();
    void typedEnterIsCrLf();
    void placesRoundTripAndReplaceRangeMatchesTheEditorText();
    void functionKeysPassToTheWindowWithoutARepaint_data();
    void functionKeysPassToTheWindowWithoutARepaint();

private:
    TMemo *m_memo = nullptr;
};

// Lines with characters a text container may reserve (block separators, frame markers,
// noncharacters): every place selects, reads back and replaces as in the plain text.
void MemoTest::placesRoundTripAndReplaceRangeMatchesTheEditorText()
{
    const QStringList lines{u"a\uFDEFb\uFDEF\uFDEFc"_qs, QString(), u"\u2029x\uFDEC\uFDD0y"_qs, u"plain"_qs};
    const QString original = lines.join(u"\r\n"_qs);
    m_memo->lines().setText(original);
    const auto offset = [&](const TextPlace &p) {
        qsizetype at = 0;
        for (int i = 0; i < p.line; ++i)
            at += lines.at(i).size() + 2;
        return at + p.column;
    };
    for (int line = 0; line < lines.size(); ++line) {
        const qsizetype length = lines.at(line).size();
        // Every ordered pair of columns is tried, the equal ones included, where replaceRange is a
        // plain insertion. The first line, with 6 units, gives 28 pairs; the empty line gives one.
        for (qsizetype from = 0; from <= length; ++from) {
            for (qsizetype to = from; to <= length; ++to) {
                const TextPlace a{line, from};
                const TextPlace b{line, to};
                m_memo->select(a, b);
                QCOMPARE(m_memo->anchorPlace(), a);
                QCOMPARE(m_memo->caretPlace(), b);
                m_memo->replaceRange(a, b, u"XY"_qs);
                QCOMPARE(m_memo->lines().text(), QString(original).replace(offset(a), to - from, u"XY"_qs));
                // The caret ends after the two units put in, whatever the length of the range they
                // replaced.
                QCOMPARE(m_memo->caretPlace(), (TextPlace{line, from + 2}));
                // One undo must take back both the removal and the insertion; otherwise the next
                // pair would start from a changed text.
                m_memo->undo();
                QCOMPARE(m_memo->lines().text(), original);
            }
        }
    }
    // Across lines, with a break in the new text; a column past a line's end stops at it.
    m_memo->replaceRange({0, 2}, {2, 99}, u"1\r\n2"_qs);
    QCOMPARE(m_memo->lines().text(), original.first(2) + u"1\r\n2\r\nplain"_qs);
}

// Qt Test runs this before each test function and each data row, so no text, capacity or undo
// history carries over. The fixed size matters to the tests that expect scroll bars to have a
// range.
void MemoTest::init()
{
    m_memo = new TMemo;
    m_memo->resize(400, 300);
}

// Runs after a failed test as well, so the widget is freed there too.
void MemoTest::cleanup()
{
    delete m_memo;
    m_memo = nullptr;
}

void MemoTest::countFollowsTheLineTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    // Escaping comes before the break is replaced, or the angle brackets of <CRLF> would be
    // escaped as well. The text goes in through "%s", so a percent sign in it is not read as a
    // format.
    for (const auto &c : testcases::countCases())
        QTest::addRow("%s", qPrintable(QString::fromUtf16(c.text).toHtmlEscaped().replace(QStringLiteral("\r\n"),
                                                                                          QStringLiteral("<CRLF>"))))
            << QString::fromUtf16(c.text) << c.count;
}

void MemoTest::countFollowsTheLineTable()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    m_memo->lines().setText(text);
    // The text must come back unchanged, so a wrong count cannot be put down to normalisation.
    QCOMPARE(m_memo->lines().text(), text);
    QCOMPARE(m_memo->lines().count(), count);
}

void MemoTest::setTextNormalisesAndKeepsEveryOtherCharacter_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    for (const auto &c : testcases::normalizeCases())
        QTest::newRow(c.name) << c.input << c.expected;
}

void MemoTest::setTextNormalisesAndKeepsEveryOtherCharacter()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The pane starts with other text, so an empty input has something to replace; on a fresh memo
    // it would pass without any work.
    m_memo->lines().setText(QStringLiteral("previous"));
    m_memo->lines().setText(input);
    QCOMPARE(m_memo->lines().text(), expected);
    // The bytes must match the encoded expected text, so the byte output has to carry the same
    // CRLF breaks as text().
    QCOMPARE(m_memo->lines().toBytes(CodePage::utf8()), CodePage::utf8().encode(expected));
    // Each line read on its own comes back the same way.
    const QStringList lines = expected.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(m_memo->lines().strings(i), lines.at(i));
    // There is one block per piece between breaks, including the empty piece after a final break.
    // This differs from count(), which leaves that piece out: "a\r\nb\r\n" has three blocks but a
    // count of 2.
    QCOMPARE(m_memo->document()->blockCount(), lines.size());
}

void MemoTest::readLineReturnsTheWholeLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");
    for (const auto &c : testcases::lineCases())
        QTest::addRow("%d of %d units", c.index, int(QString::fromUtf16(c.text).size()))
            << QString::fromUtf16(c.text) << c.index << QString::fromUtf16(c.line);
    // The long line sits between two short ones, so cutting it off or running on into its
    // neighbour would both show.
    const QString longLine(100000, u'x');
    QTest::newRow("100000 units") << QStringLiteral("a\r\n") + longLine + QStringLiteral("\r\nb") << 1 << longLine;
}

void MemoTest::readLineReturnsTheWholeLine()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(QString, line);
    m_memo->lines().setText(text);
    QCOMPARE(m_memo->lines().strings(index), line);
}

void MemoTest::insertFollowsTheEdgeRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    for (const auto &c : testcases::insertCases())
        QTest::addRow("at %d into %d units", c.index, int(QString::fromUtf16(c.text).size()))
            << QString::fromUtf16(c.text) << c.index << QString::fromUtf16(c.line) << QString::fromUtf16(c.expected);
}

void MemoTest::insertFollowsTheEdgeRules()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    m_memo->lines().setText(text);
    m_memo->lines().insert(index, line);
    QCOMPARE(m_memo->lines().text(), expected);
}

void MemoTest::insertWithBreaksAddsSeveralLines()
{
    m_memo->lines().setText(QStringLiteral("a\r\nb"));
    // A lone LF and a lone CR each become a CRLF, so this one call puts three lines before "b",
    // and the count goes from 2 to 5.
    m_memo->lines().insert(1, QStringLiteral("x\ny\rz"));
    QCOMPARE(m_memo->lines().text(), QStringLiteral("a\r\nx\r\ny\r\nz\r\nb"));
    QCOMPARE(m_memo->lines().count(), 5);
}

void MemoTest::addBuildsLinesEachFollowedByABreak()
{
    m_memo->lines().setText(QStringLiteral("old"));
    m_memo->lines().clear();
    QCOMPARE(m_memo->lines().text(), QString());
    const QStringList lines = {QStringLiteral("<html>"), QString(), QStringLiteral("    x();")};
    // add returns the index of the line it added, here counting up from 0 in a cleared pane.
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(m_memo->lines().add(lines.at(i)), i);
    // When the last line is empty, add writes the text and then a break. The empty string
    // therefore leaves just a break, which shows as the doubled CRLF.
    QCOMPARE(m_memo->lines().text(), QStringLiteral("<html>\r\n\r\n    x();\r\n"));
    QCOMPARE(m_memo->lines().count(), 3);
}

void MemoTest::addingAnEmptyLineToANonEmptyLastLineKeepsTheCount()
{
    m_memo->lines().setText(QStringLiteral("a\r\nb"));
    // A non-empty last line is first ended with a break and the new text follows with none after
    // it. For an empty string only that break goes in, so the returned index is 2 while the count
    // stays 2.
    QCOMPARE(m_memo->lines().add(QString()), 2);
    QCOMPARE(m_memo->lines().text(), QStringLiteral("a\r\nb\r\n"));
    QCOMPARE(m_memo->lines().count(), 2);
    // The last line is now empty, so "c" goes straight into it, followed by its break, and gets
    // the same index 2 as the empty line before.
    QCOMPARE(m_memo->lines().add(QStringLiteral("c")), 2);
    QCOMPARE(m_memo->lines().text(), QStringLiteral("a\r\nb\r\nc\r\n"));
}

void MemoTest::addDoesNotDisturbTheCaretOrLeaveUndoSteps()
{
    // A rebuilt document would put the caret back at the start and drop the user's selection.
    m_memo->lines().setText(QStringLiteral("first line\r\nsecond"));
    auto c = m_memo->textCursor();
    // Anchor 2 and caret 7 lie in the first line, ahead of the place where lines are added, so
    // neither may move.
    c.setPosition(2);
    c.setPosition(7, tess::editor::Cursor::KeepAnchor);
    m_memo->setTextCursor(c);
    for (int i = 0; i < 100; ++i)
        m_memo->lines().add(QStringLiteral("line %1").arg(i));
    QCOMPARE(m_memo->textCursor().anchor(), 2);
    QCOMPARE(m_memo->textCursor().position(), 7);
    // Two lines to begin with and 100 added. "second" is not empty, so the first add has to end it
    // before writing its own line.
    QCOMPARE(m_memo->lines().count(), 102);
    // Lines added by the program are not undoable, so the user's undo cannot remove them.
    QVERIFY(!m_memo->document()->isUndoAvailable());
}

void MemoTest::linesAddedInAnUpdateMatchSingleAddsAndAreLaidOutAtItsEnd()
{
    const QStringList lines = {QStringLiteral("<p>"), QString(), QStringLiteral("a\u2028b"), QStringLiteral("end")};
    TMemo single;
    // Starting empty, the four adds leave a text that ends in a break. Another round then starts
    // on an empty last line, which is why repeating this text 200 times is the right expectation
    // below.
    for (const QString &line : lines)
        single.lines().add(line);

    m_memo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_memo));
    QScrollBar *bar = m_memo->verticalScrollBar();
    // An empty pane has nothing to scroll, so a range found later can only come from the added
    // lines.
    QCOMPARE(bar->maximum(), 0);
    {
        // The updates nest: each inner one ends while the outer is still open, and the whole batch
        // ends at the closing brace of this block.
        const TMemoUpdate outer(m_memo->lines());
        for (int i = 0; i < 200; ++i) {
            const TMemoUpdate inner(m_memo->lines());
            for (const QString &line : lines)
                m_memo->lines().add(line);
        }
        // Reading must work while the update is still open: 200 rounds of 4 lines are already
        // counted.
        QCOMPARE(m_memo->lines().count(), 800);
        // This line holds U+2028, a line separator to Qt, and must still read back as one line.
        QCOMPARE(m_memo->lines().strings(2), lines.at(2));
    }
    QCOMPARE(m_memo->lines().text(), single.lines().text().repeated(200));
    // No event loop runs between the end of the update and this check, so the scroll range must be
    // up to date as soon as the outer update is gone.
    QVERIFY(bar->maximum() > 0);
    QVERIFY(!m_memo->document()->isUndoAvailable());
    // The user's own typing afterwards is an undo step again.
    QTest::keyClick(m_memo, Qt::Key_X);
    QVERIFY(m_memo->document()->isUndoAvailable());
}

void MemoTest::unchangedTextLeavesCaretScrollAndUndoAlone()
{
    QString text;
    // Over 200 units a line and 500 lines exceed the 400 by 300 pane both ways, so both scroll
    // bars can be moved.
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("line %1 ").arg(i) + QString(200, u'-') + QStringLiteral("\r\n");
    m_memo->lines().setText(text);
    m_memo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_memo));
    // A step of the user's own, undone: any edit would drop its redo step.
    QTest::keyClick(m_memo, Qt::Key_X);
    m_memo->undo();
    const QString before = m_memo->lines().text();
    QCOMPARE(before, text);
    QVERIFY(m_memo->document()->isRedoAvailable());
    // Taken after the undo, so it is the state the later setText must leave as it is.
    const int undoSteps = m_memo->document()->availableUndoSteps();
    auto c = m_memo->textCursor();
    c.setPosition(1000);
    c.setPosition(1010, tess::editor::Cursor::KeepAnchor);
    m_memo->setTextCursor(c);
    m_memo->verticalScrollBar()->setValue(200);
    m_memo->horizontalScrollBar()->setValue(30);
    // Confirms that the bar accepted 30; had it been clamped to 0, the comparison after setText
    // would prove nothing.
    QCOMPARE(m_memo->horizontalScrollBar()->value(), 30);
    // Created after the typing and the undo, so it records only what setText does.
    QSignalSpy changes(m_memo->document(), &tess::editor::Document::contentsChange);

    QString sameWithLf = text;
    sameWithLf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The LF text differs from the pane's unit by unit and equals it only once normalised, so the
    // comparison has to come after normalisation.
    m_memo->lines().setText(sameWithLf);

    QCOMPARE(changes.size(), 0);
    QCOMPARE(m_memo->textCursor().anchor(), 1000);
    QCOMPARE(m_memo->textCursor().position(), 1010);
    QCOMPARE(m_memo->verticalScrollBar()->value(), 200);
    QCOMPARE(m_memo->horizontalScrollBar()->value(), 30);
    QCOMPARE(m_memo->lines().text(), before);
    QCOMPARE(m_memo->document()->availableUndoSteps(), undoSteps);
    QVERIFY(m_memo->document()->isRedoAvailable());
}

void MemoTest::changedTextIsReplaced()
{
    // Same length, one unit different, and a text that equals the pane only up to a NUL.
    m_memo->lines().setText(QStringLiteral("abc\r\ndef"));
    m_memo->lines().setText(QStringLiteral("abc\r\ndeF"));
    QCOMPARE(m_memo->lines().text(), QStringLiteral("abc\r\ndeF"));
    QSignalSpy changes(m_memo->document(), &tess::editor::Document::contentsChange);
    // The explicit length of 13, 8 + 1 + 4 units, is needed because fromUtf16 otherwise stops at
    // the NUL. The tail is dropped, so the text reads the same as before, yet the document must
    // still report a change.
    m_memo->lines().setText(QString::fromUtf16(u"abc\r\ndeF\0tail", 13));
    QCOMPARE(m_memo->lines().text(), QStringLiteral("abc\r\ndeF"));
    QVERIFY(changes.size() > 0);
}

void MemoTest::textOverCapacityIsRefusedAndThePaneKeepsItsText_data()
{
    // What the pane holds, the text set or the line added, and whether that fits a
    // capacity of 1000 units.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("addLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    const QString kept = QStringLiteral("kept\r\n");
    // 998 units and a two-unit break make exactly 1000, so the limit itself is allowed.
    QTest::newRow("text at capacity") << kept << false << QString(998, u'a') + QStringLiteral("\r\n") << true;
    // One unit short of the limit before normalisation, one over after it.
    QTest::newRow("text one over once normalised") << kept << false << QString(999, u'a') + u'\n' << false;
    // The line and the break before it: 4 + 2 + 994 units.
    QTest::newRow("line up to capacity") << QStringLiteral("kept") << true << QString(994, u'b') << true;
    // 4 + 2 + 995 = 1001 units: the break that add puts after "kept" counts towards the capacity.
    QTest::newRow("line one over") << QStringLiteral("kept") << true << QString(995, u'b') << false;
}

void MemoTest::textOverCapacityIsRefusedAndThePaneKeepsItsText()
{
    QFETCH(QString, before);
    QFETCH(bool, addLine);
    QFETCH(QString, text);
    QFETCH(bool, fits);
    m_memo->setCapacity(1000);
    m_memo->lines().setText(before);
    try {
        if (addLine)
            m_memo->lines().add(text);
        else
            m_memo->lines().setText(text);
        // Reached only when nothing was thrown, so a row that should be refused fails here.
        QVERIFY2(fits, "no error raised");
        // Both rows that fit are built to fill the pane to the last unit.
        QCOMPARE(m_memo->lines().length(), 1000);
    } catch (const EInvalidOperation &e) {
        QVERIFY2(!fits, "refused");
        QCOMPARE(e.message(), QStringLiteral("Text exceeds memo capacity"));
        // The refusal must come before any change: neither the break before the added line nor
        // part of the text may remain.
        QCOMPARE(m_memo->lines().text(), before);
    }
}

void MemoTest::typingStopsAtCapacity()
{
    m_memo->setCapacity(1000);
    // 997 units leave room for three: "x" makes 998, Enter's two units make 1000, and "y" and "z"
    // are dropped without an error.
    m_memo->lines().setText(QString(997, u'a'));
    m_memo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_memo));
    m_memo->setFocus();
    m_memo->moveCursor(tess::editor::TextView::End);
    // A break needs two units: with two left it goes in, then nothing more.
    QTest::keyClick(m_memo, u'x');
    QTest::keyClick(m_memo, Qt::Key_Return);
    QTest::keyClicks(m_memo, QStringLiteral("yz"));
    QCOMPARE(m_memo->lines().text(), QString(997, u'a') + QStringLiteral("x\r\n"));
}

void MemoTest::typedEnterIsCrLf()
{
    m_memo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_memo));
    m_memo->setFocus();
    QTest::keyClicks(m_memo, QStringLiteral("ab"));
    QTest::keyClick(m_memo, Qt::Key_Return);
    QTest::keyClicks(m_memo, QStringLiteral("c"));
    QCOMPARE(m_memo->lines().text(), QStringLiteral("ab\r\nc"));
    // The last line has text and no break after it, and is still counted.
    QCOMPARE(m_memo->lines().count(), 2);
}

void MemoTest::functionKeysPassToTheWindowWithoutARepaint_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
    QTest::newRow("F3") << int(Qt::Key_F3) << int(Qt::NoModifier);
    QTest::newRow("Shift+F4") << int(Qt::Key_F4) << int(Qt::ShiftModifier);
}

void MemoTest::functionKeysPassToTheWindowWithoutARepaint()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // No focus: a blinking caret would repaint on its own.
    m_memo->lines().setText(QStringLiteral("<p>page</p>"));
    m_memo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_memo));
    // Lets the paints caused by showing the window finish before the counter is installed.
    QTest::qWait(50);

    class PaintCounter : public QObject
    {
    public:
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The comparison adds 1 for a paint event and 0 for others. Returning false then lets
            // the event go on to the viewport as usual.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // The filter sits on the viewport because a scroll area's contents are painted there, not on
    // the memo itself.
    m_memo->viewport()->installEventFilter(&counter);
    // The event is built and sent by hand, not with keyClick, so that its accepted flag can be
    // read afterwards.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(m_memo, &press);
    // A repaint asked for with update() arrives later through the event loop, so the test waits
    // before reading the counter.
    QTest::qWait(100);

    // An ignored key event is what Qt passes on to the parent widget; if the memo accepted it, the
    // window would not see the key.
    QVERIFY(!press.isAccepted());
    QCOMPARE(counter.paints, 0);
    QCOMPARE(m_memo->lines().text(), QStringLiteral("<p>page</p>"));
}

QTEST_MAIN(MemoTest)
#include "memo_test.moc"
