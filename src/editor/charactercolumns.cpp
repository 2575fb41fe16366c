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
    if (block.position() != m_lineStart || m_checkpoints.empty())
        m_recent = {-1, 0};
    if (block.position() == m_lineStart && !m_checkpoints.empty()) {
        // An edit inside the line kept the checkpoints before it.
        m_lineEnd = end;
        return;
    }
    m_lineStart = block.position();
    m_lineEnd = end;
    m_checkpoints.assign(1, {m_lineStart, 0});
}

CharacterColumns::Checkpoint CharacterColumns::advance(const Checkpoint &from) const
{
    if (m_lineEnd - from.position <= step)
        return {m_lineEnd, from.column + countCharacters(m_doc, from.position, m_lineEnd)};
    const int to = std::min(m_lineEnd, from.position + step + overlap);
    const QString text = m_doc.text(from.position, to);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    Checkpoint last = from;
    qint64 count = 0;
    for (qsizetype b = finder.toNextBoundary(); b > 0 && b <= step; b = finder.toNextBoundary()) {
        ++count;
        last = {from.position + int(b), from.column + count};
    }
    if (last.position == from.position) // one cluster longer than a window: cut it there
        last = {from.position + step, from.column + 1};
    return last;
}

qint64 CharacterColumns::column(int position)
{
    useLine(m_doc.findBlock(position));
    position = std::clamp(position, m_lineStart, m_lineEnd);
    while (m_checkpoints.back().position < m_lineEnd && position - m_checkpoints.back().position > step)
        m_checkpoints.push_back(advance(m_checkpoints.back()));
    const auto after = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), position,
                                        [](int p, const Checkpoint &c) { return p < c.position; });
    Checkpoint at = *(after - 1);
    if (m_recent.position > at.position && m_recent.position <= position)
        at = m_recent;
    const qint64 column = at.column + countCharacters(m_doc, at.position, position);
    if (characterBoundaryAtOrAfter(m_doc, position) == position)
        m_recent = {position, column};
    return column;
}

int CharacterColumns::position(const Block &block, qint64 column)
{
    useLine(block);
    column = std::max<qint64>(0, column);
    while (m_checkpoints.back().position < m_lineEnd && m_checkpoints.back().column <= column) {
        const Checkpoint next = advance(m_checkpoints.back());
        m_checkpoints.push_back(next);
        if (next.column > column)
            break;
    }
    const auto after = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), column,
                                        [](qint64 c, const Checkpoint &k) { return c < k.column; });
    const Checkpoint &at = *(after - 1);
    if (at.column == column || at.position == m_lineEnd)
        return at.position;
    const int to = std::min(m_lineEnd, at.position + step + overlap);
    const QString text = m_doc.text(at.position, to);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype b = 0;
    for (qint64 left = column - at.column; left > 0; --left) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        b = next;
    }
    return at.position + int(b);
}

void CharacterColumns::contentsChanged(int from, int removed, int added)
{
    if (m_lineStart < 0)
        return;
    if (from + removed < m_lineStart) {
        // Before the line and not its break: the line only moves.
        const int delta = added - removed;
        m_lineStart += delta;
        m_lineEnd += delta;
        for (Checkpoint &c : m_checkpoints)
            c.position += delta;
        if (m_recent.position >= 0)
            m_recent.position += delta;
    } else if (from < m_lineStart) {
        m_lineStart = -1;
        m_checkpoints.clear();
        m_recent = {-1, 0};
    } else if (from <= m_lineEnd) {
        // What stands before the edit keeps its count; a place at the edit only while it is
        // still a boundary (a mark typed there joins the character before it).
        const bool fromStaysABoundary = characterBoundaryAtOrAfter(m_doc, from) == from;
        const auto gone = [&](const Checkpoint &c) {
            return c.position > from || (c.position == from && c.position > m_lineStart && !fromStaysABoundary);
        };
        std::erase_if(m_checkpoints, gone);
        if (gone(m_recent))
            m_recent = {-1, 0};
    }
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
