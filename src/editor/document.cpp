/*
 * Presents the buffer's lines as one run of int positions in which each line break counts one,
 * with Block and Cursor as light handles on it. A Block holds a line's number, start and length as
 * they were when it was made, so an edit can outdate it. Edits go to the TextBuffer, whose edited
 * signal brings the row counts into step before the document's own signals go out. Line and column
 * cursors are converted at each call, since an edit changes what a position maps to.
 */
#include "document.h"

#include <algorithm>

namespace tess::editor {

QString Block::text() const
{
    return m_doc ? m_doc->lines().line(m_number) : QString();
}

Block Block::next() const
{
    if (!m_doc || m_number + 1 >= m_doc->blockCount())
        return {};
    // The extra one is the line break: after "ab" at position 0 the next line starts at 3, and
    // previous() takes the same 2 + 1 off again.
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
    return m_doc ? int(m_doc->m_rows.rowsBefore(m_number)) : -1;
}

int Block::lineCount() const
{
    return m_doc ? m_doc->m_rows.rows(m_number) : 0;
}

Document::Document(QObject *parent)
    : QObject(parent)
{
    connect(&m_buffer, &TextBuffer::edited, this, &Document::edited);
}

Document::~Document() = default;

QChar Document::characterAt(int position) const
{
    if (position < 0 || position >= characterCount())
        return {};
    const TextCursor c = cursorAt(position);
    // The column just past a line's last unit stands for its break, so it is answered here and
    // at() is asked only for units inside the line.
    if (c.column == lines().lineLength(c.line))
        return QChar::ParagraphSeparator;
    return QChar(lines().at(c));
}

Block Document::block(qsizetype line) const
{
    // Does no range check; findBlock and findBlockByNumber test their argument first and return an
    // empty Block.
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

int Document::lineCount() const
{
    return int(m_rows.rowCount());
}

Block Document::findBlockByLineNumber(int row) const
{
    if (row < 0)
        return {};
    return block(m_rows.lineAtRow(row));
}

void Document::setLineCount(int line, int rows)
{
    m_rows.setRows(line, rows);
}

void Document::resetLineCounts()
{
    m_rows.assign(blockCount());
}

QString Document::text(int from, int to) const
{
    if (to <= from)
        return {};
    QString s = lines().text(cursorAt(from), cursorAt(to));
    // The lines come joined by CR LF, but a break is one position. Folding it keeps the result to
    // - from units long, so callers such as CharacterColumns can add offsets in it to positions.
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
    // Clears the flag on every way out, a throw included; left set, it would make each later edit
    // reset all row counts.
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_replacing};
    m_buffer.setLines(std::move(lines));
}

void Document::linesChanged(qsizetype first, qsizetype removed, qsizetype added)
{
    // The first line keeps its rows until the view lays it out again; new lines take one.
    if (removed > added)
        m_rows.remove(first + added, removed - added);
    else if (added > removed)
        m_rows.insert(first + removed, added - removed);
}

void Document::edited(const EditRange &range)
{
    if (m_replacing) {
        m_rows.assign(blockCount());
    } else {
        const qsizetype added = range.lastLine - range.firstLine + 1;
        linesChanged(range.firstLine, added - range.lineDelta, added);
    }
    Q_EMIT contentsChange(int(range.position), int(range.removed), int(range.added));
    Q_EMIT contentsChanged();
}

int Document::undo()
{
    if (!isUndoAvailable())
        return -1;
    // The undo runs before positionOf does, so the caret is measured in the restored lines.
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
    // The end comes from the buffer, not from start plus text.size(): "a", CR LF, "b" is four
    // units but moves the caret three positions.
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
    // With from 5, removed 3 and added 1, position 10 becomes 8, 6 falls back to 5, and 5 stays.
    // With nothing removed, a position exactly at from moves past the inserted text.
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
