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

const QString pieces[] = {QStringLiteral("a"), QStringLiteral("\U0001F600"), QStringLiteral("e\u0301"),
    QStringLiteral("\U0001F469\u200D\U0001F4BB"), QStringLiteral(" "), QStringLiteral("\u05e9")};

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
