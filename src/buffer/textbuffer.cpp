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
    Q_ASSERT(m_depth == 0);
    m_lines = TextLines::fromText(std::move(text));
    clearUndo();
    Q_EMIT reset();
}

void TextBuffer::clearUndo()
{
    m_steps.clear();
    m_done = 0;
    m_stepOpen = false;
}

void TextBuffer::startEdit(TextCursor caretBefore, Step step)
{
    if (m_depth++ > 0)
        return;
    m_range = {};
    m_stepOpen = false;
    m_caretBefore = caretBefore;
    m_joinStep = step == Step::JoinPrevious && m_done > 0 && m_done == qsizetype(m_steps.size());
}

EditRange TextBuffer::finishEdit(TextCursor caretAfter)
{
    Q_ASSERT(m_depth > 0);
    if (--m_depth > 0)
        return {};
    if (m_stepOpen)
        m_steps[size_t(m_done - 1)].caretAfter = caretAfter;
    m_stepOpen = false;
    const EditRange range = m_range;
    m_range = {};
    if (!range.isEmpty())
        Q_EMIT edited(range);
    return range;
}

void TextBuffer::log(Record r)
{
    if (m_replaying)
        return;
    if (!m_stepOpen) {
        if (!m_joinStep) {
            m_steps.resize(size_t(m_done));
            m_steps.push_back(UndoStep{{}, m_caretBefore, {}});
            ++m_done;
        }
        m_stepOpen = true;
    }
    m_steps[size_t(m_done - 1)].records.push_back(std::move(r));
}

void TextBuffer::touch(qsizetype line)
{
    if (m_range.firstLine < 0 || line < m_range.firstLine)
        m_range.firstLine = line;
    m_range.lastLine = std::max(m_range.lastLine, line);
}

void TextBuffer::apply(const Record &r, bool inverse)
{
    switch (r.kind) {
    case Record::Insert:
    case Record::Remove:
        if ((r.kind == Record::Insert) != inverse)
            m_lines.insertText(r.at, r.text);
        else
            m_lines.removeText(r.at, r.text.size());
        touch(r.at.line);
        return;
    case Record::Wrap:
    case Record::Unwrap: {
        // A wrap at (line, column) and the join of line + 1 undo each other.
        const TextCursor at = r.kind == Record::Wrap ? r.at : TextCursor{r.at.line - 1, r.at.column};
        if ((r.kind == Record::Wrap) != inverse) {
            m_lines.wrapLine(at);
            if (m_range.lastLine > at.line)
                ++m_range.lastLine;
            if (m_range.firstLine > at.line)
                ++m_range.firstLine;
            touch(at.line);
            touch(at.line + 1);
            ++m_range.lineDelta;
        } else {
            m_lines.unwrapLine(at.line + 1);
            if (m_range.lastLine > at.line)
                --m_range.lastLine;
            if (m_range.firstLine > at.line)
                --m_range.firstLine;
            touch(at.line);
            --m_range.lineDelta;
        }
        return;
    }
    }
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
    for (auto it = step.records.rbegin(); it != step.records.rend(); ++it)
        apply(*it, true);
    --m_done;
    const EditRange range = finishEdit();
    m_replaying = false;
    return {step.caretBefore, range};
}

TextBuffer::Applied TextBuffer::redo()
{
    Q_ASSERT(m_depth == 0);
    if (m_done == qsizetype(m_steps.size()))
        return {};
    const UndoStep &step = m_steps[size_t(m_done)];
    m_replaying = true;
    startEdit();
    for (const Record &r : step.records)
        apply(r, false);
    ++m_done;
    const EditRange range = finishEdit();
    m_replaying = false;
    return {step.caretAfter, range};
}

} // namespace tess
