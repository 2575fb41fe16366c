// The long-line measurements: kept up to date edit by edit, they must give the same places
// as measuring the edited text afresh, and those places must be where the whole line laid
// out at once puts them.

#include "scripttext.h"
#include "viewlayout.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextLayout>

using namespace tess::editor;
using tess::test::script;

namespace {

// Both the layouts under test and the wholeLineX reference use this font, so their x values can be
// compared. The size is in pixels, not points, so it does not depend on the screen's resolution.
QFont editorFont()
{
    QFont f(QStringLiteral("Fixedsys"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(13);
    return f;
}

// x of offset in one block, the whole line laid out in one piece.
qreal wholeLineX(const QString &line, const QFont &font, int offset)
{
    QTextLayout layout(line, font);
    QTextOption option;
    // With wrapping on, createLine could stop early, and cursorToX can only answer for the text
    // its own line holds.
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    l.setLineWidth(1e6);
    layout.endLayout();
    return l.cursorToX(offset);
}

} // namespace

// Places are checked against three references: a plain QTextLayout of the whole line, a ViewLayout
// built anew after every edit, and the way back through offsetAt. The last test checks wrapped
// rows for gaps and overlaps instead.
class ViewLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placesMatchTheWholeLineLaidOut_data();
    void placesMatchTheWholeLineLaidOut();
    void editsKeepTheMeasurementsOfAFreshLayout();
    void offsetAtIsTheInverseOfPlace();
    void wrappedLongLineRowsCoverTheLineOnce();
};

void ViewLayoutTest::placesMatchTheWholeLineLaidOut_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("ascii, shaped without shaping") << script(20000);
    // Wide, combining and supplementary characters go through the shaper chunk by chunk.
    QString mixed;
    // The pattern is 18 units long, so the loop ends at 667 copies, 12006 units. As 18 does not
    // divide 1024, cuts near multiples of 1024 meet different characters.
    while (mixed.size() < 12000)
        mixed += QStringLiteral("abc \u4e2d\u6587 e\u0301 \U0001F600 x=1; ");
    QTest::newRow("mixed scripts") << mixed;
    // Tab stops are the line's own in every chunk, wherever the chunk starts.
    QTest::newRow("tabs") << QString(QStringLiteral("ab\tcd\t")).repeated(3000);
    // A letter and its combining mark stay in one chunk.
    QTest::newRow("combining mark at a chunk edge") << QString(1023, u'a') + QStringLiteral("e\u0301") + script(9000);
}

void ViewLayoutTest::placesMatchTheWholeLineLaidOut()
{
    QFETCH(QString, line);
    Document doc;
    doc.setLines(tess::TextLines::fromText(QStringLiteral("short\n") + line + QStringLiteral("\nend")));
    ViewLayout layout(doc);
    layout.setFont(editorFont());
    layout.setWidth(380, false);
    const Block block = doc.findBlockByNumber(1);
    // A block's length includes its separator, hence the minus one. A line under the threshold
    // would leave the long-line measuring untested.
    QVERIFY(block.length() - 1 > ViewLayout::longLineLength);
    // Stopping at the segment that reaches the line's end keeps line.at below in range; the length
    // check ends the loop on an empty segment.
    for (ViewLayout::Segment seg = layout.segmentAt(block, 0); seg.length > 0 && seg.start + seg.length < line.size();
         seg = layout.nextSegment(block, seg)) {
        const QChar next = line.at(seg.start + seg.length);
        QVERIFY2(!next.isMark() && !next.isLowSurrogate(), qPrintable(QString::number(seg.start + seg.length)));
    }
    for (int offset : {0, 1, 1023, 1024, 1025, 5000, int(line.size()) / 2, int(line.size()) - 1, int(line.size())}) {
        // The middle of a surrogate pair is no caret position, so the offset moves past the low
        // half.
        if (offset > 0 && offset < line.size() && line.at(offset).isLowSurrogate())
            ++offset;
        const ViewLayout::Place p = layout.place(block, offset);
        QCOMPARE(p.row, 0);
        // Chunks are shaped apart: a pair that kerns across an edge may move a little.
        const qreal expected = wholeLineX(line, editorFont(), offset);
        // The allowance grows with the distance, since small differences at the edges add up: at x
        // = 50000 it is 2 + 5 = 7 pixels.
        QVERIFY2(std::abs(p.x - expected) < 2 + expected * 1e-4,
                 qPrintable(QStringLiteral("offset %1: %2 vs %3").arg(offset).arg(p.x).arg(expected)));
    }
}

void ViewLayoutTest::editsKeepTheMeasurementsOfAFreshLayout()
{
    // Random typing, deleting, breaking and joining lines around chunk edges: the
    // measurements updated edit by edit must equal those of the text measured afresh.
    Document doc;
    doc.setLines(tess::TextLines::fromText(script(9000) + QStringLiteral("\n") + script(7000) + QStringLiteral("\nx")));
    ViewLayout kept(doc);
    kept.setFont(editorFont());
    kept.setWidth(380, false);
    // The connection is direct, so kept is updated inside each edit, before the comparison below.
    // It is made after setLines, so only the random edits arrive here.
    QObject::connect(&doc, &Document::contentsChange, &doc,
                     [&](int from, int removed, int added) { kept.contentsChanged(from, removed, added); });
    for (Block b = doc.firstBlock(); b.isValid(); b = b.next())
        kept.place(b, 0); // measured before the edits
    // A fixed seed repeats the same edits on every run, so a step number in a failure message can
    // be reproduced.
    QRandomGenerator random(12);
    for (int step = 0; step < 300; ++step) {
        Cursor c(&doc);
        const int length = doc.characterCount() - 1;
        // The range includes length itself, so edits also happen at the very end of the text.
        const int at = random.bounded(length + 1);
        c.setPosition(at);
        switch (random.bounded(5)) {
        case 0: c.insertText(QStringLiteral("typed")); break;
        case 1: c.insertText(QString(random.bounded(3000), u'w')); break;
        case 2:
            // The selection may span line breaks, and removing it then joins lines. With length
            // 5000, at 4000 and a draw of 2000, it stops at 5000.
            c.setPosition(std::min(length, at + random.bounded(2500)), Cursor::KeepAnchor);
            c.removeSelectedText();
            break;
        case 3: c.insertText(QStringLiteral("\n")); break;
        default:
            // At a line's end the one unit removed is the break, which joins two lines; at the end
            // of the text the selection is empty and nothing changes.
            c.setPosition(std::min(length, at + 1), Cursor::KeepAnchor);
            c.removeSelectedText();
            break;
        }
        ViewLayout fresh(doc);
        fresh.setFont(editorFont());
        fresh.setWidth(380, false);
        // Lines the edit did not touch are compared too: their measurements must stay with them
        // when breaks above change their block numbers.
        for (Block b = doc.firstBlock(); b.isValid(); b = b.next()) {
            const int end = b.length() - 1;
            for (int offset : {0, end / 3, end / 2, end}) {
                const qreal a = kept.place(b, offset).x;
                const qreal f = fresh.place(b, offset).x;
                QVERIFY2(std::abs(a - f) < 0.01, qPrintable(QStringLiteral("step %1 block %2 offset %3: %4 vs %5")
                                                                .arg(step)
                                                                .arg(b.blockNumber())
                                                                .arg(offset)
                                                                .arg(a)
                                                                .arg(f)));
            }
            // The pieces it draws tile the line, each where the fresh layout puts its start.
            int expected = 0;
            // A negative length ends the walk. An empty line gives one segment of length zero, and
            // the break below leaves after it, as after any segment covering the whole line.
            for (ViewLayout::Segment seg = kept.segmentAt(b, 0); seg.length >= 0; seg = kept.nextSegment(b, seg)) {
                QCOMPARE(seg.start, expected);
                QVERIFY(seg.length > 0 || end == 0);
                QVERIFY2(std::abs(seg.x - fresh.place(b, seg.start).x) < 0.01, qPrintable(QString::number(step)));
                expected += seg.length;
                if (seg.length == end)
                    break;
            }
            QCOMPARE(expected, end);
        }
    }
}

void ViewLayoutTest::offsetAtIsTheInverseOfPlace()
{
    Document doc;
    doc.setLines(tess::TextLines::fromText(script(50000)));
    ViewLayout layout(doc);
    layout.setFont(editorFont());
    const Block block = doc.firstBlock();
    // The same layout object serves both modes, so measurements from the unwrapped pass must not
    // leak into the wrapped one.
    for (bool wrap : {false, true}) {
        layout.setWidth(300, wrap);
        for (int offset : {0, 7, 1024, 2047, 2048, 25000, 49999, 50000}) {
            const ViewLayout::Place p = layout.place(block, offset);
            QVERIFY2(layout.offsetAt(block, p.row, p.x) == offset,
                     qPrintable(QStringLiteral("wrap %1 offset %2 row %3 x %4 back %5")
                                    .arg(wrap)
                                    .arg(offset)
                                    .arg(p.row)
                                    .arg(p.x)
                                    .arg(layout.offsetAt(block, p.row, p.x))));
        }
    }
}

void ViewLayoutTest::wrappedLongLineRowsCoverTheLineOnce()
{
    Document doc;
    doc.setLines(tess::TextLines::fromText(script(30000)));
    ViewLayout layout(doc);
    layout.setFont(editorFont());
    layout.setWidth(300, true);
    const Block block = doc.firstBlock();
    const int rows = layout.blockRows(block);
    int expectedStart = 0;
    for (int row = 0; row < layout.blockRows(block); ++row) {
        const auto [first, end] = layout.rowRange(block, row);
        QCOMPARE(first, expectedStart);
        QVERIFY(end >= first);
        // The next row starts one past this row's end: a row ending at 40 is followed by one
        // starting at 41. The last row ends at the line's length, so nothing is added.
        expectedStart = end + (end < block.length() - 1 ? 1 : 0);
        // A row's first offset must be placed on that row, not at the end of the row above.
        QCOMPARE(layout.place(block, first).row, row);
    }
    QCOMPARE(expectedStart, block.length() - 1);
    // A lower bound of 700 rows: at 7 pixels a character, 30000 characters take 210000 pixels,
    // split over a width of 300.
    QVERIFY(rows > 30000 * 7 / 300);
    // The document has a single block, so its line count, which counts wrapped rows, must equal
    // that block's rows.
    QCOMPARE(doc.lineCount(), layout.blockRows(block));
}

QTEST_MAIN(ViewLayoutTest)
#include "viewlayout_test.moc"
