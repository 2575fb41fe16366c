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

#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>

#include <functional>
#include <tuple>

using namespace tess::editor;
using tess::test::script;

namespace {

// The view's text as the reference QPlainTextEdit's document holds it raw: U+2029 between lines.
QString raw(const TextView &view)
{
    const Document &doc = *view.document();
    return doc.text(0, doc.characterCount() - 1).replace(u'\n', QChar::ParagraphSeparator);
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
    void editsLikeAPlainTextEdit_data();
    void editsLikeAPlainTextEdit();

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
    QVERIFY(m_view->horizontalScrollBar()->value() < m_view->viewport()->width() / 2);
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
    Cursor c = m_view->textCursor();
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
    Cursor c = m_view->textCursor();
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
    Cursor c = m_view->textCursor();
    c.setPosition(7);
    m_view->setTextCursor(c);
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->textCursor().position(), 11 + 2); // end of the short line
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->textCursor().position(), 14 + 7); // back in the column it left
    QTest::keyClick(m_view, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(m_view, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(m_view->textCursor().selectedText(), QStringLiteral("789\r\nab\r\n0123456"));
}

void TextViewTest::pasteIntoALongLineUndoesAndRedoes()
{
    const QString line = script(1 << 20);
    show(line);
    const QString pasted = script(1024).replace(u';', u'\n');
    QGuiApplication::clipboard()->setText(pasted);
    Cursor c = m_view->textCursor();
    c.setPosition(int(line.size() / 2));
    m_view->setTextCursor(c);
    QTest::keyClick(m_view, Qt::Key_V, Qt::ControlModifier);
    QString expected = line;
    expected.insert(line.size() / 2, QString(pasted).replace(u'\n', QChar::ParagraphSeparator));
    const QString pastedRaw = raw(*m_view);
    const auto diff = std::mismatch(pastedRaw.begin(), pastedRaw.end(), expected.begin(), expected.end());
    QVERIFY2(pastedRaw == expected, qPrintable(QStringLiteral("differs at %1 of %2/%3")
                                                   .arg(diff.first - pastedRaw.begin())
                                                   .arg(pastedRaw.size())
                                                   .arg(expected.size())));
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
    Cursor c = m_view->textCursor();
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
        Cursor c = m_view->textCursor();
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
    const QString line = script(2 << 20);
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
    // Up from the end goes row by row, each time to the row just above.
    for (int i = 0; i < 30; ++i) {
        const int before = m_view->textCursor().position();
        const int rowStart = m_view->rowRange(before).first;
        QTest::keyClick(m_view, Qt::Key_Up);
        const int after = m_view->textCursor().position();
        QVERIFY2(m_view->rowRange(after).second + 1 == rowStart,
                 qPrintable(QStringLiteral("%1 -> %2: row %3-%4, was from %5")
                                .arg(before)
                                .arg(after)
                                .arg(m_view->rowRange(after).first)
                                .arg(m_view->rowRange(after).second)
                                .arg(rowStart)));
        QVERIFY(caretInView());
    }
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
    m_view->setUserTextRule([&](const QString &text, TextSource source, const Cursor &) {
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
    QAccessible::queryAccessibleInterface(m_view)->editableTextInterface()->insertText(6, QStringLiteral("gh"));
    QCOMPARE(raw(*m_view), QStringLiteral("ABCDEFGH"));
    QCOMPARE(seen, (QList<TextSource>{TextSource::Typed, TextSource::Typed, TextSource::Paste, TextSource::InputMethod,
                                      TextSource::Accessibility}));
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
    QVERIFY2(first == 4 && last > 10 && last < 4 + line.size(),
             qPrintable(QStringLiteral("%1 %2").arg(first).arg(last)));
    QCOMPARE(row, line.left(last - 4));
    int nextFirst = -1, nextEnd = -1;
    text->textAfterOffset(10, QAccessible::LineBoundary, &nextFirst, &nextEnd);
    QCOMPARE(nextFirst, last);
    m_view->setLineWrapMode(TextView::NoWrap);
    Cursor c = m_view->textCursor();
    c.setPosition(2);
    c.setPosition(6, Cursor::KeepAnchor);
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
    Cursor c = m_view->textCursor();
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

// The differential harness: the view and a QPlainTextEdit set up as the program sets up the
// pane get the same keys and mouse events; after every step their text, caret, anchor,
// primary selection, scroll bars and caret place must agree.

namespace {

const QString words = QStringLiteral("alpha beta_gamma delta.epsilon  zeta(x) 3.14 foo-bar");

struct Seen
{
    QString text;
    int position = 0;
    int anchor = 0;
    QString primary;
    int vValue = 0;
    int vMax = 0;
    int hValue = 0;
    int hMax = 0;
    int caretX = 0; // in the content, scroll added back
    int caretY = 0; // in the viewport
    bool caretShown = false;
    int top = 0; // the place at the start of the top row
    int bottom = 0; // and of the bottom row, which may be cut off
    int caretRow = 0; // the caret's row in the viewport
    bool wraps = false;
    QImage pixels;
};

// What the harness needs of either widget, through its public interface only.
struct Subject
{
    QAbstractScrollArea *widget = nullptr;
    std::function<std::pair<int, int>()> cursor; // position, anchor
    std::function<void(int anchor, int position)> select;
    std::function<QRect(int position)> rectAt;
    std::function<QString()> text;
    std::function<int(QPoint)> positionAt;
    std::function<void(bool)> setWrap;
    // Lets no user text make the text longer than it is now (a length limit the pane is full
    // under); nothing for a subject without one.
    std::function<void()> fill = [] {};
};

const QString noPrimary = QStringLiteral("(not set)");

void sendMouse(QWidget *viewport, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    QMouseEvent e(type, at, viewport->mapTo(viewport->window(), at), viewport->mapToGlobal(at), button, buttons,
                  modifiers);
    QApplication::sendEvent(viewport, &e);
}

Seen look(const Subject &s, bool pixels)
{
    Seen seen;
    seen.text = s.text();
    std::tie(seen.position, seen.anchor) = s.cursor();
    seen.primary = QGuiApplication::clipboard()->text(QClipboard::Selection);
    seen.vValue = s.widget->verticalScrollBar()->value();
    seen.vMax = s.widget->verticalScrollBar()->maximum();
    seen.hValue = s.widget->horizontalScrollBar()->value();
    seen.hMax = s.widget->horizontalScrollBar()->maximum();
    const QRect caret = s.rectAt(seen.position);
    seen.caretX = caret.left() + seen.hValue;
    seen.caretY = caret.top();
    seen.caretShown = s.widget->viewport()->rect().contains(caret);
    seen.top = s.positionAt(QPoint(4, 1));
    seen.bottom = s.positionAt(QPoint(4, s.widget->viewport()->height() - 1));
    seen.caretRow = (caret.top() + caret.height() / 2) / std::max(1, caret.height());
    seen.wraps = s.widget->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
    if (pixels) {
        // Without the focus: no caret blinking in either.
        s.widget->clearFocus();
        QApplication::processEvents();
        seen.pixels = s.widget->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        s.widget->setFocus();
    }
    return seen;
}

// Runs the steps on one subject and returns what was seen after each.
QList<Seen> run(const Subject &s, const QStringList &steps)
{
    QList<Seen> seen;
    QWidget *viewport = s.widget->viewport();
    Qt::MouseButtons held = Qt::NoButton;
    auto pointAt = [&](const QString &arg) {
        // "P" or "P+dx" / "P-dx": the caret's place at document position P, dx pixels aside.
        static const QRegularExpression form(QStringLiteral("^(\\d+)([+-]\\d+)?$"));
        const QRegularExpressionMatch m = form.match(arg);
        const QRect r = s.rectAt(m.captured(1).toInt());
        return QPoint(r.left() + m.captured(2).toInt(), r.center().y());
    };
    for (const QString &token : steps) {
        int repeat = 1;
        QString step = token;
        if (const qsizetype star = step.lastIndexOf(u'*'); star > 0) {
            repeat = step.mid(star + 1).toInt();
            step.truncate(star);
        }
        for (int i = 0; i < repeat; ++i) {
            QGuiApplication::clipboard()->setText(noPrimary, QClipboard::Selection);
            const qsizetype at = step.indexOf(u'@');
            const QString kind = at < 0 ? step : step.left(at);
            const QString arg = at < 0 ? QString() : step.mid(at + 1);
            const Qt::KeyboardModifiers shift = kind.startsWith(u's') ? Qt::ShiftModifier : Qt::NoModifier;
            bool pixels = false;
            if (kind == u"caret") {
                const QStringList p = arg.split(u',');
                s.select(p.first().toInt(), p.last().toInt());
            } else if (kind.startsWith(u'\'')) {
                QTest::keyClicks(s.widget, kind.mid(1).replace(u'~', u' '));
            } else if (kind == u"click" || kind == u"sclick") {
                sendMouse(viewport, QEvent::MouseButtonPress, pointAt(arg), Qt::LeftButton, Qt::LeftButton, shift);
                sendMouse(viewport, QEvent::MouseButtonRelease, pointAt(arg), Qt::LeftButton, Qt::NoButton, shift);
            } else if (kind == u"dbl") {
                const QPoint p = pointAt(arg);
                // As a window system delivers it to a widget.
                sendMouse(viewport, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, {});
                sendMouse(viewport, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, {});
                sendMouse(viewport, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, {});
                sendMouse(viewport, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, {});
                sendMouse(viewport, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, {});
            } else if (kind == u"press" || kind == u"spress") {
                held = Qt::LeftButton;
                sendMouse(viewport, QEvent::MouseButtonPress, pointAt(arg), Qt::LeftButton, held, shift);
            } else if (kind == u"move") {
                sendMouse(viewport, QEvent::MouseMove, pointAt(arg), Qt::NoButton, held, {});
            } else if (kind == u"release") {
                held = Qt::NoButton;
                sendMouse(viewport, QEvent::MouseButtonRelease, pointAt(arg), Qt::LeftButton, held, {});
            } else if (kind == u"below" || kind == u"right") {
                // The pointer held still past an edge with the button down: what scrolls now is
                // the widget's own timer. Plain text edits read the pointer's place from the screen.
                const QPoint p = kind == u"below" ? QPoint(viewport->width() / 2, viewport->height() + arg.toInt())
                                                  : QPoint(viewport->width() + arg.toInt(), viewport->height() / 3);
                QCursor::setPos(viewport->mapToGlobal(p));
                sendMouse(viewport, QEvent::MouseMove, p, Qt::NoButton, held, {});
                int still = 0;
                auto where = [&] {
                    return std::make_tuple(s.cursor().first, s.widget->verticalScrollBar()->value(),
                                           s.widget->horizontalScrollBar()->value());
                };
                QElapsedTimer clock;
                clock.start();
                for (auto before = where(); still < 5 && clock.elapsed() < 15000;) {
                    QTest::qWait(150);
                    const auto now = where();
                    still = now == before ? still + 1 : 0;
                    before = now;
                }
                held = Qt::NoButton;
                sendMouse(viewport, QEvent::MouseButtonRelease, p, Qt::LeftButton, held, {});
            } else if (kind == u"drag") {
                // The selection pressed in its middle and dragged to P: the drop comes from
                // inside the drag's own loop, as a window system would deliver it, then the
                // drag ends.
                const auto [position, anchor] = s.cursor();
                const QRect from = s.rectAt((position + anchor) / 2);
                const QPoint press(from.left() + 1, from.center().y());
                const QPoint to = pointAt(arg);
                QTimer::singleShot(0, s.widget, [&, to] {
                    auto *drag = s.widget->findChild<QDrag *>();
                    if (!drag) {
                        qWarning("no drag under way");
                        return;
                    }
                    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
                    QDragEnterEvent enter(to, actions, drag->mimeData(), Qt::LeftButton, {});
                    QApplication::sendEvent(viewport, &enter);
                    QDragMoveEvent over(to, actions, drag->mimeData(), Qt::LeftButton, {});
                    QApplication::sendEvent(viewport, &over);
                    QDropEvent drop(to, actions, drag->mimeData(), Qt::LeftButton, {});
                    QApplication::sendEvent(viewport, &drop);
                    QDrag::cancel();
                });
                sendMouse(viewport, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, {});
                const QPoint away = press + QPoint(QApplication::startDragDistance() + 8, 0);
                // The drag's loop takes the button's release; the widget never sees it.
                sendMouse(viewport, QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton, {});
            } else if (kind == u"resize") {
                const QStringList size = arg.split(u',');
                s.widget->resize(size.first().toInt(), size.last().toInt());
            } else if (kind == u"wrap") {
                s.setWrap(arg == u"on");
            } else if (kind == u"burst") {
                // Keys as a held key sends them: no event, so no paint, between them.
                const qsizetype colon = arg.indexOf(u':');
                const QKeySequence key = QKeySequence::fromString(arg.mid(colon + 1), QKeySequence::PortableText);
                for (int k = 0; k < arg.left(colon).toInt(); ++k)
                    QTest::keyClick(s.widget, key[0].key(), key[0].keyboardModifiers());
            } else if (kind == u"wait") {
                QTest::qWait(arg.toInt());
            } else if (kind == u"pixels") {
                pixels = true;
            } else if (kind == u"full") {
                s.fill();
            } else {
                const QKeySequence key = QKeySequence::fromString(kind, QKeySequence::PortableText);
                if (key.isEmpty()) {
                    qWarning("unknown step %s", qPrintable(kind));
                    return {};
                }
                QTest::keyClick(s.widget, key[0].key(), key[0].keyboardModifiers());
            }
            QApplication::processEvents();
            seen.append(look(s, pixels));
        }
    }
    return seen;
}

QString firstDifference(const QString &a, const QString &b)
{
    const auto d = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const qsizetype at = d.first - a.begin();
    return QStringLiteral("texts differ at %1 (lengths %2, %3): \"%4\" / \"%5\"")
        .arg(at)
        .arg(a.size())
        .arg(b.size())
        .arg(a.mid(at, 20), b.mid(at, 20));
}

QString lines(int count, const QString &pattern)
{
    QStringList l;
    for (int i = 0; i < count; ++i)
        l << pattern.arg(i);
    return l.join(u'\n');
}

} // namespace

void TextViewTest::editsLikeAPlainTextEdit_data()
{
    // Steps: a key (Ctrl+Right, Shift+Down, PgDown, ...), 'text typed (~ a space), caret@P or
    // caret@A,P, click@P, sclick@P (with Shift), dbl@P (double-click), press@P / spress@P,
    // move@P, release@P, drag@P (the selection dragged and dropped at P), below@PX / right@PX (held that far past the
    // edge until the widgets stop scrolling, then released), wait@MS, pixels (the viewports drawn alike), resize@W,H,
    // wrap@on / wrap@off, burst@N:KEY (N presses with no event between them, as a key held
    // down sends them to a busy widget), full (the view under a length limit it has reached; the
    // plain text edit has none). P is a document position, P-2 two pixels left of its caret
    // place; STEP*N repeats it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QString>("steps");

    const QString html = words + QStringLiteral("\n<input type=text value=\"a b\">\n\nlast");
    // Past the view's chunk size: a long line drawn and measured in pieces.
    const QString longLine = QStringLiteral("x\n") + script(6000) + u'\n' + words;
    const QString hundreds = lines(200, QStringLiteral("line %1 of a document"));
    const QString wrapping = lines(300, QStringLiteral("%1 a line long enough to wrap in the pane: "
                                                       "words, more words and then some more words"));
    const QString bigWord = QString(300, u'w') + QStringLiteral(" tail");
    const int longStart = 2;
    const QString deepWrap =
        lines(120, QStringLiteral(
                       "%1 a line that wraps to several rows in the pane: words, more words, then some more words, "
                       "and yet more words until it has taken four or five rows of the view at least"));
    const QString tallWrap =
        lines(300, QStringLiteral("%1 ") + QStringLiteral("several words in a row, ").repeated(30));
    QString mixedWrap;
    for (int i = 0; i < 300; ++i)
        mixedWrap += QStringLiteral("%1 ").arg(i) + QStringLiteral("words and more ").repeated(i % 7 * 6) + u'\n';
    QString hugeWrap;
    for (int i = 0; i < 60; ++i)
        hugeWrap += QStringLiteral("%1 ").arg(i) + QStringLiteral("words and more ").repeated(i % 5 * 40) + u'\n';
    QString fewTall;
    for (int i = 0; i < 30; ++i)
        fewTall += QStringLiteral("%1 ").arg(i) + QStringLiteral("word ").repeated(140 + i * 37 % 60) + u'\n';
    QString longWrap;
    for (int i = 0; i < 8; ++i)
        longWrap +=
            QStringLiteral("%1 ").arg(i) + QStringLiteral("longer words, ").repeated(380 + i * 97 % 300) + u'\n';
    const QString sideways = QString(52, u'a') + u'\n' + QString(80, u'b') + QStringLiteral("\n") + QString(30, u'c');
    const int sidewaysEnd = 52 + 1 + 80;
    const QString longSideways =
        QString(52, u'a') + u'\n' + QString(80, u'b') + QStringLiteral("\n") + QString(5000, u'c');
    const int longSidewaysEnd = sidewaysEnd;
    // Lines whose first strong letter is right-to-left: Left and Right, and the word moves,
    // go the other way in the text, as a plain text edit takes them.
    const QString rtl = QStringLiteral("abc \u05e9\u05dc\u05d5\u05dd def\n\u05e9\u05dc\u05d5\u05dd abc "
                                       "\u05e2\u05d5\u05dc\u05dd\n\u0645\u0631\u062d\u0628\u0627 123");
    const QString longRtl = QStringLiteral("x\n") +
                            QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd, abc ").repeated(400) +
                            QStringLiteral("\n123 \u05e9\u05dc\u05d5\u05dd");

    enum { NoWrap = 1, Wrap = 2, Both = 3 };
    struct Row
    {
        const char *name;
        QString text;
        int modes;
        QString steps;
    };
    const Row rows[] = {
        // Word moves and deletes stop at punctuation.
        {"word right", html, Both, QStringLiteral("Ctrl+Right*16")},
        {"word left", html, Both, QStringLiteral("End Ctrl+Left*16")},
        {"select words", html, Both, QStringLiteral("caret@17 Ctrl+Shift+Right*4 Ctrl+Shift+Left*6")},
        {"word deletes", html, Both,
         QStringLiteral("caret@23 Ctrl+Backspace caret@36 Ctrl+Backspace caret@16 Ctrl+Del Ctrl+Del Ctrl+Z*3")},
        {"words across lines", html, Both, QStringLiteral("caret@50 Ctrl+Right*4 Ctrl+Left*4")},
        {"words in a long line", longLine, Both,
         QStringLiteral("caret@%1 Ctrl+Right*12 Ctrl+Left*6 Ctrl+Backspace Ctrl+Del").arg(longStart + 5000)},
        {"a word over 256 units", bigWord, Both, QStringLiteral("Ctrl+Right End Ctrl+Left*2 Ctrl+Del")},
        // Double-click selects the word under the pointer and nothing after it.
        {"double-click, right half of a last letter", html, Both,
         QStringLiteral("dbl@5-2 wait@600 dbl@22-2 wait@600 dbl@10 wait@600 dbl@39+2")},
        {"double-click on punctuation and space", html, Both,
         QStringLiteral("dbl@22+2 wait@600 dbl@31+2 wait@600 dbl@53+2")},
        {"double-click in a word over 256 units", bigWord, Both, QStringLiteral("dbl@150")},
        {"double-click in a long line", longLine, Both, QStringLiteral("caret@%1 dbl@%1").arg(longStart + 4100)},
        // After a double-click: a click elsewhere places the caret, Shift+click extends.
        {"click after a double-click", html, Both, QStringLiteral("dbl@2 click@30")},
        {"shift-click after a double-click", html, Both, QStringLiteral("dbl@2 sclick@30")},
        {"drag after a double-click extends by words", html, Both,
         QStringLiteral("dbl@8 press@8 move@26 move@40 release@40")},
        // Triple-click selects the line; dragging on extends by whole lines.
        {"triple-click", html, Both, QStringLiteral("dbl@8 press@8 release@8")},
        {"triple-click then drag", html, Both, QStringLiteral("dbl@8 press@8 move@60 move@86 release@86")},
        {"triple-click then shift-click", html, Both, QStringLiteral("dbl@60 press@60 release@60 sclick@3")},
        // Dragging past an edge and holding still goes on scrolling and selecting.
        {"hold below the pane", hundreds, Both, QStringLiteral("press@50 move@80 below@30")},
        {"hold right of the pane", longLine, NoWrap,
         QStringLiteral("press@%1 move@%2 right@30").arg(longStart + 10).arg(longStart + 20)},
        // With wrap: Ctrl+End shows the caret, Up goes row by row.
        {"end and up", wrapping, Wrap, QStringLiteral("Ctrl+End Up*4 Ctrl+Home Down*3")},
        // Keyboard selections become the primary selection.
        {"keyboard selection to primary", html, Both,
         QStringLiteral("Shift+Right*3 Shift+End Ctrl+A Right Shift+Down Ctrl+Shift+Right")},
        // Shift+Up on the first line and Shift+Down on the last select to its start and end.
        {"shift-up on the first line", html, Both, QStringLiteral("caret@7 Shift+Up Shift+Up Up")},
        {"shift-down on the last line", html, Both, QStringLiteral("Ctrl+End Left*2 Shift+Down Shift+Down Down")},
        {"shift-down on the last row", wrapping, Wrap, QStringLiteral("Ctrl+End Up Shift+Down Shift+Down")},
        // Selected line breaks are drawn: empty lines in a selection look selected.
        {"selected empty lines drawn", QStringLiteral("one\n\n\ntwo\n"), Both, QStringLiteral("Ctrl+A pixels")},
        {"selected line breaks drawn", QStringLiteral("one\n\ntwo three\nfour"), Both,
         QStringLiteral("caret@2 Shift+Down*3 pixels")},
        // The horizontal range follows the widest line.
        {"horizontal range shrinks", QStringLiteral("short\n") + QString(200, u'm') + QStringLiteral("\nshort"), NoWrap,
         QStringLiteral("Down End Home Shift+End 'x Up End")},
        // Page Up and Down keep the column and page as far.
        {"page down and up", hundreds, NoWrap, QStringLiteral("caret@12 PgDown*3 PgUp*4 Ctrl+End PgDown PgUp")},
        {"page up on the first page", hundreds, Both, QStringLiteral("caret@30 Down*3 PgUp")},
        {"page down on the last page", hundreds, Both, QStringLiteral("Ctrl+End Up*2 Home Right*4 PgDown")},
        {"page down and up in wrapped lines", wrapping, Wrap, QStringLiteral("caret@5 PgDown*3 PgUp*2")},
        // Tab stops in a line drawn in chunks are those of any other line (with wrap every row
        // starts at the left edge, and a long line's rows break at chunk edges).
        {"tabs in a long line", QString(QStringLiteral("ab\tcd\t")).repeated(1500) + QStringLiteral("\nx\ty"), NoWrap,
         QStringLiteral("caret@4000 End caret@7000 Right caret@8990 Down")},
        {"combining mark at a chunk edge", QString(1023, u'a') + QStringLiteral("e\u0301") + QString(5000, u'b'), Both,
         QStringLiteral("caret@1022 Right*3 Left*2 pixels")},
        {"right to left: arrows", rtl, Both,
         QStringLiteral("caret@16 Right*4 caret@16 Left*4 caret@29 Right*3 Left*5 caret@12 Left Right*2")},
        {"right to left: words", rtl, Both,
         QStringLiteral("caret@13 Ctrl+Right*2 caret@20 Ctrl+Left*3 Ctrl+Right*3 caret@33 Ctrl+Left*2 Ctrl+Right*3")},
        {"right to left: selecting", rtl, Both,
         QStringLiteral("caret@16 Shift+Right*3 Shift+Left*5 Right caret@17,20 Left caret@17,20 Right "
                        "caret@18 Ctrl+Shift+Right*2 Ctrl+Shift+Left*3 Left")},
        {"right to left: a long line", longRtl, Both,
         QStringLiteral("caret@4095 Right*3 Left*5 Ctrl+Right*3 Ctrl+Left*4 Shift+Right*2 Ctrl+Shift+Left*2 Left "
                        "caret@6 Ctrl+Left*2 Down Right*2 Ctrl+Right")},
        // Page Down with wrap pages through lines not laid out yet as far as through others.
        {"page down through wrapped lines not yet laid out", deepWrap, Wrap, QStringLiteral("caret@3 PgDown*6 PgUp*3")},
        {"page down through tall wrapped lines", tallWrap, Wrap, QStringLiteral("caret@3 PgDown*8 PgUp*3")},
        {"page down through mixed wrapped lines", mixedWrap, Wrap, QStringLiteral("caret@3 PgDown*8 PgUp*3")},
        {"page down through lines taller than a page", hugeWrap, Wrap, QStringLiteral("caret@3 PgDown*8 PgUp*3")},
        // The same with keys held down (no paint between them), with Shift, after a resize,
        // after Ctrl+End and Ctrl+Home, after wrap is turned on, in a few lines of many rows
        // each, and in lines past the long-line limit.
        {"page down held through wrapped lines", deepWrap, Wrap,
         QStringLiteral("caret@3 burst@6:PgDown PgDown burst@3:PgUp PgUp")},
        {"page up held from the end", deepWrap, Wrap, QStringLiteral("Ctrl+End burst@5:PgUp PgUp")},
        {"page down with shift through wrapped lines", deepWrap, Wrap,
         QStringLiteral("caret@3 Shift+PgDown*6 burst@3:Shift+PgDown Shift+PgUp*2")},
        {"page down after ctrl+end and ctrl+home", deepWrap, Wrap, QStringLiteral("Ctrl+End Ctrl+Home PgDown*6")},
        {"page down after a resize", deepWrap, Wrap,
         QStringLiteral("resize@500,600 caret@3 PgDown*4 Ctrl+Home resize@300,300 PgDown*4 burst@3:PgDown")},
        {"page down after wrap is turned on", deepWrap, NoWrap,
         QStringLiteral("wrap@on caret@3 PgDown*4 burst@3:PgDown")},
        {"page down through a few tall lines", fewTall, Wrap, QStringLiteral("caret@3 PgDown*8 burst@4:PgDown PgUp*3")},
        {"page down through wrapped lines past the long-line limit", longWrap, Wrap,
         QStringLiteral("caret@3 PgDown*8 burst@4:PgDown PgUp*2 burst@3:PgUp")},
        // Drag and drop within the pane: redo puts the caret after the dropped text; a selection
        // dropped onto itself becomes a caret at its end.
        {"drag-move, undo, redo", html, Both, QStringLiteral("caret@6,16 drag@30 Ctrl+Z Ctrl+Y")},
        {"drag-move back, undo, redo", html, Both, QStringLiteral("caret@30,40 drag@3 Ctrl+Z Ctrl+Y")},
        {"drag-move across lines, redo", html, Both, QStringLiteral("caret@50,56 drag@78 Ctrl+Z Ctrl+Y")},
        {"dropped onto itself", html, Both, QStringLiteral("caret@6,16 drag@10 Right")},
        {"dropped onto its edge", html, Both, QStringLiteral("caret@16,6 drag@16 Ctrl+Z")},
        // Under a length limit the pane has reached, a drag-move keeps all it moves.
        {"drag-move in a full pane", html, Both, QStringLiteral("full caret@6,16 drag@30 Ctrl+Z Ctrl+Y")},
        {"drag-move across lines in a full pane", html, Both, QStringLiteral("full caret@50,56 drag@78 Ctrl+Z")},
        {"drag-move in a long line", longLine, Both,
         QStringLiteral("caret@%1,%2 drag@%3 Ctrl+Z Ctrl+Y")
             .arg(longStart + 4090)
             .arg(longStart + 4100)
             .arg(longStart + 4200)},
        // Delete or Backspace at the end of a line, scrolled sideways, leaves the scroll.
        {"delete at a line end scrolled sideways", sideways, NoWrap,
         QStringLiteral("caret@%1 Up End Delete Delete Backspace").arg(sidewaysEnd)},
        {"delete at a line end scrolled sideways in a long line", longSideways, NoWrap,
         QStringLiteral("caret@%1 Up End Delete Delete").arg(longSidewaysEnd)},
        // Ctrl+K deletes to the end of the line.
        {"ctrl+k", html, Both, QStringLiteral("caret@10 Ctrl+K End Ctrl+K Ctrl+K Ctrl+Z Ctrl+Shift+Left Ctrl+K")},
        // Undo of a removal of many lines leaves the caret after all it put back, and so does
        // undo of typing over such a selection; redo, where the edit left it.
        {"undo of typing over many lines", hundreds, Both, QStringLiteral("caret@21,853 'x Ctrl+Z Ctrl+Y Ctrl+Z")},
        {"undo of deleting many lines, selected upwards", hundreds, Both,
         QStringLiteral("caret@853,21 Delete Ctrl+Z Ctrl+Y")},
        {"undo of a cut of many lines", hundreds, Both, QStringLiteral("caret@30,600 Ctrl+X Ctrl+Z")},
        // What already matched stays so.
        {"arrows, home, end", html, Both, QStringLiteral("Right*3 Down End Up Home Shift+Down Shift+End Left")},
        {"typing and undo", html, Both, QStringLiteral("caret@6 'new~text Backspace*2 Return 'x Ctrl+Z*2 Ctrl+Y")},
        {"click and shift-click", html, Both, QStringLiteral("click@12 sclick@40 sclick@3 click@70")},
        {"drag-select", html, Both, QStringLiteral("press@3 move@20 move@60 release@60")},
        {"long line: keys past the chunk edges", longLine, NoWrap,
         QStringLiteral("caret@%1 Shift+Right*3 End Shift+Home Home Down Up").arg(longStart + 1020)},
    };
    for (const Row &r : rows) {
        if (r.modes & NoWrap)
            QTest::newRow(r.name) << r.text << false << r.steps;
        if (r.modes & Wrap)
            QTest::newRow(qPrintable(QStringLiteral("wrap: ") + QLatin1String(r.name))) << r.text << true << r.steps;
    }
}

void TextViewTest::editsLikeAPlainTextEdit()
{
    QFETCH(QString, text);
    QFETCH(bool, wrap);
    QFETCH(QString, steps);
    QVERIFY(QGuiApplication::clipboard()->supportsSelection());

    auto setUp = [&](QAbstractScrollArea *w) {
        // The pane as the program sets it up: fixed-pitch font, dark colours, both scroll
        // bars without wrap, the vertical one with it; Tab moves the focus.
        QFont f(QStringLiteral("Fixedsys"));
        f.setStyleHint(QFont::TypeWriter);
        f.setPixelSize(13);
        w->setFont(f);
        QPalette p = w->palette();
        p.setColor(QPalette::Base, QColor(0x42, 0x41, 0x42));
        p.setColor(QPalette::Text, QColor(0xc6, 0xc7, 0xc6));
        w->setPalette(p);
        w->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        w->resize(393, 382);
    };

    m_view->setTabChangesFocus(true);
    m_view->setLineWrapMode(wrap ? TextView::WidgetWidth : TextView::NoWrap);
    setUp(m_view);
    Subject view;
    view.widget = m_view;
    view.cursor = [this] { return std::pair{m_view->textCursor().position(), m_view->textCursor().anchor()}; };
    view.select = [this](int anchor, int position) {
        Cursor c(m_view->document());
        c.setPosition(anchor);
        c.setPosition(position, Cursor::KeepAnchor);
        m_view->setTextCursor(c);
    };
    view.rectAt = [this](int position) { return m_view->positionRect(position); };
    view.text = [this] { return raw(*m_view); };
    view.positionAt = [this](QPoint p) { return m_view->positionAt(p); };
    view.setWrap = [this](bool on) {
        m_view->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        m_view->setLineWrapMode(on ? TextView::WidgetWidth : TextView::NoWrap);
    };
    view.fill = [this] {
        const qsizetype limit = raw(*m_view).size();
        m_view->setUserTextRule([this, limit](const QString &t, TextSource, const Cursor &replaced) {
            const qsizetype kept = raw(*m_view).size() - (replaced.selectionEnd() - replaced.selectionStart());
            return t.left(std::max<qsizetype>(0, limit - kept));
        });
    };

    QPlainTextEdit plain;
    plain.setTabChangesFocus(true);
    plain.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setUp(&plain);
    Subject reference;
    reference.widget = &plain;
    reference.cursor = [&] { return std::pair{plain.textCursor().position(), plain.textCursor().anchor()}; };
    reference.select = [&](int anchor, int position) {
        QTextCursor c(plain.document());
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        plain.setTextCursor(c);
    };
    reference.rectAt = [&](int position) {
        QTextCursor c(plain.document());
        c.setPosition(position);
        return plain.cursorRect(c);
    };
    reference.text = [&] { return plain.document()->toRawText(); };
    reference.positionAt = [&](QPoint p) { return plain.cursorForPosition(p).position(); };
    reference.setWrap = [&](bool on) {
        plain.setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        plain.setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    };

    const QStringList list = steps.split(u' ', Qt::SkipEmptyParts);
    auto start = [&](QAbstractScrollArea *w, const std::function<void()> &fill) {
        fill();
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->setFocus();
    };
    start(m_view, [&] { m_view->setPlainText(text); });
    const QList<Seen> a = run(view, list);
    m_view->hide();
    start(&plain, [&] { plain.setPlainText(text); });
    const QList<Seen> b = run(reference, list);
    plain.hide();
    QCOMPARE(a.size(), b.size());
    QVERIFY(!a.isEmpty());

    const QStringList lines = text.split(u'\n');
    QStringList expanded;
    for (const QString &token : list) {
        const qsizetype star = token.lastIndexOf(u'*');
        for (int i = 0; i < (star > 0 ? token.mid(star + 1).toInt() : 1); ++i)
            expanded << (star > 0 ? token.left(star) : token);
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        const Seen &x = a.at(i);
        const Seen &y = b.at(i);
        const QString where = QStringLiteral("after step %1 (%2): ").arg(i + 1).arg(expanded.value(i));
        QVERIFY2(x.text == y.text, qPrintable(where + firstDifference(x.text, y.text)));
        // With wrap, a line past the chunk size breaks its rows at chunk edges too: its
        // rows differ from a plain text edit's, and so does the caret's x.
        const bool chunkedRows =
            wrap && std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.size() > 4096; });
        // A long line is laid out a chunk at a time, so right-to-left runs in it are ordered
        // within each chunk, not across the line as a plain text edit orders them: its places
        // on screen differ, its caret moves must not.
        const bool chunkedBidi = std::any_of(lines.begin(), lines.end(), [](const QString &l) {
            return l.size() > 4096 && std::any_of(l.begin(), l.end(), [](QChar c) {
                       return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
                   });
        });
        const bool paged =
            expanded.value(i).contains(QStringLiteral("PgDown")) || expanded.value(i).contains(QStringLiteral("PgUp"));
        auto state = [&](const Seen &s, const Seen *before) {
            // A page down scrolls the row cut off at the bottom (or the first one below) to the top.
            const QString page = !paged || !before         ? QString()
                                 : s.top == before->bottom ? QStringLiteral(", paged to the bottom row")
                                                           : QStringLiteral(", not paged to the bottom row");
            if (s.wraps && paged && chunkedRows) {
                // Rows differ from a plain text edit's: what must agree is that a page is a page.
                return QStringLiteral("caret on row %1, ").arg(s.caretRow) +
                       (s.caretShown ? QStringLiteral("in view") : QStringLiteral("out of view")) + page;
            }
            const QString common = QStringLiteral("caret %1 anchor %2, horizontal %3 (%4), caret x %5")
                                       .arg(s.position)
                                       .arg(s.anchor)
                                       .arg(chunkedBidi ? -1 : s.hValue)
                                       .arg(s.hMax > 0 ? QStringLiteral("scrolls") : QStringLiteral("does not scroll"))
                                       .arg(chunkedRows || chunkedBidi ? -1 : s.caretX);
            // With wrap a plain text edit counts a line's rows only once it has laid the line
            // out, so its vertical range and place follow whatever it happened to lay out; the
            // view estimates unseen rows too. There, the caret must be in view in both, and a
            // page must start at the same place.
            if (s.wraps)
                return common +
                       (s.caretShown ? QStringLiteral(", caret in view") : QStringLiteral(", caret out of view")) +
                       (paged ? QStringLiteral(", top %1").arg(s.top) + page : QString());
            return common + QStringLiteral(", vertical %1 of %2, caret y %3").arg(s.vValue).arg(s.vMax).arg(s.caretY);
        };
        const Seen *xBefore = i > 0 ? &a.at(i - 1) : nullptr;
        const Seen *yBefore = i > 0 ? &b.at(i - 1) : nullptr;
        QVERIFY2(state(x, xBefore) == state(y, yBefore),
                 qPrintable(where + QStringLiteral("\n   view: ") + state(x, xBefore) + QStringLiteral("\n  plain: ") +
                            state(y, yBefore)));
        QVERIFY2(x.primary == y.primary, qPrintable(where + QStringLiteral("primary selection \"%1\" / \"%2\"")
                                                                .arg(x.primary.left(80), y.primary.left(80))));
        if (!chunkedRows)
            QVERIFY2(x.pixels == y.pixels, qPrintable(where + QStringLiteral("drawn differently")));
    }
}

QTEST_MAIN(TextViewTest)
#include "textview_test.moc"
