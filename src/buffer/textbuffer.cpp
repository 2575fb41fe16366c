#include "textbuffer.h"

#include "editortext.h"

namespace tess {

TextBuffer::TextBuffer(QObject *parent)
    : QObject(parent)
{
}

TextBuffer::~TextBuffer() = default;

void TextBuffer::setText(QString text)
{
    setLines(TextLines::fromText(std::move(text)));
}

void TextBuffer::setLines(TextLines lines)
{
    Q_ASSERT(m_depth == 0);
    m_lines = std::move(lines);
    clearUndo();
    Q_EMIT reset();
}

void TextBuffer::clearUndo()
{
    m_steps.clear();
    m_done = 0;
    m_stepOpen = false;
}

void TextBuffer::startEdit(Step step)
{
    if (m_depth++ > 0)
        return;
    m_range = {};
    m_stepOpen = false;
    m_noUndo = step == Step::NoUndo;
    m_joinStep = step == Step::JoinPrevious && m_done > 0 && m_done == qsizetype(m_steps.size());
}

EditRange TextBuffer::finishEdit()
{
    Q_ASSERT(m_depth > 0);
    if (--m_depth > 0)
        return {};
    m_stepOpen = false;
    if (m_noUndo && !m_range.isEmpty())
        clearUndo();
    m_noUndo = false;
    const EditRange range = m_range;
    m_range = {};
    if (!range.isEmpty())
        Q_EMIT edited(range);
    return range;
}

void TextBuffer::log(Record r)
{
    if (m_replaying || m_noUndo)
        return;
    if (!m_stepOpen) {
        if (!m_joinStep) {
            m_steps.resize(size_t(m_done));
            m_steps.push_back(UndoStep{});
            ++m_done;
        }
        m_stepOpen = true;
    }
    std::vector<Record> &records = m_steps[size_t(m_done - 1)].records;
    // Runs of typing and of deletes are one record, as a plain text edit keeps them: undone,
    // the caret ends where the whole run does.
    if (!records.empty() && records.back().kind == r.kind && records.back().at.line == r.at.line) {
        Record &last = records.back();
        if (r.kind == Record::Insert && r.at.column == last.at.column + last.text.size()) {
            last.text += r.text;
            return;
        }
        if (r.kind == Record::Remove && r.at == last.at) {
            last.text += r.text;
            return;
        }
        if (r.kind == Record::Remove && r.at.column + r.text.size() == last.at.column) {
            last.text.prepend(r.text);
            last.at = r.at;
            return;
        }
    }
    records.push_back(std::move(r));
}

void TextBuffer::touch(qsizetype line)
{
    if (m_range.firstLine < 0 || line < m_range.firstLine)
        m_range.firstLine = line;
    m_range.lastLine = std::max(m_range.lastLine, line);
}

void TextBuffer::note(qsizetype position, qsizetype removed, qsizetype added)
{
    // Merges into one replaced span: [p, p + added) of the text so far stood for
    // [p, p + removed) of the text before the transaction.
    if (m_range.position < 0) {
        m_range.position = position;
        m_range.removed = removed;
        m_range.added = added;
        return;
    }
    const qsizetype from = std::min(m_range.position, position);
    const qsizetype end = std::max(m_range.position + m_range.added, position + removed);
    m_range.removed = end + m_range.removed - m_range.added - from;
    m_range.added = end - removed + added - from;
    m_range.position = from;
}

TextCursor TextBuffer::apply(const Record &r, bool inverse)
{
    switch (r.kind) {
    case Record::Insert:
    case Record::Remove: {
        const qsizetype p = m_lines.position(r.at, 1);
        if ((r.kind == Record::Insert) != inverse) {
            m_lines.insertText(r.at, r.text);
            note(p, 0, r.text.size());
            touch(r.at.line);
            return {r.at.line, r.at.column + r.text.size()};
        }
        m_lines.removeText(r.at, r.text.size());
        note(p, r.text.size(), 0);
        touch(r.at.line);
        return r.at;
    }
    case Record::Wrap:
    case Record::Unwrap: {
        // A wrap at (line, column) and the join of line + 1 undo each other.
        const TextCursor at = r.kind == Record::Wrap ? r.at : TextCursor{r.at.line - 1, r.at.column};
        const qsizetype p = m_lines.position(at, 1);
        if ((r.kind == Record::Wrap) != inverse) {
            note(p, 0, 1);
            m_lines.wrapLine(at);
            if (m_range.lastLine > at.line)
                ++m_range.lastLine;
            if (m_range.firstLine > at.line)
                ++m_range.firstLine;
            touch(at.line);
            touch(at.line + 1);
            ++m_range.lineDelta;
            return {at.line + 1, 0};
        }
        note(p, 1, 0);
        m_lines.unwrapLine(at.line + 1);
        if (m_range.lastLine > at.line)
            --m_range.lastLine;
        if (m_range.firstLine > at.line)
            --m_range.firstLine;
        touch(at.line);
        --m_range.lineDelta;
        return at;
    }
    }
    return r.at;
}

void TextBuffer::insertText(TextCursor at, QStringView text)
{
    Q_ASSERT(!text.contains(u'\r') && !text.contains(u'\n') && !text.contains(QChar(0)));
    if (text.isEmpty())
        return;
    at = m_lines.clamp(at);
    startEdit();
    Record r{Record::Insert, at, text.toString()};
    apply(r, false);
    log(std::move(r));
    finishEdit();
}

void TextBuffer::removeText(TextCursor at, qsizetype count)
{
    at = m_lines.clamp(at);
    const QString gone = m_lines.lineSlice(at.line, at.column, count);
    if (gone.isEmpty())
        return;
    startEdit();
    Record r{Record::Remove, at, gone};
    apply(r, false);
    log(std::move(r));
    finishEdit();
}

void TextBuffer::wrapLine(TextCursor at)
{
    at = m_lines.clamp(at);
    startEdit();
    Record r{Record::Wrap, at, {}};
    apply(r, false);
    log(std::move(r));
    finishEdit();
}

void TextBuffer::unwrapLine(qsizetype line)
{
    if (line < 1 || line >= m_lines.lineCount())
        return;
    startEdit();
    Record r{Record::Unwrap, {line, m_lines.lineLength(line - 1)}, {}};
    apply(r, false);
    log(std::move(r));
    finishEdit();
}

TextCursor TextBuffer::insert(TextCursor at, QStringView text)
{
    text = cutAtNul(text);
    at = m_lines.clamp(at);
    startEdit();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        qsizetype e = i;
        while (e < n && text[e] != u'\r' && text[e] != u'\n')
            ++e;
        insertText(at, text.sliced(i, e - i));
        at.column += e - i;
        if (e == n)
            break;
        wrapLine(at);
        at = {at.line + 1, 0};
        i = e + 1;
        if (text[e] == u'\r' && i < n && text[i] == u'\n')
            ++i;
    }
    finishEdit();
    return at;
}

void TextBuffer::remove(TextCursor from, TextCursor to)
{
    from = m_lines.clamp(from);
    to = m_lines.clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from == to)
        return;
    startEdit();
    if (from.line == to.line) {
        removeText(from, to.column - from.column);
    } else {
        removeText(from, m_lines.lineLength(from.line) - from.column);
        const qsizetype next = from.line + 1;
        for (qsizetype line = from.line + 1; line <= to.line; ++line) {
            removeText({next, 0}, line == to.line ? to.column : m_lines.lineLength(next));
            unwrapLine(next);
        }
    }
    finishEdit();
}

TextBuffer::Applied TextBuffer::undo()
{
    Q_ASSERT(m_depth == 0);
    if (m_done == 0)
        return {};
    const UndoStep &step = m_steps[size_t(m_done - 1)];
    m_replaying = true;
    startEdit();
    TextCursor caret;
    for (auto it = step.records.rbegin(); it != step.records.rend(); ++it)
        caret = apply(*it, true);
    --m_done;
    const EditRange range = finishEdit();
    m_replaying = false;
    return {caret, range};
}

TextBuffer::Applied TextBuffer::redo()
{
    Q_ASSERT(m_depth == 0);
    if (m_done == qsizetype(m_steps.size()))
        return {};
    const UndoStep &step = m_steps[size_t(m_done)];
    m_replaying = true;
    startEdit();
    TextCursor caret;
    for (const Record &r : step.records)
        caret = apply(r, false);
    ++m_done;
    const EditRange range = finishEdit();
    m_replaying = false;
    return {caret, range};
}

} // namespace tess
