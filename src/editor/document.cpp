#include "document.h"

#include <algorithm>
#include <numeric>

namespace tess::editor {

QString Block::text() const
{
    return m_doc ? m_doc->lines().line(m_number) : QString();
}

Block Block::next() const
{
    if (!m_doc || m_number + 1 >= m_doc->blockCount())
        return {};
    return Block(m_doc, m_number + 1, m_position + m_length + 1, int(m_doc->lines().lineLength(m_number + 1)));
}

Block Block::previous() const
{
    if (!m_doc || m_number == 0)
        return {};
    const int length = int(m_doc->lines().lineLength(m_number - 1));
    return Block(m_doc, m_number - 1, m_position - length - 1, length);
}

int Block::firstLineNumber() const
{
    if (!m_doc)
        return -1;
    m_doc->sumRows();
    const size_t group = size_t(m_number) / Document::rowGroup;
    int row = m_doc->m_groupRows[group];
    for (size_t i = group * Document::rowGroup; i < size_t(m_number); ++i)
        row += m_doc->m_rows[i];
    return row;
}

int Block::lineCount() const
{
    return m_doc ? m_doc->m_rows[size_t(m_number)] : 0;
}

Document::Document(QObject *parent)
    : QObject(parent)
    , m_rows(1, 1)
{
    connect(&m_buffer, &TextBuffer::edited, this, &Document::edited);
}

Document::~Document() = default;

QChar Document::characterAt(int position) const
{
    if (position < 0 || position >= characterCount())
        return {};
    const TextCursor c = cursorAt(position);
    if (c.column == lines().lineLength(c.line))
        return QChar::ParagraphSeparator;
    return QChar(lines().at(c));
}

Block Document::block(qsizetype line) const
{
    return Block(this, int(line), positionOf({line, 0}), int(lines().lineLength(line)));
}

Block Document::findBlock(int position) const
{
    if (position < 0 || position >= characterCount())
        return {};
    return block(cursorAt(position).line);
}

Block Document::findBlockByNumber(int number) const
{
    if (number < 0 || number >= blockCount())
        return {};
    return block(number);
}

void Document::sumRows() const
{
    const size_t groups = (m_rows.size() + rowGroup - 1) / rowGroup;
    if (m_groupRows.size() != groups + 1) {
        m_groupRows.resize(groups + 1);
        m_summed = std::min(m_summed, groups);
    }
    if (m_summed == groups)
        return;
    if (m_summed == 0)
        m_groupRows[0] = 0;
    for (size_t g = std::max<size_t>(m_summed, 1); g <= groups; ++g) {
        const auto first = m_rows.begin() + qsizetype((g - 1) * rowGroup);
        const auto last = m_rows.begin() + qsizetype(std::min(m_rows.size(), g * rowGroup));
        m_groupRows[g] = m_groupRows[g - 1] + std::accumulate(first, last, 0);
    }
    m_summed = groups;
}

int Document::lineCount() const
{
    sumRows();
    return m_groupRows.back();
}

Block Document::findBlockByLineNumber(int row) const
{
    sumRows();
    if (row < 0)
        return {};
    if (row >= m_groupRows.back())
        return lastBlock();
    // The last group that starts at or before row, then its lines in turn.
    const auto it = std::upper_bound(m_groupRows.begin(), m_groupRows.end() - 1, row);
    size_t line = size_t(it - m_groupRows.begin() - 1) * rowGroup;
    int first = *(it - 1);
    while (line + 1 < m_rows.size() && first + m_rows[line] <= row)
        first += m_rows[line++];
    return block(qsizetype(line));
}

void Document::setLineCount(int line, int rows)
{
    if (line < 0 || size_t(line) >= m_rows.size() || m_rows[size_t(line)] == rows)
        return;
    m_rows[size_t(line)] = rows;
    m_summed = std::min(m_summed, size_t(line) / rowGroup);
}

void Document::resetLineCounts()
{
    m_rows.assign(m_rows.size(), 1);
    m_summed = 0;
}

QString Document::text(int from, int to) const
{
    if (to <= from)
        return {};
    QString s = lines().text(cursorAt(from), cursorAt(to));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

void Document::setLines(TextLines lines)
{
    if (m_buffer.isEditing()) {
        TextBuffer::Transaction edit(m_buffer, TextBuffer::Step::NoUndo);
        m_buffer.remove({0, 0}, {blockCount() - 1, this->lines().lineLength(blockCount() - 1)});
        m_buffer.insert({0, 0}, lines.text());
        return;
    }
    m_replacing = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_replacing};
    m_buffer.setLines(std::move(lines));
}

void Document::setModified(bool modified)
{
    m_modified = modified;
}

void Document::linesChanged(qsizetype first, qsizetype removed, qsizetype added)
{
    // The first line keeps its rows until the view lays it out again; new lines take one.
    const auto at = m_rows.begin() + first;
    if (removed > added)
        m_rows.erase(at + added, at + removed);
    else if (added > removed)
        m_rows.insert(at + removed, size_t(added - removed), 1);
    m_summed = std::min(m_summed, size_t(first) / rowGroup);
}

void Document::edited(const EditRange &range)
{
    if (m_replacing) {
        m_rows.assign(size_t(blockCount()), 1);
        m_summed = 0;
    } else {
        const qsizetype added = range.lastLine - range.firstLine + 1;
        linesChanged(range.firstLine, added - range.lineDelta, added);
    }
    m_modified = !m_replacing;
    Q_EMIT contentsChange(int(range.position), int(range.removed), int(range.added));
    Q_EMIT contentsChanged();
}

int Document::undo()
{
    if (!isUndoAvailable())
        return -1;
    return positionOf(m_buffer.undo().caret);
}

int Document::redo()
{
    if (!isRedoAvailable())
        return -1;
    return positionOf(m_buffer.redo().caret);
}

void Document::setDefaultTextOption(const QTextOption &option)
{
    m_option = option;
    Q_EMIT textOptionChanged();
}

// Cursor ------------------------------------------------------------------------------

void Cursor::setPosition(int position, MoveMode mode)
{
    if (!m_doc)
        return;
    m_position = std::clamp(position, 0, m_doc->characterCount() - 1);
    if (mode == MoveAnchor)
        m_anchor = m_position;
}

QString Cursor::selectedText() const
{
    if (!m_doc || !hasSelection())
        return {};
    return m_doc->lines().text(m_doc->cursorAt(selectionStart()), m_doc->cursorAt(selectionEnd()));
}

Block Cursor::block() const
{
    return m_doc ? m_doc->findBlock(m_position) : Block();
}

void Cursor::insertText(const QString &text)
{
    if (!m_doc)
        return;
    TextBuffer &buffer = m_doc->buffer();
    TextBuffer::Transaction edit(buffer);
    const int start = selectionStart();
    if (hasSelection()) {
        buffer.remove(m_doc->cursorAt(start), m_doc->cursorAt(selectionEnd()));
        m_position = m_anchor = start;
    }
    const TextCursor end = buffer.insert(m_doc->cursorAt(start), text);
    m_position = m_anchor = m_doc->positionOf(end);
    edit.finish();
}

void Cursor::removeSelectedText()
{
    if (!m_doc || !hasSelection())
        return;
    TextBuffer::Transaction edit(m_doc->buffer());
    const int start = selectionStart();
    m_doc->buffer().remove(m_doc->cursorAt(start), m_doc->cursorAt(selectionEnd()));
    m_position = m_anchor = start;
    edit.finish();
}

void Cursor::beginEditBlock()
{
    if (m_doc)
        m_doc->buffer().startEdit();
}

void Cursor::joinPreviousEditBlock()
{
    if (m_doc)
        m_doc->buffer().startEdit(TextBuffer::Step::JoinPrevious);
}

void Cursor::endEditBlock()
{
    if (m_doc)
        m_doc->buffer().finishEdit();
}

void Cursor::adjust(int from, int removed, int added)
{
    const auto move = [&](int &p) {
        if (p >= from + removed)
            p += added - removed;
        else if (p > from)
            p = from;
    };
    move(m_position);
    move(m_anchor);
}

} // namespace tess::editor
