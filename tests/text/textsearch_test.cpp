// Find and replace over the editor text, against a plain reference that tries every position.

#include "textsearch.h"

#include <gtest/gtest.h>

#include <random>

using namespace tess;

namespace {

bool matchesAt(QStringView text, QStringView needle, qsizetype at, bool matchCase)
{
    return at + needle.size() <= text.size() &&
        text.sliced(at, needle.size()).compare(needle, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

SearchHit referenceFind(QStringView text, QStringView needle, qsizetype from, const SearchOptions &o)
{
    if (needle.isEmpty())
        return {};
    const qsizetype n = text.size();
    if (!o.backward) {
        for (qsizetype i = from; i < n; ++i)
            if (matchesAt(text, needle, i, o.matchCase))
                return {i, false};
        for (qsizetype i = 0; o.wrapAround && i < from; ++i)
            if (matchesAt(text, needle, i, o.matchCase))
                return {i, true};
        return {};
    }
    for (qsizetype i = from - 1; i >= 0; --i)
        if (matchesAt(text, needle, i, o.matchCase))
            return {i, false};
    for (qsizetype i = n - 1; o.wrapAround && i >= from; --i)
        if (matchesAt(text, needle, i, o.matchCase))
            return {i, true};
    return {};
}

// Whole characters only: a needle is what a user can type, never half of a surrogate pair.
QStringList randomPieces(std::mt19937 &rng, qsizetype size)
{
    static const QString pieces[] = {
        u"a"_qs, u"A"_qs, u"b"_qs, u"\r\n"_qs, u"\u00E4"_qs, u"\u00C4"_qs, u"\U0001F600"_qs};
    QStringList list;
    qsizetype units = 0;
    while (units < size) {
        list << pieces[rng() % std::size(pieces)];
        units += list.last().size();
    }
    return list;
}

QString randomText(std::mt19937 &rng, qsizetype size)
{
    return randomPieces(rng, size).join(QString());
}

} // namespace

// Every start point and option against the reference, with haystacks short and past the
// length where Qt's search switches to its hashed method.
TEST(TextSearch, FindAgreesWithTheReference)
{
    std::mt19937 rng(20);
    for (const qsizetype size : {0, 1, 7, 60, 700, 2100}) {
        const QStringList pieces = randomPieces(rng, size);
        const QString text = pieces.join(QString());
        for (int round = 0; round < 6; ++round) {
            const qsizetype n = 1 + qsizetype(rng() % (round < 3 ? 2 : 5));
            // Needles mostly from the text, so that they are found.
            const QString needle = pieces.size() > n && round % 2 == 0
                ? pieces.mid(qsizetype(rng() % (pieces.size() - n)), n).join(QString())
                : randomText(rng, n);
            QList<qsizetype> froms;
            for (qsizetype from = 0; from<text.size(); from += size> 100 ? 37 : 1)
                froms << from;
            froms << std::max<qsizetype>(0, text.size() - 1) << text.size();
            for (const qsizetype from : std::as_const(froms)) {
                for (int bits = 0; bits < 8; ++bits) {
                    const SearchOptions o{bool(bits & 1), bool(bits & 2), bool(bits & 4)};
                    const SearchHit got = findText(text, needle, from, o);
                    const SearchHit want = referenceFind(text, needle, from, o);
                    ASSERT_EQ(got.position, want.position)
                        << "size " << size << " from " << from << " bits " << bits << " needle " << qPrintable(needle);
                    ASSERT_EQ(got.wrapped, want.wrapped) << "size " << size << " from " << from << " bits " << bits;
                }
            }
        }
    }
}

TEST(TextSearch, MatchAcrossTheStartPointIsFoundWhenWrapping)
{
    // "abc" starts before 2 and ends after it: forward from 2 finds nothing after, then wraps to it.
    const SearchHit hit = findText(u"xabcx", u"abc", 2, {true, false, true});
    EXPECT_EQ(hit.position, 1);
    EXPECT_TRUE(hit.wrapped);
    EXPECT_FALSE(findText(u"xabcx", u"", 0, {}).found());
    EXPECT_FALSE(findText(u"ab", u"abc", 0, {}).found());
}

TEST(TextSearch, ReplaceAllMakesOneSpanThatRebuildsTheText)
{
    std::mt19937 rng(7);
    for (const qsizetype size : {0, 5, 300, 4000}) {
        const QString text = randomText(rng, size);
        for (const QString &needle : {u"a"_qs, u"aA"_qs, u"\r\n"_qs, u"b\r\na"_qs, u"zz"_qs}) {
            for (const bool matchCase : {false, true}) {
                for (const QString &with : {QString(), u"XY"_qs, u"a"_qs}) {
                    // The reference: left to right, no overlaps.
                    QString want;
                    qsizetype count = 0;
                    for (qsizetype i = 0; i < text.size();) {
                        if (matchesAt(text, needle, i, matchCase)) {
                            want += with;
                            i += needle.size();
                            ++count;
                        } else {
                            want += text.at(i++);
                        }
                    }
                    const ReplacedSpan span = replaceAllIn(text, needle, with, matchCase);
                    ASSERT_EQ(span.count, count);
                    const QString got = count ? text.first(span.start) + span.text + text.sliced(span.end) : text;
                    ASSERT_EQ(got, want) << qPrintable(needle);
                    if (count) {
                        EXPECT_TRUE(matchesAt(text, needle, span.start, matchCase));
                        EXPECT_TRUE(matchesAt(text, needle, span.end - needle.size(), matchCase));
                    }
                }
            }
        }
    }
}

TEST(TextSearch, LineIndexTurnsOffsetsIntoPlacesAndBack)
{
    const QString text = u"ab\r\n\r\ncde\r\n"_qs;
    const LineIndex lines(text);
    ASSERT_EQ(lines.lineCount(), 4);
    const struct
    {
        qsizetype offset;
        int line;
        qsizetype column;
    } table[] = {{0, 0, 0}, {2, 0, 2}, {3, 0, 3}, {4, 1, 0}, {6, 2, 0}, {9, 2, 3}, {11, 3, 0}, {99, 3, 0}};
    for (const auto &c : table) {
        EXPECT_EQ(lines.place(c.offset), std::make_pair(c.line, c.column)) << c.offset;
    }
    EXPECT_EQ(lines.offset(2, 1), 7);
    // A column past the line's end stops before its break; a line past the last is the last.
    EXPECT_EQ(lines.offset(0, 50), 2);
    EXPECT_EQ(lines.offset(9, 0), 11);
    EXPECT_EQ(LineIndex(u"").place(0), std::make_pair(0, qsizetype(0)));
}
