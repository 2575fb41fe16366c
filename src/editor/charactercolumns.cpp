#include "charactercolumns.h"

#include "document.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tess::editor {

namespace {
// Reaches past a window's end, so that the cluster ending it is seen whole.
constexpr int overlap = 64;

qint64 countCharacters(const Document &doc, int from, int to)
{
    if (to <= from)
        return 0;
    const QString text = doc.text(from, to);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}
} // namespace

void CharacterColumns::useLine(const Block &block)
{
    const int end = block.position() + block.length() - 1;
    if (block.position() != m_lineStart) {
        m_lineStart = block.position();
        m_segments.clear();
        m_covered = 0;
    }
    m_lineEnd = end;
}

CharacterColumns::Segment CharacterColumns::next(int from, int end) const
{
    if (end - from <= step)
        return {end - from, countCharacters(m_doc, from, end)};
    const QString text = m_doc.text(from, std::min(end, from + step + overlap));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    Segment last{0, 0};
    qint64 count = 0;
    for (qsizetype b = finder.toNextBoundary(); b > 0 && b <= step; b = finder.toNextBoundary())
        last = {int(b), ++count};
    if (last.length == 0) // one character longer than a segment: cut it there
        last = {step, 1};
    return last;
}

void CharacterColumns::extend(int units)
{
    while (m_covered < units && m_lineStart + m_covered < m_lineEnd) {
        const Segment s = next(m_lineStart + m_covered, m_lineEnd);
        m_segments.push_back(s);
        m_covered += s.length;
    }
}

qint64 CharacterColumns::column(int position)
{
    useLine(m_doc.findBlock(position));
    position = std::clamp(position, m_lineStart, m_lineEnd);
    extend(position - m_lineStart);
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
            extend(m_covered + 1);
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
    if (m_lineStart < 0)
        return;
    const int delta = added - removed;
    if (from + removed < m_lineStart) {
        // Before the line and not its break: the line only moves.
        m_lineStart += delta;
        m_lineEnd += delta;
        return;
    }
    if (from < m_lineStart) {
        m_lineStart = -1;
        return;
    }
    if (from > m_lineEnd)
        return;
    // The segments from the one that ends at or after the edit's start (a mark typed at its end
    // joins its last character) to the one after the edit's end.
    size_t first = 0;
    int firstStart = m_lineStart;
    while (first < m_segments.size() && firstStart + m_segments[first].length < from) {
        firstStart += m_segments[first].length;
        ++first;
    }
    size_t last = first;
    int lastEnd = firstStart;
    while (last < m_segments.size() && lastEnd <= from + removed) {
        lastEnd += m_segments[last].length;
        ++last;
    }
    const Block block = m_doc.findBlock(m_lineStart);
    const int newEnd = block.position() + block.length() - 1;
    const bool sameLine = block.position() == m_lineStart && newEnd == m_lineEnd + delta;
    if (!sameLine || last == m_segments.size()) {
        // A line break came or went, or the edit reached the last segment counted (whose end
        // may not stay a boundary): those after the untouched ones are counted again when asked.
        m_segments.resize(first);
        m_covered = firstStart - m_lineStart;
        m_lineEnd = newEnd;
        return;
    }
    m_lineEnd = newEnd;
    std::vector<Segment> counted;
    for (int at = firstStart, end = lastEnd + delta; at < end;) {
        counted.push_back(next(at, end));
        at += counted.back().length;
    }
    m_segments.erase(m_segments.begin() + qsizetype(first), m_segments.begin() + qsizetype(last));
    m_segments.insert(m_segments.begin() + qsizetype(first), counted.begin(), counted.end());
    m_covered += delta;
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
