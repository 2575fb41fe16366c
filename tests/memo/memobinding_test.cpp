// Stored properties of the editor pane as the pane shows them and as they act on what
// the user enters, whichever way it comes.

#include "memo.h"
#include "memobinding.h"
#include "memoproperties.h"
#include "codepage.h"
#include "componentres.h"
#include "exceptions.h"
#include "readcontext.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include <algorithm>

using namespace tess;

// Drives a live editor pane through its binding and compares the pane's text, cursor shape and
// colours with what the stored record asks for. Qt Test calls init before and cleanup after each
// data row, so no text, undo history or setting passes from one row to the next. The entry tests
// go through setUp, which fills the record, applies it and shows the window, and then send key,
// clipboard, drop, input method or accessibility input to the pane. The last test uses the record
// as the target of the resource reader and compares two ways of loading the same bytes.
class TestMemoBinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void typingFollowsTheStoredRules_data();
    void typingFollowsTheStoredRules();
    void everyOtherWayInFollowsTheSameRules_data();
    void everyOtherWayInFollowsTheSameRules();
    void copyAndPasteKeepTheTextAsItIs();
    void everyCursorIdentifierShowsItsOwnShape();
    void everySystemColourIdentifierHasAPaletteRole();
    void joinedLinesReadAsTheListDoes_data();
    void joinedLinesReadAsTheListDoes();

private:
    void setUp(int maxLength, int charCase, bool wantReturns, const QString &text);

    // The pane is created with this widget as its parent, so deleting the parent in cleanup takes
    // the pane with it. The pane must not be deleted separately afterwards.
    QWidget *m_parent = nullptr;
    TMemo *m_memo = nullptr;
    MemoBinding *m_binding = nullptr;
};

void TestMemoBinding::init()
{
    m_parent = new QWidget;
    m_memo = new TMemo(m_parent);
    m_memo->resize(300, 200);
    m_binding = new MemoBinding(*m_memo, *m_parent);
}

void TestMemoBinding::cleanup()
{
    delete m_parent;
}

void TestMemoBinding::setUp(int maxLength, int charCase, bool wantReturns, const QString &text)
{
    m_binding->record().maxLength = maxLength;
    m_binding->record().charCase = TEditCharCase(charCase);
    m_binding->record().wantReturns = wantReturns;
    // apply(true) also carries the record's text to the pane, so the lines are emptied first and
    // text is then the only content.
    m_binding->record().lines.clear();
    m_binding->apply(true);
    m_memo->lines().setText(text);
    // Input that goes to the caret must land behind the starting text, because the expected
    // strings are that text followed by what was entered.
    m_memo->moveCursor(tess::editor::TextView::End);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent));
    m_memo->setFocus();
}

// All rows replay one key sequence and differ only in the record and the expected text. With
// maxLength 5, "ab" takes two units, the first break two more and "C" the fifth, so "d" and
// everything typed later is refused. In the rows without a limit, Alt+Enter and Ctrl+Shift+Enter
// together add just one break, the one between "g" and "h".
void TestMemoBinding::typingFollowsTheStoredRules_data()
{
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("charCase");
    QTest::addColumn<bool>("wantReturns");
    QTest::addColumn<QString>("expected");
    // Typed: "ab", Enter, "Cd", Ctrl+Enter, "e", Shift+Enter, "f", Shift+keypad Enter, "g",
    // Alt+Enter, Ctrl+Shift+Enter, "h".
    QTest::newRow("defaults") << 0 << int(TEditCharCase::ecNormal) << true
                              << QStringLiteral("ab\r\nCd\r\ne\r\nf\r\ng\r\nh");
    // Without WantReturns only Ctrl+Enter breaks the line.
    QTest::newRow("no returns") << 0 << int(TEditCharCase::ecNormal) << false << QStringLiteral("abCd\r\nefg\r\nh");
    QTest::newRow("upper case") << 0 << int(TEditCharCase::ecUpperCase) << true
                                << QStringLiteral("AB\r\nCD\r\nE\r\nF\r\nG\r\nH");
    QTest::newRow("lower case") << 0 << int(TEditCharCase::ecLowerCase) << true
                                << QStringLiteral("ab\r\ncd\r\ne\r\nf\r\ng\r\nh");
    // A line break counts two units, as in the text.
    QTest::newRow("max length 5") << 5 << int(TEditCharCase::ecNormal) << true << QStringLiteral("ab\r\nC");
}

void TestMemoBinding::typingFollowsTheStoredRules()
{
    QFETCH(int, maxLength);
    QFETCH(int, charCase);
    QFETCH(bool, wantReturns);
    QFETCH(QString, expected);
    setUp(maxLength, charCase, wantReturns, QString());

    QTest::keyClicks(m_memo, QStringLiteral("ab"));
    QTest::keyClick(m_memo, Qt::Key_Return);
    QTest::keyClicks(m_memo, QStringLiteral("Cd"));
    QTest::keyClick(m_memo, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(m_memo, QStringLiteral("e"));
    QTest::keyClick(m_memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(m_memo, QStringLiteral("f"));
    // The keypad key has its own code, Key_Enter rather than Key_Return, so handling one of the
    // two does not cover the other.
    QTest::keyClick(m_memo, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    QTest::keyClicks(m_memo, QStringLiteral("g"));
    QTest::keyClick(m_memo, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClick(m_memo, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClicks(m_memo, QStringLiteral("h"));
    QCOMPARE(m_memo->lines().text(), expected);
    // The line count must agree with the breaks in the text: "ab\r\nC" has one break and so two
    // lines.
    QCOMPARE(m_memo->lines().count(), int(expected.count(QStringLiteral("\r\n")) + 1));
}

// The loop repeats the same five rules for four ways in, so a rule that holds only for, say,
// pasting fails under the name of the way that misses it. Rows that make sense for one way only
// follow after the loop.
void TestMemoBinding::everyOtherWayInFollowsTheSameRules_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("charCase");
    QTest::addColumn<QString>("mimeType"); // what the source offers besides plain text, first
    QTest::addColumn<QByteArray>("mimeData");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("expected"); // the pane held "ab" before, caret at the end

    const int normal = int(TEditCharCase::ecNormal);
    const int upper = int(TEditCharCase::ecUpperCase);
    const int lower = int(TEditCharCase::ecLowerCase);
    for (const char *way : {"paste", "drop", "input method", "accessibility"}) {
        const QByteArray w(way);
        const QString name = QString::fromLatin1(way);
        // Line feed, U+2028, carriage return and U+2029 each count as one break and are stored as
        // "\r\n", which makes five lines out of "ab1" to "5".
        QTest::newRow(w + ": line breaks")
            << name << 0 << normal << QString() << QByteArray() << QStringLiteral("1\n2\u20283\r4\u20295")
            << QStringLiteral("ab1\r\n2\r\n3\r\n4\r\n5");
        // "ab" already holds two of the five units, so three of the five entered characters fit.
        QTest::newRow(w + ": over MaxLength is cut")
            << name << 5 << normal << QString() << QByteArray() << QStringLiteral("cdefg") << QStringLiteral("abcde");
        // After "ab" and "c" one unit of the four is left, but a break needs two. The break is
        // dropped whole, and "d" does not move up into the free unit.
        QTest::newRow(w + ": never half a line break")
            << name << 4 << normal << QString() << QByteArray() << QStringLiteral("c\nd") << QStringLiteral("abc");
        // The accented letter shows that the case change reaches beyond ASCII.
        QTest::newRow(w + ": upper case") << name << 0 << upper << QString() << QByteArray()
                                          << QStringLiteral("cd\u00e9") << QStringLiteral("abCD\u00c9");
        QTest::newRow(w + ": lower case, then cut")
            << name << 4 << lower << QString() << QByteArray() << QStringLiteral("XYZ") << QStringLiteral("abxy");
    }
    // Rich sources give their plain text, never formatting, lists or tables.
    QTest::newRow("paste: HTML") << QStringLiteral("paste") << 0 << normal << QStringLiteral("text/html")
                                 << QByteArray("<table><tr><td>x</td><td>y</td></tr></table>") << QStringLiteral("x y")
                                 << QStringLiteral("abx y");
    // The list markers belong to the plain text and stay. The final line feed becomes a break too,
    // so the pane ends with an empty line.
    QTest::newRow("paste: markdown") << QStringLiteral("paste") << 0 << normal << QStringLiteral("text/markdown")
                                     << QByteArray("* x\n* y\n") << QStringLiteral("* x\n* y\n")
                                     << QStringLiteral("ab* x\r\n* y\r\n");
    // A reader's replace frees the room of what it replaces, as typing over a selection does.
    QTest::newRow("accessibility replace: over MaxLength is cut")
        << QStringLiteral("accessibility replace") << 3 << upper << QString() << QByteArray() << QStringLiteral("wxyz")
        << QStringLiteral("WXY");
    QTest::newRow("drop: HTML") << QStringLiteral("drop") << 0 << normal << QStringLiteral("text/html")
                                << QByteArray("<ul><li>x</li></ul>") << QStringLiteral("x") << QStringLiteral("abx");
}

void TestMemoBinding::everyOtherWayInFollowsTheSameRules()
{
    QFETCH(QString, way);
    QFETCH(int, maxLength);
    QFETCH(int, charCase);
    QFETCH(QString, mimeType);
    QFETCH(QByteArray, mimeData);
    QFETCH(QString, entered);
    QFETCH(QString, expected);
    setUp(maxLength, charCase, true, QStringLiteral("ab"));

    // Hands out a new object on the heap, and its owner depends on the way in: the clipboard takes
    // it over, while drag events only point to it, so the drop branch holds it itself.
    auto source = [&] {
        auto *mime = new QMimeData;
        // QMimeData lists its formats in the order they were set. The rich format therefore comes
        // ahead of the plain text, and a pane that took the first format it knows would show up
        // here.
        if (!mimeType.isEmpty())
            mime->setData(mimeType, mimeData);
        mime->setText(entered);
        return mime;
    };
    if (way == u"paste") {
        QApplication::clipboard()->setMimeData(source());
        QTest::keyClick(m_memo, Qt::Key_V, Qt::ControlModifier);
    } else if (way == u"drop") {
        std::unique_ptr<QMimeData> mime(source());
        // The caret stands behind "ab" after setUp, so a drop at its centre inserts at the end,
        // where the expected text wants it.
        const QPoint at = m_memo->cursorRect().center();
        // Drag events are sent to the viewport directly, without a real drag. The enter event has
        // to be accepted first, as a real drag would not deliver a drop otherwise.
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_memo->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_memo->viewport(), &drop);
    } else if (way.startsWith(u"accessibility")) {
        QAccessibleInterface *pane = QAccessible::queryAccessibleInterface(m_memo);
        QVERIFY(pane && pane->editableTextInterface());
        // Offset 2 is the place right behind "ab", and the range 0 to 2 covers both of its
        // characters. In the replace row those two units are freed first, so with maxLength 3
        // three characters of "wxyz" fit and come out as "WXY".
        if (way == u"accessibility")
            pane->editableTextInterface()->insertText(2, entered);
        else
            pane->editableTextInterface()->replaceText(0, 2, entered);
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(entered);
        QApplication::sendEvent(m_memo, &commit);
    }
    QCOMPARE(m_memo->lines().text(), expected);
    // One undo takes the whole entry back.
    m_memo->undo();
    // Cutting, case change and break conversion must all be part of one undo step. A second step
    // would leave some half-converted text here, and a step merged with setUp would lose "ab".
    QCOMPARE(m_memo->lines().text(), QStringLiteral("ab"));
}

void TestMemoBinding::copyAndPasteKeepTheTextAsItIs()
{
    // Characters a text container may reserve, and one a plain text edit turns into a space.
    const QString text = QStringLiteral("a\u00a0b\ufdd0c\ufdd1d\ufdec\ufdefe\r\nf");
    setUp(0, int(TEditCharCase::ecNormal), true, text);
    m_memo->selectAll();
    QTest::keyClick(m_memo, Qt::Key_C, Qt::ControlModifier);
    // The clipboard gets "\n" between lines although the pane's own text has "\r\n". The special
    // characters must come through unchanged.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a\u00a0b\ufdd0c\ufdd1d\ufdec\ufdefe\nf"));
    // Drops the selection made for copying. Pasting over it would replace the text by itself, and
    // the result would look the same as if nothing had been pasted.
    m_memo->moveCursor(tess::editor::TextView::End);
    QTest::keyClick(m_memo, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_memo->lines().text(), text + text);
}

void TestMemoBinding::everyCursorIdentifierShowsItsOwnShape()
{
    // Several identifiers share a shape, such as crHourGlass and crSQLWait. crDefault is the
    // I-beam here because the pane is a text editor, not the arrow.
    const std::pair<const char *, Qt::CursorShape> shapes[] = {
        {"crDefault", Qt::IBeamCursor},      {"crArrow", Qt::ArrowCursor},
        {"crCross", Qt::CrossCursor},        {"crIBeam", Qt::IBeamCursor},
        {"crSizeNESW", Qt::SizeBDiagCursor}, {"crSizeNS", Qt::SizeVerCursor},
        {"crSizeNWSE", Qt::SizeFDiagCursor}, {"crSizeWE", Qt::SizeHorCursor},
        {"crUpArrow", Qt::UpArrowCursor},    {"crHourGlass", Qt::WaitCursor},
        {"crDrag", Qt::DragMoveCursor},      {"crNoDrop", Qt::ForbiddenCursor},
        {"crHSplit", Qt::SplitHCursor},      {"crVSplit", Qt::SplitVCursor},
        {"crMultiDrag", Qt::DragCopyCursor}, {"crSQLWait", Qt::WaitCursor},
        {"crNo", Qt::ForbiddenCursor},       {"crAppStart", Qt::BusyCursor},
        {"crHelp", Qt::WhatsThisCursor},     {"crHandPoint", Qt::PointingHandCursor},
        {"crSizeAll", Qt::SizeAllCursor},    {"crSize", Qt::SizeAllCursor},
    };
    // Every identifier the state file may hold for the pane's Cursor.
    const auto &props = memoDescriptor().props;
    const auto cursorProp =
        std::find_if(props.begin(), props.end(), [](const PropDesc &p) { return p.name == "Cursor"; });
    QVERIFY(cursorProp != props.end());
    const std::span<const IdentPair> identifiers = cursorProp->identMap;
    // Equal sizes, together with the lookup by name below, make an identifier added to the map
    // fail until it has a row here.
    QCOMPARE(identifiers.size(), std::size(shapes));
    for (const IdentPair &ident : identifiers) {
        const auto row =
            std::find_if(std::begin(shapes), std::end(shapes), [&](const auto &s) { return ident.name == s.first; });
        QVERIFY2(row != std::end(shapes), ident.name.data());
        m_binding->record().cursor = ident.value;
        m_binding->apply(false);
        // The shape is read from the viewport, the child widget that lies under the mouse in a
        // scrolling view, and not from the pane around it.
        QVERIFY2(m_memo->viewport()->cursor().shape() == row->second, ident.name.data());
    }
    // crNone has no row in the table, yet the record can hold its value; it must hide the pointer.
    m_binding->record().cursor = crNone;
    m_binding->apply(false);
    QCOMPARE(m_memo->viewport()->cursor().shape(), Qt::BlankCursor);
}

void TestMemoBinding::everySystemColourIdentifierHasAPaletteRole()
{
    int systemColours = 0;
    for (const IdentPair &ident : colourIdentifiers()) {
        // System colours are told apart by a top byte of 0xFF: 0xFF000018 passes the mask, while a
        // plain colour such as 0x000000FF is skipped. The cast to an unsigned type keeps the
        // comparison free of sign.
        if ((std::uint32_t(ident.value) & 0xFF000000u) != 0xFF000000u)
            continue;
        ++systemColours;
        QVERIFY2(systemColourRole(ident.value).has_value(), ident.name.data());
    }
    // Without this count the loop would also pass if the mask matched nothing or an identifier had
    // dropped out of the list.
    QCOMPARE(systemColours, 30);
    QCOMPARE(toQColor(clWindow), QApplication::palette().color(QPalette::Base));
    QCOMPARE(toQColor(static_cast<TColor>(0xFF000018u)),
             QApplication::palette().color(QPalette::ToolTipBase)); // clInfoBk
}

void TestMemoBinding::joinedLinesReadAsTheListDoes_data()
{
    QTest::addColumn<QStringList>("lines");
    const QString nul(1, QChar(0));
    QTest::newRow("none") << QStringList();
    QTest::newRow("one empty") << QStringList{QString()};
    QTest::newRow("plain") << QStringList{QStringLiteral("<p>one</p>"), QString(), QStringLiteral("three")};
    // Breaks at the edges of neighbouring lines, such as "a\r" before "\nb", could pair up with
    // each other or with the separator once the lines are joined.
    QTest::newRow("breaks inside lines") << QStringList{QStringLiteral("a\r"),    QStringLiteral("\nb"),
                                                        QStringLiteral("c\r\nd"), QStringLiteral("\r"),
                                                        QStringLiteral("\n"),     QStringLiteral("e\n\r")};
    QTest::newRow("U+0000 cuts its line only")
        << QStringList{QStringLiteral("ab") + nul + QStringLiteral("cd"), nul, QStringLiteral("after")};
    // Covers lengths on both sides of 255, Latin-1 and Chinese text, a leading U+FEFF, an unpaired
    // surrogate and a long run of non-ASCII characters.
    QTest::newRow("every form of string") << QStringList{QString(255, u'x'),           QString(256, u'y'),
                                                         QStringLiteral("caf\u00e9"),  QStringLiteral("\u4e2d\u6587"),
                                                         QStringLiteral("\ufeffmark"), QString(1, QChar(0xD800)) + u'z',
                                                         QString(300, u'\u00e9')};
}

// A state file read with the lines joined leaves the pane as the list of lines does: the same
// text, the same error, for whole and truncated files, every capacity around the cut, and
// 8-bit decoders that keep ASCII and that do not.
void TestMemoBinding::joinedLinesReadAsTheListDoes()
{
    QFETCH(QStringList, lines);
    MemoRecord stored;
    stored.lines = lines;
    QByteArray file;
    writeComponentRes(file, QStringLiteral("TMemo"), stored);

    struct Outcome
    {
        QString text;
        QString error;
    };
    // Loads bytes into a fresh record and then the pane, either as a list or joined, and returns
    // all that can be compared. The same pane serves all calls, so each call sets everything that
    // an earlier one may have changed.
    auto read = [&](QByteArrayView bytes, bool joined, AnsiDecoder decode, qsizetype capacity) {
        m_memo->setCapacity(capacity);
        m_binding->record() = MemoRecord();
        m_binding->record().joinedLines.wanted = joined;
        // The joined reader gets the same capacity as the pane, so both ways have to cut at the
        // same character.
        m_binding->record().joinedLines.capacity = capacity;
        ReadContext context;
        context.decodeAnsi = decode;
        Outcome o;
        try {
            readComponentRes(bytes, m_binding->record(), context);
        } catch (const Exception &e) {
            o.error = e.message();
        }
        // The record is applied even after a failed read, since what was read before the error
        // must look the same both ways.
        try {
            m_binding->apply(true);
        } catch (const Exception &e) {
            // The bar keeps the two stages apart: "|x" is an error from applying alone, "x|y" one
            // from each stage.
            o.error += u'|' + e.message();
        }
        o.text = m_memo->lines().text();
        return o;
    };
    const AnsiDecoder decoders[] = {
        decodeLatin1,
        [](QByteArrayView b) { return CodePage::fromNumber(936).decode(b); },
        [](QByteArrayView b) { return QString::fromLatin1(b).replace(u'a', u'\u00e4'); },
    };
    // The uncut length under Latin-1 is the centre of the capacities tried. For a text of 20 units
    // they run from 16 to 21, besides 0 to 3 and the normal capacity; for an empty one the lower
    // end stops at 0.
    const qsizetype full = read(file, false, decodeLatin1, memoCapacity).text.size();
    std::vector<qsizetype> capacities = {memoCapacity, 0, 1, 2, 3};
    for (qsizetype c = std::max<qsizetype>(0, full - 4); c <= full + 1; ++c)
        capacities.push_back(c);
    for (const AnsiDecoder decode : decoders) {
        for (const qsizetype capacity : capacities) {
            const Outcome list = read(file, false, decode, capacity);
            const Outcome joined = read(file, true, decode, capacity);
            QCOMPARE(joined.text, list.text);
            QCOMPARE(joined.error, list.error);
        }
        // Tries every proper prefix of the file, from no bytes to one byte short, so the cut also
        // falls inside length fields and characters. The view does not copy the bytes.
        for (qsizetype cut = 0; cut < file.size(); ++cut) {
            const QByteArrayView part(file.constData(), cut);
            const Outcome list = read(part, false, decode, memoCapacity);
            const Outcome joined = read(part, true, decode, memoCapacity);
            QCOMPARE(joined.text, list.text);
            QCOMPARE(joined.error, list.error);
        }
    }
    m_memo->setCapacity(memoCapacity);
}

QTEST_MAIN(TestMemoBinding)
#include "memobinding_test.moc"
