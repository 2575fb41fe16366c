// Search over the editor's lines against a plain reference: QString::indexOf, lastIndexOf and
// replace over the whole text with each line break as one LF, on texts whose lines sit around
// the piece size and the block size, edited so that some lines are pieces of their own.

#include "textlines.h"
#include "textsearch.h"

#include <gtest/gtest.h>

#include <random>

using namespace tess;

namespace {

// Decides what counts as part of a word for the whole-word rule. Combining marks count, so a
// letter written as base plus accent is not cut between the two. The 0 that before() and after()
// return at the ends of the text is a control character, so an end is a word boundary.
bool isWordChar(char32_t c)
{
    const auto cat = QChar::category(c);
    return c == u'_' || QChar::isLetterOrNumber(c) || cat == QChar::Mark_NonSpacing ||
           cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

// The character that ends at offset at, as a full code point. With D83D DE00 in units 0 and 1,
// before(t, 2) gives U+1F600 and not its low half, so its category is the real one.
char32_t before(QStringView t, qsizetype at)
{
    if (at == 0)
        return 0;
    // Both halves must be there: an unpaired low surrogate falls through and is returned as it is.
    if (at >= 2 && t[at - 1].isLowSurrogate() && t[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(t[at - 2], t[at - 1]);
    return t[at - 1].unicode();
}

// Mirror of before(): the character that begins at offset at, or 0 at or past the end. A match
// that ends with the text thus has no word character after it.
char32_t after(QStringView t, qsizetype at)
{
    if (at >= t.size())
        return 0;
    if (at + 1 < t.size() && t[at].isHighSurrogate() && t[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(t[at], t[at + 1]);
    return t[at].unicode();
}

// The reference: the whole text, breaks as LF.
struct Flat
{
    // Offsets into this string count a break as one unit, the same count pos() uses, so places
    // from the search compare directly with offsets found here.
    QString text;
    bool wholeWord = false;
    Qt::CaseSensitivity cs = Qt::CaseInsensitive;

    // Only the characters just outside the match matter; the needle itself may hold spaces, dashes
    // or breaks.
    bool ok(qsizetype at, qsizetype n) const
    {
        return !wholeWord || (!isWordChar(before(text, at)) && !isWordChar(after(text, at + n)));
    }
    // First accepted match starting at or after from, or -1. A candidate rejected by ok() is left
    // by one unit, not by its length, so an overlapping one behind it still gets its turn. The
    // needle must not be empty.
    qsizetype next(const QString &needle, qsizetype from) const
    {
        for (qsizetype at = text.indexOf(needle, from, cs); at >= 0; at = text.indexOf(needle, at + 1, cs))
            if (ok(at, needle.size()))
                return at;
        return -1;
    }
    // Last accepted match starting strictly before from; it may end beyond from. A match at 4 is
    // therefore not found from 4, but is found from 5.
    qsizetype previous(const QString &needle, qsizetype from) const
    {
        // lastIndexOf takes a negative start as counted from the end, so from 0 would search the
        // whole text. The check for at == 0 in the loop below stops for the same reason.
        if (from <= 0)
            return -1;
        for (qsizetype at = text.lastIndexOf(needle, from - 1, cs); at >= 0;
             at = at == 0 ? -1 : text.lastIndexOf(needle, at - 1, cs))
            if (ok(at, needle.size()))
                return at;
        return -1;
    }
    // Replaces left to right without overlaps. QString::replace knows no whole words, so that case
    // is put together from next(), resuming behind each accepted match.
    QString replaced(const QString &needle, const QString &with) const
    {
        if (!wholeWord)
            return QString(text).replace(needle, with, cs);
        QString out;
        qsizetype copied = 0;
        for (qsizetype at = next(needle, 0); at >= 0; at = next(needle, at + needle.size())) {
            out += QStringView(text).sliced(copied, at - copied);
            out += with;
            copied = at + needle.size();
        }
        // The text after the last match, or the whole text if nothing matched, as copied is then
        // still 0.
        out += QStringView(text).sliced(copied);
        return out;
    }
};

QString flatText(const TextLines &lines)
{
    return lines.text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

qsizetype pos(const TextLines &lines, SearchPlace p)
{
    return lines.position({p.line, p.column}, 1);
}

// Letters in both cases, one pair of them outside ASCII, give case-insensitive hits; underscore,
// space and dash give both kinds of word edge; the emoji takes two units and so puts surrogate
// pairs across boundaries.
const QString alphabet[] = {u"a"_qs, u"A"_qs,      u"b"_qs,      u"B"_qs,          u"_"_qs, u" "_qs,
                            u"-"_qs, u"\u00E4"_qs, u"\u00C4"_qs, u"\U0001F600"_qs, u"x"_qs};

// Gives at least size units, and one more when the emoji is drawn with a single unit left to fill.
QString randomRun(std::mt19937 &rng, qsizetype size)
{
    QString s;
    while (s.size() < size)
        s += alphabet[rng() % std::size(alphabet)];
    return s;
}

qsizetype randomLineLength(std::mt19937 &rng)
{
    static const qsizetype sizes[] = {0, 1, 2, 5, 30, 80, 4095, 4096, 4097, 8193, 12000};
    const qsizetype base = sizes[rng() % std::size(sizes)];
    // Large sizes vary by two either way, so 4096 gives 4094 to 4098; small ones only grow, by 0
    // to 3, and cannot become negative.
    return base > 100 ? base + qsizetype(rng() % 5) - 2 : base + qsizetype(rng() % 4);
}

// A text of many short lines around block boundaries and a few long ones, with mixed breaks,
// then edited so that some lines are pieces of their own and some runs are cut.
TextLines randomLines(std::mt19937 &rng)
{
    static const QString breaks[] = {u"\r\n"_qs, u"\n"_qs, u"\r"_qs};
    const int count = 1 + int(rng() % 200);
    QString text;
    for (int i = 0; i < count; ++i) {
        // A CR break, an empty line and an LF break together read as one CR LF, so there may be
        // fewer lines than count. This does no harm: the reference text is taken from the finished
        // lines.
        if (i > 0)
            text += breaks[rng() % 3];
        // About one line in six draws from the boundary sizes; the others ask for 0 to 11 units,
        // which keeps the text small enough for many rounds.
        text += randomRun(rng, rng() % 6 == 0 ? randomLineLength(rng) : qsizetype(rng() % 12));
    }
    TextLines lines = TextLines::fromText(text);
    const int edits = int(rng() % 12);
    for (int e = 0; e < edits; ++e) {
        const qsizetype line = qsizetype(rng() % lines.lineCount());
        const qsizetype len = lines.lineLength(line);
        // The end of the line is a valid column too, hence len + 1. A column may fall inside a
        // surrogate pair, so edits can leave lone halves in the text.
        const qsizetype col = len == 0 ? 0 : qsizetype(rng() % (len + 1));
        switch (rng() % 4) {
        case 0: lines.insertText({line, col}, randomRun(rng, 1 + rng() % 5)); break;
        case 1:
            // Nothing can be removed at the end of a line, and the length is capped at what is
            // left of it, so a removal never reaches over a break.
            if (col < len)
                lines.removeText({line, col}, std::min<qsizetype>(len - col, 1 + rng() % 3));
            break;
        case 2: lines.wrapLine({line, col}); break;
        default:
            if (line > 0)
                lines.unwrapLine(line);
        }
    }
    return lines;
}

// A needle: part of the text (so that it is found) or made up, its case changed at times,
// its breaks as any of the three.
QString randomNeedle(std::mt19937 &rng, const QString &flat)
{
    static const qsizetype sizes[] = {1, 2, 3, 7, 20, 200, 1023, 1025, 4095, 4097, 9000};
    const qsizetype size = sizes[rng() % std::size(sizes)];
    QString n;
    if (rng() % 4 != 0 && !flat.isEmpty()) {
        // Whole characters, as a user types them: never half of a surrogate pair.
        qsizetype at = qsizetype(rng() % flat.size());
        if (flat[at].isLowSurrogate())
            --at;
        // Measured from the adjusted start. The needle can be shorter than size at the end of the
        // text, or one unit longer when the end would cut a pair.
        qsizetype end = std::min(at + size, flat.size());
        if (end < flat.size() && flat[end].isLowSurrogate())
            ++end;
        n = flat.sliced(at, end - at);
    } else {
        // Made-up needles are kept to a few units, as longer random ones would hardly ever occur
        // in the text.
        n = randomRun(rng, std::min<qsizetype>(size, 4));
        if (rng() % 3 == 0)
            n.insert(qsizetype(rng() % (n.size() + 1)), u'\n');
    }
    // Under match case the changed needle may no longer be found; the reference then has to miss
    // it as well.
    if (rng() % 3 == 0)
        n = rng() % 2 ? n.toUpper() : n.toLower();
    return n;
}

// Only the pattern gets the mixed breaks. The reference keeps the LF needle, whose size is then
// also the length of the match in flat offsets.
QString withBreaks(std::mt19937 &rng, QString n)
{
    static const QString breaks[] = {u"\r\n"_qs, u"\n"_qs, u"\r"_qs};
    QString out;
    for (qsizetype i = 0; i < n.size(); ++i) {
        if (n[i] != u'\n') {
            out += n[i];
            continue;
        }
        // A lone CR before the next break would make the two one.
        const bool beforeBreak = i + 1 < n.size() && n[i + 1] == u'\n';
        out += breaks[rng() % (beforeBreak ? 2 : 3)];
    }
    return out;
}

SearchOptions options(bool matchCase, bool wholeWord)
{
    SearchOptions o;
    o.matchCase = matchCase;
    o.wholeWord = wholeWord;
    return o;
}

} // namespace

TEST(TextSearch, FindsWhatIndexOfFindsEveryWay)
{
    // The fixed seed gives the same texts and needles on each run, so the round in a failure
    // message can be repeated.
    std::mt19937 rng(2026);
    for (int round = 0; round < 200; ++round) {
        const TextLines lines = randomLines(rng);
        // Taken after the edits, so it describes the lines actually searched. Case and whole word
        // are set anew for each needle below.
        Flat flat{flatText(lines)};
        const LinesOf searched(lines);
        for (int k = 0; k < 6; ++k) {
            const QString needle = randomNeedle(rng, flat.text);
            // Needles of breaks alone need no more than the multi-line cases above them.
            if (needle.isEmpty() || (rng() % 2 && needle.contains(u'\n') && needle.size() > 300))
                continue;
            const bool matchCase = rng() % 2;
            const bool wholeWord = rng() % 4 == 0;
            flat.cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
            flat.wholeWord = wholeWord;
            const SearchPattern pattern(withBreaks(rng, needle), options(matchCase, wholeWord));
            for (int f = 0; f < 4; ++f) {
                // The first start is the beginning of the text; the others may be any offset,
                // including the very end, where nothing can be found forward.
                const qsizetype from = f == 0 ? 0 : qsizetype(rng() % (flat.text.size() + 1));
                const TextCursor c = lines.cursor(from, 1);
                const auto fwd = findMatch(searched, pattern, {c.line, c.column}, false);
                const qsizetype want = flat.next(needle, from);
                ASSERT_EQ(fwd ? pos(lines, fwd->start) : -1, want)
                    << "round " << round << " needle " << needle.size() << " from " << from << " case " << matchCase
                    << " ww " << wholeWord << " segs " << [&] {
                           QString d;
                           for (const QString &g : pattern.segments())
                               d += QString::number(g.size()) + u',';
                           const TextCursor w = lines.cursor(std::max<qsizetype>(want, 0), 1);
                           d += u" want line "_qs + QString::number(w.line) + u" col "_qs + QString::number(w.column) +
                                u" len "_qs + QString::number(lines.lineLength(w.line)) + u" lines "_qs +
                                QString::number(lines.lineCount());
                           return d.toStdString();
                       }();
                // Holds across lines too, since a break is one unit both in pos() and in the LF
                // needle.
                if (fwd) {
                    ASSERT_EQ(pos(lines, fwd->end), want + needle.size());
                }
                // Bounded, as the marks of the matches in view search.
                const qsizetype untilPos = qsizetype(rng() % (flat.text.size() + 1));
                // The bound applies to the start of a match and includes it: with a match at 10, a
                // bound of 10 finds it and 9 does not, wherever the match ends. A bound before the
                // start finds nothing.
                const TextCursor u = lines.cursor(untilPos, 1);
                const auto bounded =
                    findMatch(searched, pattern, {c.line, c.column}, false, SearchPlace{u.line, u.column});
                ASSERT_EQ(bounded ? pos(lines, bounded->start) : -1, want >= 0 && want <= untilPos ? want : -1)
                    << "round " << round << " until " << untilPos;
                const auto back = findMatch(searched, pattern, {c.line, c.column}, true);
                ASSERT_EQ(back ? pos(lines, back->start) : -1, flat.previous(needle, from))
                    << "round " << round << " backward, needle " << needle.size() << " from " << from;
                // The match found is the one matchAt sees there.
                if (fwd) {
                    const auto at = matchAt(searched, pattern, fwd->start);
                    ASSERT_TRUE(at && at->end == fwd->end) << "round " << round;
                }
            }
            // Every match left to right, not overlapping: the places a plain replace takes.
            QString replaced;
            // End of the last match. The text between matches is copied from the flat text, so a
            // missed, extra or misplaced match shows up as a different result.
            SearchPlace copied{0, 0};
            const QString with = u"<\u00E9>"_qs;
            forEachMatch(searched, pattern, [&](const SearchMatch &m) {
                replaced += flat.text.sliced(pos(lines, copied), pos(lines, m.start) - pos(lines, copied));
                replaced += with;
                copied = m.end;
                return true;
            });
            replaced += flat.text.sliced(pos(lines, copied));
            ASSERT_EQ(replaced, flat.replaced(needle, with)) << "round " << round << " needle " << needle.size();
        }
    }
}

TEST(TextSearch, WrapsAroundAndReportsIt)
{
    const TextLines lines = TextLines::fromText(u"one needle\r\ntwo\r\nneedle three"_qs);
    const LinesOf searched(lines);
    SearchOptions o;
    const SearchPattern forward(u"NEEDLE"_qs, o);
    auto m = findWrapped(searched, forward, {2, 1});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, (SearchPlace{0, 4}));
    EXPECT_TRUE(m->wrapped);
    // Forward includes the starting place itself, so the match there is found without wrapping.
    m = findWrapped(searched, forward, {0, 4});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, (SearchPlace{0, 4}));
    EXPECT_FALSE(m->wrapped);
    o.backward = true;
    // Backward excludes the starting place. Nothing lies before the match at column 4, so the
    // search goes round to the last one. The direction comes from the pattern's options here,
    // while findMatch takes it as an argument.
    m = findWrapped(searched, SearchPattern(u"needle"_qs, o), {0, 4});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, (SearchPlace{2, 0}));
    EXPECT_TRUE(m->wrapped);
    o.wrapAround = false;
    EXPECT_FALSE(findWrapped(searched, SearchPattern(u"needle"_qs, o), {0, 4}));
    EXPECT_FALSE(findWrapped(searched, SearchPattern(QString(), {}), {0, 0}));
}

TEST(TextSearch, BreaksInTheNeedleMatchLineBreaks)
{
    // As pasted (CR LF, lone CR, lone LF) and as the pane copies (LF): one break each.
    const TextLines lines = TextLines::fromText(u"abc\r\ndef\r\nabc\r\ndef"_qs);
    const LinesOf searched(lines);
    for (const QString &needle : {u"abc\ndef"_qs, u"abc\r\ndef"_qs, u"abc\rdef"_qs}) {
        int count = 0;
        forEachMatch(searched, SearchPattern(needle, {}), [&](const SearchMatch &m) {
            EXPECT_EQ(m.start, (SearchPlace{count * 2, 0}));
            EXPECT_EQ(m.end, (SearchPlace{count * 2 + 1, 3}));
            ++count;
            return true;
        });
        // The checks inside the callback do not run if nothing is found, so the count is needed to
        // notice that.
        EXPECT_EQ(count, 2);
    }
    std::vector<SearchPlace> starts;
    forEachMatch(searched, SearchPattern(u"\ndef"_qs, {}), [&](const SearchMatch &m) {
        starts.push_back(m.start);
        return true;
    });
    EXPECT_EQ(starts, (std::vector<SearchPlace>{{0, 3}, {2, 3}}));
}

TEST(TextSearch, RegularExpressionsMatchWithinLinesAndFillGroups)
{
    const TextLines lines =
        TextLines::fromText(u"let list = 1;\nlistener(list)\n"_qs + QString(5000, u'x') + u" list"_qs);
    const LinesOf searched(lines);
    SearchOptions o;
    o.regularExpression = true;
    const SearchPattern words(u"\\b(l)(ist)\\b"_qs, o);
    std::vector<SearchPlace> starts;
    QStringList replaced;
    forEachMatch(searched, words, [&](const SearchMatch &m) {
        starts.push_back(m.start);
        // The template is \2\1-\0\\\n: group 2, group 1, a dash, the whole match, a backslash and
        // a line break, so "list" becomes "istl-list", a backslash and a break.
        replaced << replacementFor(words, u"\\2\\1-\\0\\\\\\n"_qs, m);
        return true;
    });
    // The word boundaries leave out "listener" but take the "list" in brackets at column 9. The
    // last match lies behind 5000 other characters and a space.
    EXPECT_EQ(starts, (std::vector<SearchPlace>{{0, 4}, {1, 9}, {2, 5001}}));
    EXPECT_EQ(replaced.front(), u"istl-list\\\n"_qs);
    const auto back = findMatch(searched, words, {2, 5001}, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->start, (SearchPlace{1, 9}));
    // An empty match is no match; a pattern that does not compile says why.
    EXPECT_FALSE(findMatch(searched, SearchPattern(u"z*"_qs, o), {0, 0}, false));
    const SearchPattern broken(u"(list"_qs, o);
    EXPECT_FALSE(broken.isValid());
    EXPECT_TRUE(broken.isEmpty());
    EXPECT_FALSE(broken.errorString().isEmpty());
    // Whole word with an expression, and the anchored check Replace makes.
    o.wholeWord = true;
    EXPECT_EQ(findMatch(searched, SearchPattern(u"list\\w*"_qs, o), {1, 0}, false)->start, (SearchPlace{1, 0}));
    EXPECT_TRUE(matchAt(searched, SearchPattern(u"l.st"_qs, o), {0, 4}));
    // Column 3 is the space before "list". A search from there would find the word at 4, but
    // matchAt accepts only a match that starts at the given place.
    EXPECT_FALSE(matchAt(searched, SearchPattern(u"l.st"_qs, o), {0, 3}));
}

TEST(TextSearch, OverlappingNeedlesAcrossPieceBoundaries)
{
    // Long lines of one repeated unit or two, so that matches overlap and cross every piece
    // boundary; one line edited so that its pieces are of uneven sizes.
    QStringList rows{QString(9000, u'a'), QString(u"ab"_qs).repeated(6000), u"x"_qs, QString(u"aab"_qs).repeated(3000)};
    TextLines lines = TextLines::fromText(rows.join(u"\n"_qs));
    lines.insertText({0, 4095}, u"aaa"_qs);
    lines.removeText({1, 4090}, 7);
    const Flat flat{flatText(lines), false, Qt::CaseSensitive};
    const LinesOf searched(lines);
    for (const QString &needle : {u"aa"_qs, u"aaa"_qs, QString(1500, u'a'), u"aba"_qs, u"abab"_qs, u"baa"_qs,
                                  u"a\nab"_qs, u"aab\naab"_qs, u"ab\nx\naab"_qs}) {
        SearchOptions o;
        o.matchCase = true;
        const SearchPattern pattern(needle, o);
        QString replaced;
        SearchPlace copied{0, 0};
        forEachMatch(searched, pattern, [&](const SearchMatch &m) {
            replaced += flat.text.sliced(pos(lines, copied), pos(lines, m.start) - pos(lines, copied));
            replaced += u"#"_qs;
            copied = m.end;
            return true;
        });
        replaced += flat.text.sliced(pos(lines, copied));
        EXPECT_EQ(replaced, flat.replaced(needle, u"#"_qs)) << needle.size();
        for (const qsizetype from : {qsizetype(0), qsizetype(4094), qsizetype(9001 + 4093), flat.text.size() - 5}) {
            const TextCursor c = lines.cursor(from, 1);
            const auto fwd = findMatch(searched, pattern, {c.line, c.column}, false);
            EXPECT_EQ(fwd ? pos(lines, fwd->start) : -1, flat.next(needle, from)) << needle.size() << " " << from;
            const auto back = findMatch(searched, pattern, {c.line, c.column}, true);
            EXPECT_EQ(back ? pos(lines, back->start) : -1, flat.previous(needle, from)) << needle.size() << " " << from;
        }
    }
}
