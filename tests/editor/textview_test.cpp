// The view in a real window, on the paths that a view drawing only part of a long line
// could get wrong: the visible edge, scrolling to the caret, undo, copy, read-back.

#include "scripttext.h"
#include "textview.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace tess::editor;
using tess::test::script;

namespace {

QString raw(const TextView &view)
{
    return view.document()->toRawText();
}

} // namespace

class TextViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void caretAndSelectionCrossTheVisibleEdge();
    void scrollsSidewaysToTheCaret_data();
    void scrollsSidewaysToTheCaret();
    void clickPutsTheCaretUnderThePointer();
    void upAndDownKeepTheColumn_data();
    void upAndDownKeepTheColumn();
    void pasteIntoALongLineUndoesAndRedoes();
    void copyOfASelectionSpanningALongLine();
    void typingAnywhereReadsBackExactly();
    void wrappedLongLineMovesRowByRow();
    void undoStepsMatchAPlainTextEdit_data();
    void undoStepsMatchAPlainTextEdit();
    void userTextPassesTheRule();
    void accessibleTextCaretAndSelection();
    void longLineIsDrawnWhereverItIsScrolled_data();
    void longLineIsDrawnWhereverItIsScrolled();
    void marginIsAboveTheFirstRowOnly();

private:
    void show(const QString &text);
    bool caretInView() const;
    TextView *m_view = nullptr;
};

void TextViewTest::init()
{
    m_view = new TextView;
    QFont f(QStringLiteral("Fixedsys"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(13);
    m_view->setFont(f);
    m_view->resize(393, 382);
}

void TextViewTest::cleanup()
{
    delete m_view;
    m_view = nullptr;
}

void TextViewTest::show(const QString &text)
{
    m_view->setPlainText(text);
    m_view->show();
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view));
    m_view->setFocus();
}

bool TextViewTest::caretInView() const
{
    const QRect caret = m_view->cursorRect();
    return m_view->viewport()->rect().contains(caret);
}

void TextViewTest::caretAndSelectionCrossTheVisibleEdge()
{
    const QString line = script(1 << 20);
    show(QStringLiteral("x\n") + line);
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->horizontalScrollBar()->value(), 0);
    // Walk right past the viewport's edge and over a chunk edge, then select back over both.
    for (int i = 0; i < 1100; ++i)
        QTest::keyClick(m_view, Qt::Key_Right);
    QCOMPARE(m_view->textCursor().position(), 2 + 1100);
    QVERIFY(m_view->horizontalScrollBar()->value() > 0);
    QVERIFY(caretInView());
    for (int i = 0; i < 1100; ++i)
        QTest::keyClick(m_view, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(m_view->textCursor().selectedText(), line.left(1100));
    QCOMPARE(m_view->horizontalScrollBar()->value(), 0);
    QVERIFY(caretInView());
    // Shift+End selects to the far end of the line; an arrow then collapses to that edge.
    QTest::keyClick(m_view, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(m_view->textCursor().selectionEnd(), 2 + line.size());
    QVERIFY(caretInView());
    QTest::keyClick(m_view, Qt::Key_Right);
    QVERIFY(!m_view->textCursor().hasSelection());
    QCOMPARE(m_view->textCursor().position(), 2 + line.size());
}

void TextViewTest::scrollsSidewaysToTheCaret_data()
{
    QTest::addColumn<double>("place");
    QTest::newRow("start") << 0.0;
    QTest::newRow("a quarter") << 0.25;
    QTest::newRow("middle") << 0.5;
    QTest::newRow("end") << 1.0;
}

void TextViewTest::scrollsSidewaysToTheCaret()
{
    QFETCH(double, place);
    const QString line = script(1 << 20);
    show(line + QStringLiteral("\nshort"));
    QTextCursor c = m_view->textCursor();
    const int position = int(double(line.size()) * place);
    c.setPosition(position);
    m_view->setTextCursor(c);
    QVERIFY(caretInView());
    // The caret's x on screen is its x in the line less the scroll.
    const int expected = int(position * QFontMetricsF(m_view->font()).horizontalAdvance(u'x'));
    QVERIFY(std::abs(m_view->cursorRect().x() + m_view->horizontalScrollBar()->value() - 4 - expected) <= 2);
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->textCursor().block().blockNumber(), 1);
    QVERIFY(caretInView());
    QTest::keyClick(m_view, Qt::Key_Home);
    QCOMPARE(m_view->horizontalScrollBar()->value(), 0);
}

void TextViewTest::clickPutsTheCaretUnderThePointer()
{
    const QString line = script(1 << 20);
    show(line);
    QTextCursor c = m_view->textCursor();
    c.setPosition(600000);
    m_view->setTextCursor(c);
    const QRect caret = m_view->cursorRect();
    const int advance = QFontMetrics(m_view->font()).horizontalAdvance(u'x');
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, caret.center() + QPoint(10 * advance, 0));
    QCOMPARE(m_view->textCursor().position(), 600010);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ShiftModifier, caret.center() - QPoint(20 * advance, 0));
    QCOMPARE(m_view->textCursor().selectedText(), line.mid(599980, 30));
}

void TextViewTest::upAndDownKeepTheColumn_data()
{
    QTest::addColumn<int>("wrap");
    QTest::newRow("no wrap") << int(TextView::NoWrap);
    QTest::newRow("wrap") << int(TextView::WidgetWidth);
}

void TextViewTest::upAndDownKeepTheColumn()
{
    QFETCH(int, wrap);
    m_view->setLineWrapMode(TextView::LineWrapMode(wrap));
    show(QStringLiteral("0123456789\nab\n0123456789"));
    QTextCursor c = m_view->textCursor();
    c.setPosition(7);
    m_view->setTextCursor(c);
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->textCursor().position(), 11 + 2); // end of the short line
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->textCursor().position(), 14 + 7); // back in the column it left
    QTest::keyClick(m_view, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(m_view, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(m_view->textCursor().selectedText(), QStringLiteral("789\u2029ab\u20290123456"));
}

void TextViewTest::pasteIntoALongLineUndoesAndRedoes()
{
    const QString line = script(1 << 20);
    show(line);
    const QString pasted = script(1024).replace(u';', u'\n');
    QGuiApplication::clipboard()->setText(pasted);
    QTextCursor c = m_view->textCursor();
    c.setPosition(int(line.size() / 2));
    m_view->setTextCursor(c);
    QTest::keyClick(m_view, Qt::Key_V, Qt::ControlModifier);
    QString expected = line;
    expected.insert(line.size() / 2, QString(pasted).replace(u'\n', QChar::ParagraphSeparator));
    const QString pastedRaw = raw(*m_view);
    const auto diff = std::mismatch(pastedRaw.begin(), pastedRaw.end(), expected.begin(), expected.end());
    QVERIFY2(pastedRaw == expected, qPrintable(QStringLiteral("differs at %1 of %2/%3").arg(diff.first - pastedRaw.begin()).arg(pastedRaw.size()).arg(expected.size())));
    QVERIFY(caretInView());
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(raw(*m_view), line);
    QCOMPARE(m_view->textCursor().position(), line.size() / 2);
    QVERIFY(caretInView());
    QTest::keySequence(m_view, QKeySequence(QKeySequence::Redo));
    QCOMPARE(raw(*m_view), expected);
}

void TextViewTest::copyOfASelectionSpanningALongLine()
{
    const QString line = script(1 << 20);
    show(QStringLiteral("first\n") + line + QStringLiteral("\nlast"));
    QTextCursor c = m_view->textCursor();
    c.setPosition(2);
    m_view->setTextCursor(c);
    QTest::keyClick(m_view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(m_view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(m_view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("rst\n") + line + QStringLiteral("\nla"));
    // Cut and paste back: the text is whole again.
    QTest::keyClick(m_view, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(raw(*m_view), QStringLiteral("fist"));
    QTest::keyClick(m_view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(raw(*m_view), QStringLiteral("first\u2029") + line + QStringLiteral("\u2029last"));
}

void TextViewTest::typingAnywhereReadsBackExactly()
{
    // Keys at the start, over chunk edges, in the middle and at the end of a 1 MiB line,
    // against the same edits made to a string.
    QString model = script(1 << 20);
    show(model);
    const int places[] = {0, 1023, 1024, 4096, 500000, int(model.size()) - 1, int(model.size())};
    for (int at : places) {
        at = std::min(at, int(model.size()));
        QTextCursor c = m_view->textCursor();
        c.setPosition(at);
        m_view->setTextCursor(c);
        QTest::keyClick(m_view, Qt::Key_Q);
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
        QApplication::sendEvent(m_view, &accented);
        QTest::keyClick(m_view, Qt::Key_Backspace);
        QTest::keyClick(m_view, Qt::Key_Return);
        QTest::keyClick(m_view, Qt::Key_Left);
        QTest::keyClick(m_view, Qt::Key_Delete); // joins the line again
        QTest::keyClick(m_view, Qt::Key_Delete);
        model.insert(at, u'q');
        model.remove(at + 1, 1);
        QCOMPARE(raw(*m_view), model);
        QVERIFY(caretInView());
    }
    QCOMPARE(m_view->document()->blockCount(), 1);
}

void TextViewTest::wrappedLongLineMovesRowByRow()
{
    m_view->setLineWrapMode(TextView::WidgetWidth);
    const QString line = script(1 << 20);
    show(line);
    QCOMPARE(m_view->horizontalScrollBar()->maximum(), 0);
    QTest::keyClick(m_view, Qt::Key_End);
    const int firstRowEnd = m_view->textCursor().position();
    QVERIFY(firstRowEnd > 10 && firstRowEnd < 100);
    QTest::keyClick(m_view, Qt::Key_Home);
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->textCursor().position(), firstRowEnd + 1);
    // Far down the line and back: the caret stays in view and the rows stay put.
    QTest::keyClick(m_view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_view->textCursor().position(), line.size());
    QVERIFY(caretInView());
    QVERIFY(m_view->verticalScrollBar()->value() > 1000);
    QTest::keyClick(m_view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(m_view->verticalScrollBar()->value(), 0);
    QTest::keyClick(m_view, Qt::Key_PageDown);
    QVERIFY(m_view->textCursor().position() > 10 * firstRowEnd);
    QVERIFY(caretInView());
}

void TextViewTest::undoStepsMatchAPlainTextEdit_data()
{
    // Keys as text: letters type, '<' Left, '>' Right, '^' Home, 'B' Backspace, 'D' Delete,
    // 'R' Return, 'V' paste "PP", 'Z' undo, 'Y' redo, 'S' Shift+Left.
    QTest::addColumn<QString>("keys");
    QTest::newRow("typing is one step") << QStringLiteral("hello worldZZ");
    QTest::newRow("backspaces after typing") << QStringLiteral("abcBBxZZZZ");
    QTest::newRow("typing after a move") << QStringLiteral("ab<cZZ>Z");
    QTest::newRow("line break between") << QStringLiteral("abRcdZZZYY");
    QTest::newRow("deletes from the start") << QStringLiteral("abcdef^DDZZ");
    QTest::newRow("paste and typing") << QStringLiteral("aVqZZY");
    QTest::newRow("typing over a selection") << QStringLiteral("abcSSxyZZZ");
}

void TextViewTest::undoStepsMatchAPlainTextEdit()
{
    QFETCH(QString, keys);
    QGuiApplication::clipboard()->setText(QStringLiteral("PP"));
    QPlainTextEdit plain;
    show(QString());
    auto press = [](QWidget *w, QChar k) {
        switch (k.unicode()) {
        case '<': QTest::keyClick(w, Qt::Key_Left); break;
        case '>': QTest::keyClick(w, Qt::Key_Right); break;
        case '^': QTest::keyClick(w, Qt::Key_Home); break;
        case 'B': QTest::keyClick(w, Qt::Key_Backspace); break;
        case 'D': QTest::keyClick(w, Qt::Key_Delete); break;
        case 'R': QTest::keyClick(w, Qt::Key_Return); break;
        case 'V': QTest::keySequence(w, QKeySequence(QKeySequence::Paste)); break;
        case 'Z': QTest::keySequence(w, QKeySequence(QKeySequence::Undo)); break;
        case 'Y': QTest::keySequence(w, QKeySequence(QKeySequence::Redo)); break;
        case 'S': QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier); break;
        default: QTest::keyClick(w, k.toLatin1()); break;
        }
    };
    for (QChar k : keys) {
        press(m_view, k);
        press(&plain, k);
        QCOMPARE(raw(*m_view), plain.document()->toRawText());
        QCOMPARE(m_view->textCursor().position(), plain.textCursor().position());
    }
}

void TextViewTest::userTextPassesTheRule()
{
    // One way in for typing, pasting, dropping and the input method.
    QList<TextSource> seen;
    m_view->setUserTextRule([&](const QString &text, TextSource source) {
        seen.append(source);
        return text.toUpper();
    });
    show(QString());
    QTest::keyClicks(m_view, QStringLiteral("ab"));
    QGuiApplication::clipboard()->setText(QStringLiteral("cd"));
    QTest::keyClick(m_view, Qt::Key_V, Qt::ControlModifier);
    QInputMethodEvent ime(QString(), {});
    ime.setCommitString(QStringLiteral("ef"));
    QApplication::sendEvent(m_view, &ime);
    QCOMPARE(raw(*m_view), QStringLiteral("ABCDEF"));
    QCOMPARE(seen, (QList<TextSource>{TextSource::Typed, TextSource::Typed, TextSource::Paste, TextSource::InputMethod}));
}

void TextViewTest::accessibleTextCaretAndSelection()
{
    const QString line = script(5000);
    show(QStringLiteral("one\n") + line);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_view);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text && iface->editableTextInterface());
    QCOMPARE(text->characterCount(), 4 + line.size());
    // Lines end in a newline, as a plain text edit reports them (it was U+2029 before).
    QCOMPARE(text->text(0, 4 + int(line.size())), QStringLiteral("one\n") + line);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("one\n") + line);
    // A reader's line is the row on screen: the whole line without wrap, one row with it.
    int first = -1, last = -1;
    QCOMPARE(text->textAtOffset(10, QAccessible::LineBoundary, &first, &last), line);
    QCOMPARE(std::make_pair(first, last), std::make_pair(4, 4 + int(line.size())));
    QCOMPARE(text->textBeforeOffset(10, QAccessible::LineBoundary, &first, &last), QStringLiteral("one"));
    QCOMPARE(text->textAfterOffset(1, QAccessible::LineBoundary, &first, &last), line);
    m_view->setLineWrapMode(TextView::WidgetWidth);
    const QString row = text->textAtOffset(10, QAccessible::LineBoundary, &first, &last);
    QVERIFY2(first == 4 && last > 10 && last < 4 + line.size(), qPrintable(QStringLiteral("%1 %2").arg(first).arg(last)));
    QCOMPARE(row, line.left(last - 4));
    int nextFirst = -1, nextEnd = -1;
    text->textAfterOffset(10, QAccessible::LineBoundary, &nextFirst, &nextEnd);
    QCOMPARE(nextFirst, last);
    m_view->setLineWrapMode(TextView::NoWrap);
    QTextCursor c = m_view->textCursor();
    c.setPosition(2);
    c.setPosition(6, QTextCursor::KeepAnchor);
    m_view->setTextCursor(c);
    QCOMPARE(text->cursorPosition(), 6);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(2, 6));
    iface->editableTextInterface()->insertText(0, QStringLiteral(">"));
    QCOMPARE(raw(*m_view).left(5), QStringLiteral(">one\u2029"));
}

void TextViewTest::longLineIsDrawnWhereverItIsScrolled_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<double>("place");
    QTest::newRow("no wrap, start") << false << 0.0;
    QTest::newRow("no wrap, middle") << false << 0.5;
    QTest::newRow("no wrap, end") << false << 1.0;
    QTest::newRow("wrap, middle") << true << 0.5;
}

void TextViewTest::longLineIsDrawnWhereverItIsScrolled()
{
    // Beyond its first piece a long line was once drawn rows below its place, off screen.
    QFETCH(bool, wrap);
    QFETCH(double, place);
    const QString line = script(1 << 20);
    show(QStringLiteral("x\n") + line);
    m_view->setLineWrapMode(wrap ? TextView::WidgetWidth : TextView::NoWrap);
    QTextCursor c = m_view->textCursor();
    c.setPosition(2 + int(double(line.size()) * place));
    m_view->setTextCursor(c);
    QVERIFY(caretInView());
    const QImage image = m_view->viewport()->grab().toImage();
    // Ink in the caret's row, the caret itself left out.
    const QRect row = m_view->cursorRect();
    const QColor base = m_view->palette().color(QPalette::Base);
    int ink = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ink += std::abs(x - row.left()) > 1 && image.pixelColor(x, y) != base;
    }
    QVERIFY2(ink > 20, qPrintable(QString::number(ink)));
}

void TextViewTest::marginIsAboveTheFirstRowOnly()
{
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("line %1").arg(i);
    show(lines.join(u'\n'));
    const int rowHeight = m_view->positionRect(7).top() - m_view->positionRect(0).top();
    QCOMPARE(m_view->positionRect(0).top(), 4);
    m_view->verticalScrollBar()->setValue(5);
    const int row5 = int(m_view->document()->findBlockByNumber(5).position());
    QCOMPARE(m_view->positionRect(row5).top(), 0);
    // A click on the top pixel row lands in the top row, its left edge before its first character.
    QCOMPARE(m_view->positionAt(QPoint(4, 0)), row5);
    QCOMPARE(m_view->positionAt(QPoint(4, rowHeight)), row5 + 7);
}

QTEST_MAIN(TextViewTest)
#include "textview_test.moc"
