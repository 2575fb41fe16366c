#include "charactercolumns.h"

#include "document.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tess::editor {

namespace {
// Reaches past a window's end, so that the cluster ending it is seen whole.
constexpr int overlap = 64;

// Below U+0300 every unit is a character of its own: no combining marks, joiners or
// surrogates, and a line holds no CR LF. Most text is all such units, counted without a finder.
bool unitsAreCharacters(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

qint64 countIn(QStringView text)
{
    if (unitsAreCharacters(text))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

qint64 countCharacters(const Document &doc, int from, int to)
{
    return to <= from ? 0 : countIn(doc.text(from, to));
}
} // namespace

void CharacterColumns::useLine(const Block &block)
{
    const int end = block.position() + block.length() - 1;
    if (block.position() != m_lineStart) {
        Kept left;
        if (m_lineStart >= 0)
            left = {m_lineStart, m_covered, std::move(m_segments)};
        if (m_kept.lineStart == block.position()) {
            m_segments = std::move(m_kept.segments);
            m_covered = m_kept.covered;
            m_kept = {};
        } else {
            m_segments.clear();
            m_covered = 0;
        }
        if (left.lineStart >= 0)
            m_kept = std::move(left);
        m_lineStart = block.position();
    }
    m_lineEnd = end;
}

void CharacterColumns::followKept(int from, int removed, int added)
{
    if (m_kept.lineStart < 0)
        return;
    const int end = m_kept.lineStart + m_kept.covered;
    if (from + removed < m_kept.lineStart) {
        m_kept.lineStart += added - removed;
    } else if (from == end && !m_kept.segments.empty()) {
        // A mark typed at its end would join the last character.
        m_kept.covered -= m_kept.segments.back().length;
        m_kept.segments.pop_back();
    } else if (from <= end) {
        m_kept = {};
    }
}

CharacterColumns::Segment CharacterColumns::next(QStringView text, bool endsSpan)
{
    if (endsSpan && text.size() <= step)
        return {int(text.size()), countIn(text)};
    // The unit after the segment counts too: a mark there would join the segment's last one.
    if (unitsAreCharacters(text.first(step + 1)))
        return {step, step};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme,
                               text.first(std::min<qsizetype>(text.size(), step + overlap)));
    Segment last{0, 0};
    qint64 count = 0;
    for (qsizetype b = finder.toNextBoundary(); b > 0 && b <= step; b = finder.toNextBoundary())
        last = {int(b), ++count};
    if (last.length == 0) // one character longer than a segment: cut it there
        last = {step, 1};
    return last;
}

void CharacterColumns::count(int from, int end, int until, std::vector<Segment> &out) const
{
    // Read a large piece at a time: a read of part of a long line may cost more than its length.
    constexpr int piece = 1 << 20;
    for (int at = from; at < end && at < until;) {
        // As far as the segments that reach `until` need, past it by the most one can end.
        const int to = int(std::min<qint64>({end, qint64(at) + piece, qint64(until) + step + overlap + 1}));
        const QString text = m_doc.text(at, to);
        const bool endsSpan = to == end;
        qsizetype offset = 0;
        while (offset < text.size() && at + offset < until) {
            const QStringView rest = QStringView(text).mid(offset);
            if (!endsSpan && rest.size() <= step + overlap)
                break;
            const Segment s = next(rest, endsSpan);
            out.push_back(s);
            offset += s.length;
        }
        at += int(offset);
    }
}

void CharacterColumns::extend(int units, int budget)
{
    if (m_covered >= units || m_lineStart + m_covered >= m_lineEnd)
        return;
    const size_t before = m_segments.size();
    const int limit = budget >= units - m_covered ? units : m_covered + budget;
    count(m_lineStart + m_covered, m_lineEnd, m_lineStart + limit, m_segments);
    for (size_t i = before; i < m_segments.size(); ++i)
        m_covered += m_segments[i].length;
}

std::optional<qint64> CharacterColumns::column(int position, int budget)
{
    useLine(m_doc.findBlock(position));
    position = std::clamp(position, m_lineStart, m_lineEnd);
    extend(position - m_lineStart, budget);
    // Past the segments, at most one segment's worth is counted below.
    if (m_covered < position - m_lineStart)
        return std::nullopt;
    int start = m_lineStart;
    qint64 before = 0;
    for (const Segment &s : m_segments) {
        if (position < start + s.length)
            break;
        start += s.length;
        before += s.characters;
    }
    return before + countCharacters(m_doc, start, position);
}

int CharacterColumns::position(const Block &block, qint64 column)
{
    useLine(block);
    column = std::max<qint64>(0, column);
    int start = m_lineStart;
    qint64 before = 0;
    for (size_t i = 0;; ++i) {
        if (i == m_segments.size())
            extend(m_covered + 1, INT_MAX);
        if (i == m_segments.size())
            return m_lineEnd;
        const Segment &s = m_segments[i];
        if (before + s.characters > column)
            break;
        start += s.length;
        before += s.characters;
    }
    const QString text = m_doc.text(start, std::min(m_lineEnd, start + step + overlap));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype b = 0;
    for (qint64 left = column - before; left > 0; --left)
        b = finder.toNextBoundary();
    return start + int(b);
}

void CharacterColumns::contentsChanged(int from, int removed, int added)
{
    followKept(from, removed, added);
    if (m_lineStart < 0)
        return;
    const int delta = added - removed;
    if (from + removed < m_lineStart) {
        // Before the line and not its break: the line only moves.
        m_lineStart += delta;
        m_lineEnd += delta;
        return;
    }
    if (from > m_lineEnd)
        return;
    // Segments [0, first) end before the edit (or where it starts: a mark typed there would
    // join their last character); [last, size) start after the unit that follows it.
    size_t first = 0;
    int firstStart = m_lineStart;
    while (from >= m_lineStart && first < m_segments.size() && firstStart + m_segments[first].length < from) {
        firstStart += m_segments[first].length;
        ++first;
    }
    size_t last = first;
    int lastEnd = firstStart;
    while (last < m_segments.size() && lastEnd <= from + removed) {
        lastEnd += m_segments[last].length;
        ++last;
    }
    if (last == m_segments.size()) {
        // The edit reached the end of what was counted: what is after it is counted when asked.
        const Block block = m_doc.findBlock(std::max(0, std::min(from, m_lineStart)));
        if (from < m_lineStart || block.position() != m_lineStart) {
            // Joined to the line before: what was kept of it stands.
            m_lineStart = -1;
            if (m_kept.lineStart == block.position())
                useLine(block);
            return;
        }
        m_segments.resize(first);
        m_covered = firstStart - m_lineStart;
        m_lineEnd = block.position() + block.length() - 1;
        return;
    }
    // The untouched segments after the edit stay counted, in whatever line holds them now
    // (a line break typed or deleted moves them to another line's end).
    const int tail = lastEnd + delta;
    const Block block = m_doc.findBlock(tail);
    const bool sameLine = block.position() == m_lineStart && from >= m_lineStart;
    // The line's counted start, up to `counted`: before the edit in the same line, or in the
    // line before a split, or what was kept of the line joined to.
    std::vector<Segment> segments;
    int counted = block.position();
    if (sameLine) {
        segments.assign(m_segments.begin(), m_segments.begin() + qsizetype(first));
        counted = firstStart;
    } else if (from >= m_lineStart) {
        m_kept = {m_lineStart, firstStart - m_lineStart,
                  std::vector<Segment>(m_segments.begin(), m_segments.begin() + qsizetype(first))};
    } else if (m_kept.lineStart == block.position()) {
        segments = std::move(m_kept.segments);
        counted = m_kept.lineStart + m_kept.covered;
        m_kept = {};
    }
    m_lineStart = block.position();
    m_lineEnd = block.position() + block.length() - 1;
    if (tail - counted > slice) {
        // Too much to count in one key (a line joined to a long one before it, a long paste):
        // the counted start stays, the rest is counted when asked.
        m_segments = std::move(segments);
        m_covered = counted - m_lineStart;
        return;
    }
    count(counted, tail, tail, segments);
    m_covered = tail - m_lineStart;
    for (size_t i = last; i < m_segments.size(); ++i) {
        segments.push_back(m_segments[i]);
        m_covered += m_segments[i].length;
    }
    m_segments = std::move(segments);
}

int characterBoundaryAtOrAfter(const Document &doc, int position)
{
    const Block block = doc.findBlock(position);
    const int start = block.position();
    const int end = start + block.length() - 1;
    if (position <= start || position >= end)
        return std::clamp(position, start, end);
    const int from = std::max(start, position - overlap);
    const int to = std::min(end, position + overlap);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, doc.text(from, to));
    finder.setPosition(position - from);
    if (finder.isAtBoundary())
        return position;
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? to : from + int(next);
}

} // namespace tess::editor
