// Character columns kept from checkpoints, edit by edit, against counting the line afresh,
// in lines that cross several checkpoints and with clusters of two to four units.

#include "charactercolumns.h"
#include "document.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace tess::editor;

namespace {

// Character boundaries of a line, counted afresh.
std::vector<int> boundaries(const QString &line)
{
    std::vector<int> b{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        b.push_back(int(p));
    return b;
}

const QString pieces[] = {QStringLiteral("a"),       QStringLiteral("\U0001F600"),
                          QStringLiteral("e\u0301"), QStringLiteral("\U0001F469\u200D\U0001F4BB"),
                          QStringLiteral(" "),       QStringLiteral("\u05e9")};

QString randomText(QRandomGenerator &random, int units)
{
    QString s;
    while (s.size() < units)
        s += pieces[random.bounded(int(std::size(pieces)))];
    return s;
}

} // namespace

class CharacterColumnsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnsFollowEdits();
    void slicedColumnsFollowUndoAndRedo();
    void boundaryAfterAPlaceInsideACharacter();
};

void CharacterColumnsTest::columnsFollowEdits()
{
    QRandomGenerator random(28);
    Document doc;
    const int longUnits = 3 * CharacterColumns::step + 500;
    // Plain units, with a mark just after a segment's length and an emoji across the next.
    const int step = CharacterColumns::step;
    const QString asciiWithMarks = QString(step, u'x') + QStringLiteral("\u0301") + QString(step - 2, u'y') +
                                   QStringLiteral("\U0001F600") + QString(step, u'z') + QStringLiteral("e\u0301");
    doc.setLines(tess::TextLines::fromText(QStringLiteral("first \U0001F600 line\n") + randomText(random, longUnits) +
                                           QStringLiteral("\n") + asciiWithMarks + QStringLiteral("\nlast e\u0301")));
    CharacterColumns columns(doc);
    QObject::connect(&doc, &Document::contentsChange, &doc,
                     [&](int from, int removed, int added) { columns.contentsChanged(from, removed, added); });
    int caretLine = 1;
    for (int round = 0; round < 40; ++round) {
        // Ask about places in every line; the long one (the one edited most) last, so that
        // what was counted in it meets the next edit.
        for (int line : {caretLine, 1, 0, 2, doc.blockCount() - 1, 1}) {
            const Block block = doc.findBlockByNumber(line);
            const QString text = block.text();
            const std::vector<int> b = boundaries(text);
            for (int k = 0; k < 6; ++k) {
                const size_t i = size_t(random.bounded(int(b.size())));
                QCOMPARE(columns.column(block.position() + b[i]), qint64(i));
                QCOMPARE(columns.position(block, qint64(i)), block.position() + b[i]);
            }
            QCOMPARE(columns.position(block, qint64(b.size()) + 1000), block.position() + int(text.size()));
            QCOMPARE(columns.position(block, std::numeric_limits<qint64>::max()), block.position() + int(text.size()));
        }
        // An edit somewhere: typing, a deletion, a mark typed after a letter, a line break.
        Cursor c(&doc);
        const Block longLine = doc.findBlockByNumber(1);
        const int at = round % 5 == 4 ? random.bounded(doc.characterCount() - 1)
                                      : longLine.position() + random.bounded(longLine.length());
        c.setPosition(characterBoundaryAtOrAfter(doc, at));
        if (round % 8 == 6) {
            // At the end of the long line's first segment: the last boundary within a step.
            const std::vector<int> b = boundaries(longLine.text());
            c.setPosition(longLine.position() + *(std::upper_bound(b.begin(), b.end(), CharacterColumns::step) - 1));
        }
        c.beginEditBlock();
        switch (round % 4) {
        case 0: c.insertText(randomText(random, 1 + random.bounded(8))); break;
        case 1:
            c.setPosition(characterBoundaryAtOrAfter(doc, std::min(doc.characterCount() - 1, at + 30)),
                          Cursor::KeepAnchor);
            c.removeSelectedText();
            break;
        case 2: c.insertText(QStringLiteral("\u0301")); break;
        default: c.insertText(round % 8 == 3 ? QStringLiteral("\n") : QStringLiteral("xy")); break;
        }
        if (round == 9) {
            // The line's break taken away from its start: it joins the line before.
            c.setPosition(longLine.position());
            c.setPosition(longLine.position() - 1, Cursor::KeepAnchor);
            c.removeSelectedText();
        }
        c.endEditBlock();
        // Asked about first: the line the caret is in now, with what was kept through the edit.
        caretLine = doc.findBlock(c.position()).blockNumber();
    }
}

void CharacterColumnsTest::slicedColumnsFollowUndoAndRedo()
{
    // Lines past a slice, with surrogate pairs across segment and slice edges; edits that split
    // and join them, their undo and redo; every column asked with a budget until answered.
    QRandomGenerator random(2028);
    const int step = CharacterColumns::step;
    const int slice = CharacterColumns::slice;
    QString big = randomText(random, 2 * slice + 3000);
    for (int edge : {step, 2 * step, slice, 2 * slice})
        big.replace(edge - 1, 2, QStringLiteral("\U0001F600"));
    Document doc;
    doc.setLines(tess::TextLines::fromText(QStringLiteral("a\U0001F600b\n") + big + QStringLiteral("\n") +
                                           QString(slice + 10, u'q') + QStringLiteral("\nend")));
    CharacterColumns columns(doc);
    QObject::connect(&doc, &Document::contentsChange, &doc,
                     [&](int from, int removed, int added) { columns.contentsChanged(from, removed, added); });
    auto check = [&](int position, int budget) -> bool {
        const Block block = doc.findBlock(position);
        const std::vector<int> b = boundaries(block.text());
        const int offset = position - block.position();
        const auto at = std::lower_bound(b.begin(), b.end(), offset);
        std::optional<qint64> got;
        for (int asked = 0; !(got = columns.column(position, budget)); ++asked) {
            if (asked > block.length() / std::min(budget, step) + 2)
                return false;
        }
        const qint64 expected = qint64(at - b.begin());
        if (*got != expected)
            qWarning("column at %d (offset %d, budget %d): %lld, counted afresh %lld", position, offset, budget, *got,
                     expected);
        return *got == expected;
    };
    const int budgets[] = {1, step, slice, INT_MAX};
    for (int round = 0; round < 48; ++round) {
        // An edit at a character boundary in a random line, most often the long one.
        const int lineNumber =
            round % 3 ? std::min(1 + round % 2, doc.blockCount() - 1) : random.bounded(doc.blockCount());
        const Block block = doc.findBlockByNumber(lineNumber);
        Cursor c(&doc);
        c.setPosition(characterBoundaryAtOrAfter(doc, block.position() + random.bounded(block.length())));
        switch (random.bounded(6)) {
        case 0: c.insertText(QStringLiteral("\n")); break; // a split
        case 1:
            c.insertText(randomText(random, 1 + random.bounded(20)) + QStringLiteral("\n") +
                         randomText(random, random.bounded(20)));
            break;
        case 2: // a join with the line before, and what is around the break
            if (block.position() > 0) {
                c.setPosition(characterBoundaryAtOrAfter(doc, std::max(0, block.position() - 1 - random.bounded(3))));
                c.setPosition(characterBoundaryAtOrAfter(doc, block.position() + random.bounded(3)),
                              Cursor::KeepAnchor);
                c.removeSelectedText();
            }
            break;
        case 3: c.insertText(QStringLiteral("\U0001F600")); break;
        case 4: doc.undo(); break;
        default: doc.redo(); break;
        }
        // Asked in turn: the long line's places, the far end of the edit's line, around the
        // edit (so what is counted there meets the next edit).
        const int budget = budgets[random.bounded(int(std::size(budgets)))];
        const Block longest = doc.findBlockByNumber(std::min(1, doc.blockCount() - 1));
        QVERIFY(check(characterBoundaryAtOrAfter(doc, longest.position() + random.bounded(longest.length())), budget));
        const int place = characterBoundaryAtOrAfter(doc, std::min(c.position(), doc.characterCount() - 1));
        const Block now = doc.findBlock(place);
        QVERIFY(check(now.position() + now.length() - 1, budget));
        QVERIFY(check(place, budget));
    }
    // A line counted into its middle, joined to a long one before it: the long one is not
    // counted with the join, a far place in it takes more than one slice's asking.
    doc.setLines(tess::TextLines::fromText(QString(3 * slice, u'x') + QStringLiteral("\n") + QString(4 * step, u'y')));
    const int second = 3 * slice + 1;
    QVERIFY(check(second + 2 * step + 5, INT_MAX));
    Cursor c(&doc);
    c.setPosition(second);
    c.setPosition(second - 1, Cursor::KeepAnchor);
    c.removeSelectedText();
    QVERIFY(!columns.column(second + 2 * step, slice));
    QVERIFY(check(second + 2 * step, slice));
    QVERIFY(check(3 * slice + 4 * step, step));
    doc.undo();
    QVERIFY(check(second + 3 * step, slice));
    doc.redo();
    QVERIFY(check(3 * slice - 7, slice));
    QVERIFY(check(3 * slice + 4 * step, 1));
    // Counted whole, split and joined again (Enter and Backspace, a paste of lines and its
    // undo, with a mark typed where a line now ends): nothing is counted again.
    doc.setLines(tess::TextLines::fromText(QStringLiteral("x\n") + big));
    const int end = 2 + int(big.size());
    QVERIFY(check(end, INT_MAX));
    c.setPosition(characterBoundaryAtOrAfter(doc, 2 + slice + 77));
    const int split = c.position();
    c.insertText(QStringLiteral("\n"));
    QVERIFY(check(end + 1, INT_MAX));
    c.insertText(QStringLiteral("\u0301"));
    c.setPosition(split + 1);
    c.setPosition(split, Cursor::KeepAnchor);
    c.removeSelectedText();
    QVERIFY(columns.column(end + 1, step));
    QVERIFY(check(end + 1, INT_MAX));
    QVERIFY(check(split + 1, INT_MAX));
    c.setPosition(split);
    c.insertText(QStringLiteral("ab\ncd\ne\U0001F600"));
    QVERIFY(check(c.position() + 10, INT_MAX));
    doc.undo();
    QVERIFY(columns.column(end + 1, step));
    QVERIFY(check(end + 1, INT_MAX));
    QVERIFY(check(split - 3, 1));
    // A mark typed where what was kept of the first part ends joins its last character.
    doc.setLines(tess::TextLines::fromText(QString(3 * step, u'x')));
    QVERIFY(check(3 * step, INT_MAX));
    c.setPosition(2 * step + 10);
    c.insertText(QStringLiteral("\n"));
    QVERIFY(check(3 * step + 1, INT_MAX));
    c.setPosition(2 * step);
    c.insertText(QStringLiteral("\u0301"));
    c.setPosition(2 * step + 11);
    c.setPosition(2 * step + 12, Cursor::KeepAnchor);
    c.removeSelectedText();
    QVERIFY(check(3 * step + 1, INT_MAX));
}

void CharacterColumnsTest::boundaryAfterAPlaceInsideACharacter()
{
    Document doc;
    doc.setLines(tess::TextLines::fromText(QStringLiteral("\U0001F600x\ne\u0301\nab")));
    QCOMPARE(characterBoundaryAtOrAfter(doc, 1), 2); // inside the emoji
    QCOMPARE(characterBoundaryAtOrAfter(doc, 2), 2);
    QCOMPARE(characterBoundaryAtOrAfter(doc, 5), 6); // between e and its accent
    QCOMPARE(characterBoundaryAtOrAfter(doc, 8), 8);
}

QTEST_GUILESS_MAIN(CharacterColumnsTest)
#include "charactercolumns_test.moc"
