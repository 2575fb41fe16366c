#include "textsearch.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tess {

namespace {

// Past this, a needle crossing a piece boundary is looked for in the whole line's copy rather
// than in a window around each boundary.
constexpr qsizetype windowLimit = 1024;
// Lines searched as one stretch of the text they were read from: the first stretch is short,
// for a match near the start, each next one longer, up to the last size.
constexpr qsizetype firstRun = 256;
constexpr qsizetype runLimit = 1 << 20;

bool isWordChar(char32_t c)
{
    if (c == u'_')
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default: return QChar::isLetterOrNumber(c);
    }
}

bool isBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// Whether the units from e up to p are one line break, so lines ending at e and starting at p
// can be searched as one stretch: a needle without a break never matches across it.
bool breakBetween(const char16_t *e, const char16_t *p)
{
    const quintptr gap = (quintptr(p) - quintptr(e)) / sizeof(char16_t);
    if (quintptr(p) < quintptr(e) || gap < 1 || gap > 2)
        return false;
    return gap == 1 ? isBreak(e[0]) : e[0] == u'\r' && e[1] == u'\n';
}

// A line held in pieces, read by column.
class PieceLine
{
public:
    explicit PieceLine(const std::vector<QStringView> &pieces)
        : m_pieces(pieces)
    {
        m_starts.reserve(pieces.size() + 1);
        qsizetype at = 0;
        for (QStringView v : pieces) {
            m_starts.push_back(at);
            at += v.size();
        }
        m_starts.push_back(at);
    }
    qsizetype size() const { return m_starts.back(); }
    qsizetype count() const { return qsizetype(m_pieces.size()); }
    qsizetype start(qsizetype piece) const { return m_starts[size_t(piece)]; }
    QStringView piece(qsizetype i) const { return m_pieces[size_t(i)]; }
    // The piece holding column (the last for the end).
    qsizetype pieceAt(qsizetype column) const
    {
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end() - 1, column);
        return std::max<qsizetype>(0, qsizetype(it - m_starts.begin()) - 1);
    }
    // Units [from, to) into out.
    void copy(qsizetype from, qsizetype to, QString &out) const
    {
        out.resize(to - from);
        char16_t *o = reinterpret_cast<char16_t *>(out.data());
        for (qsizetype i = pieceAt(from); i < count() && from < to; ++i) {
            const qsizetype s = start(i);
            const qsizetype a = from - s;
            const qsizetype take = std::min(piece(i).size() - a, to - from);
            std::memcpy(o, piece(i).utf16() + a, size_t(take) * sizeof(char16_t));
            o += take;
            from += take;
        }
    }

private:
    const std::vector<QStringView> &m_pieces;
    std::vector<qsizetype> m_starts;
};

// A line as one view: the piece itself, or a copy into buffer.
QStringView wholeLine(const std::vector<QStringView> &pieces, QString &buffer)
{
    if (pieces.empty())
        return {};
    if (pieces.size() == 1)
        return pieces.front();
    const PieceLine line(pieces);
    line.copy(0, line.size(), buffer);
    return buffer;
}

// The code point ending just before column, or 0 at the line's start (a line break).
char32_t charBefore(const SearchedLines &lines, qsizetype line, qsizetype column)
{
    if (column <= 0)
        return 0;
    const QString s = lines.lineSlice(line, std::max<qsizetype>(0, column - 2), std::min<qsizetype>(2, column));
    const char16_t last = s.back().unicode();
    if (QChar::isLowSurrogate(last) && s.size() == 2 && QChar::isHighSurrogate(s.front().unicode()))
        return QChar::surrogateToUcs4(s.front().unicode(), last);
    return last;
}

char32_t charAfter(const SearchedLines &lines, qsizetype line, qsizetype column)
{
    const QString s = lines.lineSlice(line, column, 2);
    if (s.isEmpty())
        return 0;
    const char16_t first = s.front().unicode();
    if (QChar::isHighSurrogate(first) && s.size() == 2 && QChar::isLowSurrogate(s.back().unicode()))
        return QChar::surrogateToUcs4(first, s.back().unicode());
    return first;
}

bool wholeWordAt(const SearchedLines &lines, SearchPlace start, SearchPlace end)
{
    return !isWordChar(charBefore(lines, start.line, start.column)) &&
           !isWordChar(charAfter(lines, end.line, end.column));
}

// What a scan does with a place where the needle occurs: passes it over, takes it and stops,
// or takes it and goes on past it (to enumerate matches that do not overlap).
enum class Take { No, AndStop, AndGoOn };
using Accept = std::function<Take(qsizetype line, qsizetype column)>;

// The first place at or after from where s (no line breaks) occurs and accept takes it.
std::optional<SearchPlace> scanForward(const SearchedLines &lines, QStringView s, Qt::CaseSensitivity cs,
                                       SearchPlace from, qsizetype untilLine, const Accept &accept,
                                       qsizetype untilColumn = std::numeric_limits<qsizetype>::max())
{
    std::optional<SearchPlace> result;
    const qsizetype n = s.size();
    // A run: consecutive lines that lie one after the other, with their breaks, in the text
    // they were read from, searched with one call; it is handed over in stretches of lines.
    struct Stretch
    {
        qsizetype offset; // in the run
        qsizetype line;
    };
    const char16_t *runStart = nullptr;
    const char16_t *runEnd = nullptr;
    qsizetype runFrom = 0;
    qsizetype runCap = firstRun;
    std::vector<Stretch> stretches;
    const auto flush = [&] {
        if (stretches.empty())
            return false;
        const QStringView run(runStart, runEnd - runStart);
        // The line of a hit: its stretch's first line and the breaks before it in the stretch,
        // walked on from the last hit's line within the same stretch.
        size_t k = 0;
        qsizetype u = stretches[0].offset;
        qsizetype line = stretches[0].line;
        qsizetype lineStart = u;
        for (qsizetype at = run.indexOf(s, runFrom, cs); at >= 0; at = run.indexOf(s, at + 1, cs)) {
            const size_t hitStretch =
                size_t(std::upper_bound(stretches.begin(), stretches.end(), at,
                                        [](qsizetype a, const Stretch &b) { return a < b.offset; }) -
                       stretches.begin()) -
                1;
            if (hitStretch != k) {
                k = hitStretch;
                u = lineStart = stretches[k].offset;
                line = stretches[k].line;
            }
            while (u < at) {
                const char16_t c = run[u].unicode();
                ++u;
                if (isBreak(c)) {
                    if (c == u'\r' && u < at && run[u] == u'\n')
                        ++u;
                    ++line;
                    lineStart = u;
                }
            }
            const Take t = accept(line, at - lineStart);
            if (t == Take::AndStop) {
                result = SearchPlace{line, at - lineStart};
                break;
            }
            if (t == Take::AndGoOn)
                at += n - 1;
        }
        stretches.clear();
        runCap = std::min(runCap * 2, runLimit);
        return result.has_value();
    };
    QString buffer;
    QString window;
    lines.forEachStretch(from.line, [&](qsizetype line, qsizetype count, const std::vector<QStringView> &pieces) {
        if (line > untilLine)
            return false;
        const qsizetype col0 = line == from.line ? from.column : 0;
        if (count > 1 || pieces.size() == 1) {
            const QStringView v = pieces.front();
            const char16_t *p = v.utf16();
            const bool joins = !stretches.empty() && runEnd - runStart < runCap && breakBetween(runEnd, p);
            if (!joins) {
                if (flush())
                    return false;
                runStart = p;
                runFrom = col0;
            }
            stretches.push_back({p - runStart, line});
            runEnd = p + v.size();
            return true;
        }
        if (flush())
            return false;
        const PieceLine pl(pieces);
        if (pl.size() - col0 < n)
            return true;
        // Pieces past untilColumn of the last line are not read: a mark of the matches in view
        // reads only what is in view of a long line.
        const qsizetype stop = line == untilLine ? untilColumn : std::numeric_limits<qsizetype>::max();
        if (n > windowLimit) {
            pl.copy(0, pl.size(), buffer);
            for (qsizetype at = buffer.indexOf(s, col0, cs); at >= 0; at = buffer.indexOf(s, at + 1, cs)) {
                const Take t = accept(line, at);
                if (t == Take::AndStop) {
                    result = SearchPlace{line, at};
                    return false;
                }
                if (t == Take::AndGoOn)
                    at += n - 1;
            }
            return true;
        }
        // Each piece alone, then the matches that start in it and run into the next; none
        // starts before minColumn.
        qsizetype minColumn = col0;
        for (qsizetype i = pl.pieceAt(col0); i < pl.count() && pl.start(i) <= stop; ++i) {
            const QStringView piece = pl.piece(i);
            const qsizetype o = pl.start(i);
            for (qsizetype at = piece.indexOf(s, std::max<qsizetype>(0, minColumn - o), cs); at >= 0;
                 at = piece.indexOf(s, at + 1, cs)) {
                const Take t = accept(line, o + at);
                if (t == Take::AndStop) {
                    result = SearchPlace{line, o + at};
                    return false;
                }
                if (t == Take::AndGoOn) {
                    minColumn = o + at + n;
                    at += n - 1;
                }
            }
            if (i + 1 == pl.count() || n == 1)
                continue;
            const qsizetype b = pl.start(i + 1);
            const qsizetype ws = std::max({o, b - n + 1, minColumn});
            const qsizetype we = std::min(pl.size(), b - 1 + n);
            if (ws >= b || we - ws < n)
                continue;
            pl.copy(ws, we, window);
            for (qsizetype at = window.indexOf(s, 0, cs); at >= 0 && ws + at < b; at = window.indexOf(s, at + 1, cs)) {
                if (ws + at + n <= b)
                    continue;
                const Take t = accept(line, ws + at);
                if (t == Take::AndStop) {
                    result = SearchPlace{line, ws + at};
                    return false;
                }
                if (t == Take::AndGoOn) {
                    minColumn = ws + at + n;
                    at += n - 1;
                }
            }
        }
        return true;
    });
    if (!result)
        flush();
    return result;
}

// The last place before from (in from's line: starting before its column) where s occurs and
// accept takes it.
std::optional<SearchPlace> scanBackward(const SearchedLines &lines, QStringView s, Qt::CaseSensitivity cs,
                                        SearchPlace from, const Accept &accept)
{
    std::optional<SearchPlace> result;
    QString buffer;
    lines.forEachLine(from.line, true, [&](qsizetype line, const std::vector<QStringView> &pieces) {
        const QStringView text = wholeLine(pieces, buffer);
        const qsizetype limit = line == from.line ? std::min(from.column, text.size()) : text.size();
        // Starts before limit; lastIndexOf counts from the position it is given.
        if (limit <= 0 || text.size() < s.size())
            return true;
        for (qsizetype at = text.lastIndexOf(s, limit - 1, cs); at >= 0;
             at = at == 0 ? -1 : text.lastIndexOf(s, at - 1, cs)) {
            if (accept(line, at) == Take::AndStop) {
                result = SearchPlace{line, at};
                return false;
            }
        }
        return true;
    });
    return result;
}

bool segmentAt(const SearchedLines &lines, qsizetype line, qsizetype column, QStringView segment,
               Qt::CaseSensitivity cs)
{
    if (segment.isEmpty())
        return true;
    return QStringView(lines.lineSlice(line, column, segment.size())).compare(segment, cs) == 0;
}

// The match of a needle with line breaks whose first line is line, if the text there holds it.
std::optional<SearchMatch> multiLineAt(const SearchedLines &lines, const SearchPattern &p, qsizetype line,
                                       qsizetype skip)
{
    const QStringList &seg = p.segments();
    const qsizetype k = seg.size() - 1;
    if (line < 0 || line + k >= lines.lineCount())
        return std::nullopt;
    const Qt::CaseSensitivity cs = p.caseSensitivity();
    const qsizetype firstLength = lines.lineLength(line);
    if (firstLength < seg.front().size() || lines.lineLength(line + k) < seg.back().size())
        return std::nullopt;
    for (qsizetype i = 1; i < k; ++i) {
        if (lines.lineLength(line + i) != seg[i].size())
            return std::nullopt;
    }
    const SearchPlace start{line, firstLength - seg.front().size()};
    const SearchPlace end{line + k, seg.back().size()};
    for (qsizetype i = 0; i <= k; ++i) {
        if (i == skip)
            continue;
        if (!segmentAt(lines, line + i, i == 0 ? start.column : 0, seg[i], cs))
            return std::nullopt;
    }
    if (p.options().wholeWord && !wholeWordAt(lines, start, end))
        return std::nullopt;
    return SearchMatch{start, end, {}, false};
}

std::optional<SearchMatch> findPlain(const SearchedLines &lines, const SearchPattern &p, SearchPlace from,
                                     bool backward, std::optional<SearchPlace> until)
{
    const QStringList &seg = p.segments();
    const qsizetype k = seg.size() - 1;
    const Qt::CaseSensitivity cs = p.caseSensitivity();
    const qsizetype last = lines.lineCount() - 1;
    const qsizetype untilLine = until ? until->line : last;
    if (k == 0) {
        const QStringView s = seg.front();
        std::optional<SearchPlace> at;
        const Accept accept = [&](qsizetype line, qsizetype column) {
            return !p.options().wholeWord || wholeWordAt(lines, {line, column}, {line, column + s.size()})
                       ? Take::AndStop
                       : Take::No;
        };
        at = backward ? scanBackward(lines, s, cs, from, accept)
                      : scanForward(lines, s, cs, from, untilLine, accept,
                                    until ? until->column : std::numeric_limits<qsizetype>::max());
        if (!at)
            return std::nullopt;
        return SearchMatch{*at, {at->line, at->column + s.size()}, {}, false};
    }
    // The longest segment is looked for; the lines around it are then compared.
    qsizetype j = 0;
    for (qsizetype i = 1; i <= k; ++i) {
        if (seg[i].size() > seg[j].size())
            j = i;
    }
    std::optional<SearchMatch> found;
    const auto take = [&](qsizetype line, qsizetype column) {
        if (j == 0 && column + seg[0].size() != lines.lineLength(line))
            return false;
        if (j > 0 && column != 0)
            return false;
        if (0 < j && j < k && lines.lineLength(line) != seg[j].size())
            return false;
        found = multiLineAt(lines, p, line - j, j);
        if (!found)
            return false;
        if (backward ? found->start >= from : found->start < from) {
            found.reset();
            return false;
        }
        return true;
    };
    const Accept takeOne = [&](qsizetype line, qsizetype column) {
        return take(line, column) ? Take::AndStop : Take::No;
    };
    if (seg[j].isEmpty()) {
        // Nothing but line breaks: each line end is a candidate.
        const qsizetype step = backward ? -1 : 1;
        for (qsizetype line = std::min(from.line, last); line >= 0 && line <= std::min(untilLine, last); line += step) {
            if (take(line, lines.lineLength(line)))
                return found;
        }
        return std::nullopt;
    }
    std::optional<SearchPlace> at;
    if (backward) {
        const qsizetype line = std::min(from.line + j, last);
        at = scanBackward(lines, seg[j], cs, j == 0 ? from : SearchPlace{line, lines.lineLength(line) + 1}, takeOne);
    } else {
        if (from.line + j > last)
            return std::nullopt;
        at = scanForward(lines, seg[j], cs, j == 0 ? from : SearchPlace{from.line + j, 0}, untilLine + j, takeOne);
    }
    return at ? found : std::nullopt;
}

std::optional<SearchMatch> regexInLine(const SearchPattern &p, const SearchedLines &lines, qsizetype line,
                                       QStringView text, qsizetype from, qsizetype limit, bool last, bool anchored)
{
    const QRegularExpression &re = p.regularExpression();
    std::optional<SearchMatch> best;
    for (qsizetype at = from; at <= text.size();) {
        const QRegularExpressionMatch m =
            re.match(text, at, QRegularExpression::NormalMatch,
                     anchored ? QRegularExpression::AnchorAtOffsetMatchOption : QRegularExpression::NoMatchOption);
        if (!m.hasMatch() || m.capturedStart() >= limit)
            break;
        const qsizetype s = m.capturedStart();
        const qsizetype e = m.capturedEnd();
        if (e > s && (!p.options().wholeWord || wholeWordAt(lines, {line, s}, {line, e}))) {
            best = SearchMatch{{line, s}, {line, e}, m.capturedTexts(), false};
            if (!last)
                break;
        }
        if (anchored)
            break;
        at = s + 1;
    }
    return best;
}

std::optional<SearchMatch> findRegex(const SearchedLines &lines, const SearchPattern &p, SearchPlace from,
                                     bool backward, std::optional<SearchPlace> until)
{
    std::optional<SearchMatch> found;
    QString buffer;
    const qsizetype untilLine = until ? until->line : lines.lineCount() - 1;
    lines.forEachLine(from.line, backward, [&](qsizetype line, const std::vector<QStringView> &pieces) {
        if (!backward && line > untilLine)
            return false;
        const QStringView text = wholeLine(pieces, buffer);
        if (backward) {
            const qsizetype limit = line == from.line ? from.column : text.size() + 1;
            found = regexInLine(p, lines, line, text, 0, limit, true, false);
        } else {
            found =
                regexInLine(p, lines, line, text, line == from.line ? from.column : 0, text.size() + 1, false, false);
        }
        return !found;
    });
    return found;
}

} // namespace

QStringList splitAtBreaks(QStringView text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBreak(text[i].unicode()))
            continue;
        out << text.sliced(start, i - start).toString();
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    out << text.sliced(start).toString();
    return out;
}

SearchPattern::SearchPattern(const QString &text, const SearchOptions &options)
    : m_options(options)
{
    if (text.isEmpty())
        return;
    if (options.regularExpression) {
        m_regex.setPattern(text);
        m_regex.setPatternOptions(
            QRegularExpression::UseUnicodePropertiesOption |
            (options.matchCase ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption));
        m_segments << text;
        return;
    }
    m_segments = splitAtBreaks(text);
}

QString SearchPattern::errorString() const
{
    if (isValid())
        return {};
    return QStringLiteral("%1 (at %2)").arg(m_regex.errorString()).arg(m_regex.patternErrorOffset() + 1);
}

std::optional<SearchMatch> findMatch(const SearchedLines &lines, const SearchPattern &pattern, SearchPlace from,
                                     bool backward, std::optional<SearchPlace> until)
{
    if (pattern.isEmpty() || lines.lineCount() == 0)
        return std::nullopt;
    from.line = std::clamp<qsizetype>(from.line, 0, lines.lineCount() - 1);
    from.column = std::clamp<qsizetype>(from.column, 0, lines.lineLength(from.line));
    std::optional<SearchMatch> m = pattern.isRegularExpression() ? findRegex(lines, pattern, from, backward, until)
                                                                 : findPlain(lines, pattern, from, backward, until);
    if (m && !backward && until && m->start > *until)
        return std::nullopt;
    return m;
}

std::optional<SearchMatch> findWrapped(const SearchedLines &lines, const SearchPattern &pattern, SearchPlace from)
{
    const SearchOptions &o = pattern.options();
    if (auto m = findMatch(lines, pattern, from, o.backward))
        return m;
    if (!o.wrapAround || lines.lineCount() == 0)
        return std::nullopt;
    const qsizetype last = lines.lineCount() - 1;
    const SearchPlace end{last, lines.lineLength(last)};
    std::optional<SearchMatch> m =
        o.backward ? findMatch(lines, pattern, end, true) : findMatch(lines, pattern, {0, 0}, false);
    if (!m)
        return std::nullopt;
    // The first pass saw every match on its side of from.
    if (o.backward ? m->start < from : m->start >= from)
        return std::nullopt;
    m->wrapped = true;
    return m;
}

std::optional<SearchMatch> matchAt(const SearchedLines &lines, const SearchPattern &pattern, SearchPlace at)
{
    if (pattern.isEmpty() || at.line < 0 || at.line >= lines.lineCount() || at.column < 0 ||
        at.column > lines.lineLength(at.line))
        return std::nullopt;
    if (pattern.isRegularExpression()) {
        const QString line = lines.lineSlice(at.line, 0, lines.lineLength(at.line));
        return regexInLine(pattern, lines, at.line, line, at.column, at.column + 1, false, true);
    }
    const QStringList &seg = pattern.segments();
    if (seg.size() > 1) {
        auto m = multiLineAt(lines, pattern, at.line, -1);
        return m && m->start == at ? m : std::nullopt;
    }
    const SearchPlace end{at.line, at.column + seg.front().size()};
    if (end.column > lines.lineLength(at.line) ||
        !segmentAt(lines, at.line, at.column, seg.front(), pattern.caseSensitivity()))
        return std::nullopt;
    if (pattern.options().wholeWord && !wholeWordAt(lines, at, end))
        return std::nullopt;
    return SearchMatch{at, end, {}, false};
}

void forEachMatch(const SearchedLines &lines, const SearchPattern &pattern,
                  const std::function<bool(const SearchMatch &)> &f)
{
    if (!pattern.isEmpty() && !pattern.isRegularExpression() && pattern.segments().size() == 1 &&
        lines.lineCount() > 0) {
        // One scan for them all.
        const QString &s = pattern.segments().front();
        scanForward(lines, s, pattern.caseSensitivity(), {0, 0}, lines.lineCount() - 1,
                    [&](qsizetype line, qsizetype column) {
                        const SearchPlace start{line, column};
                        const SearchPlace end{line, column + s.size()};
                        if (pattern.options().wholeWord && !wholeWordAt(lines, start, end))
                            return Take::No;
                        return f(SearchMatch{start, end, {}, false}) ? Take::AndGoOn : Take::AndStop;
                    });
        return;
    }
    SearchPlace from{0, 0};
    while (auto m = findMatch(lines, pattern, from, false)) {
        if (!f(*m))
            return;
        from = m->end;
    }
}

QString replacementFor(const SearchPattern &pattern, const QString &replacement, const SearchMatch &match)
{
    if (!pattern.isRegularExpression())
        return replacement;
    QString out;
    out.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        if (c != u'\\' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const QChar next = replacement[++i];
        if (next.isDigit() && next.unicode() < 0x80) {
            const qsizetype group = next.unicode() - u'0';
            if (group < match.captures.size())
                out += match.captures[group];
        } else if (next == u'n') {
            out += u'\n';
        } else if (next == u't') {
            out += u'\t';
        } else {
            out += next; // \\ and any other escaped character stand for themselves
        }
    }
    return out;
}

} // namespace tess
