/*
 * Keeps a text as lines, with marks that follow its edits and an undo history. An edit clamps its
 * places, opens a transaction and hands a record to logAndApply, which logs it before apply
 * changes lines and marks. Undo and redo run the same apply over a stored step, undo backwards and
 * inverted. Nested transactions share one step and one merged range; closing the outermost raises
 * the revision and emits edited if anything changed. The first m_done entries of m_steps can be
 * undone, the rest redone.
 */
#include "textbuffer.h"

#include "editortext.h"

#include <utility>

namespace tess {

namespace {

// Where lines put in at at end.
TextCursor endOf(TextCursor at, const TextLines &lines)
{
    // Three units put in as one line at {4, 7} end at {4, 10}; two lines, the second 2 long, end
    // at {5, 2}.
    const qsizetype last = lines.lineCount() - 1;
    return last == 0 ? TextCursor{at.line, at.column + lines.lineLength(0)}
                     : TextCursor{at.line + last, lines.lineLength(last)};
}

} // namespace

TextBuffer::TextBuffer(QObject *parent)
    : QObject(parent)
{
}

TextBuffer::~TextBuffer() = default;

void TextBuffer::setText(QString text)
{
    setLines(TextLines::fromText(std::move(text)));
}

// Swaps in a whole new text outside any transaction. The history is dropped, since its records
// hold places in the old text; the marks stay, clamped to the new lines.
void TextBuffer::setLines(TextLines lines)
{
    Q_ASSERT(m_depth == 0);
    EditRange range;
    range.firstLine = 0;
    range.lastLine = lines.lineCount() - 1;
    range.lineDelta = lines.lineCount() - m_lines.lineCount();
    range.position = 0;
    range.removed = m_lines.length(1);
    range.added = lines.length(1);
    m_lines = std::move(lines);
    for (MarkData &m : m_marks)
        m.at = m_lines.clamp(m.at);
    clearUndo();
    range.revision = ++m_revision;
    Q_EMIT edited(range);
}

void TextBuffer::clearUndo()
{
    m_steps.clear();
    m_done = 0;
    m_stepOpen = false;
}

void TextBuffer::startEdit(Step step)
{
    // A nested start only counts, so its step argument has no effect.
    if (m_depth++ > 0)
        return;
    m_range = {};
    m_stepOpen = false;
    m_noUndo = step == Step::NoUndo;
    // Joining needs a done step to join and nothing left to redo; otherwise the edit gets a step
    // of its own.
    m_joinStep = step == Step::JoinPrevious && m_done > 0 && m_done == qsizetype(m_steps.size());
}

EditRange TextBuffer::finishEdit()
{
    Q_ASSERT(m_depth > 0);
    if (--m_depth > 0)
        return {};
    // The buffer is closed before anyone hears of the edit, so that a listener's exception
    // leaves it ready for the next one.
    m_stepOpen = false;
    // The older steps hold places in the text before this unlogged change and no longer fit, so
    // they go.
    if (m_noUndo && !m_range.isEmpty())
        clearUndo();
    m_noUndo = false;
    EditRange range = m_range;
    m_range = {};
    if (!range.isEmpty()) {
        range.revision = ++m_revision;
        Q_EMIT edited(range);
    }
    return range;
}

TextBuffer::Transaction::~Transaction()
{
    if (!m_buffer)
        return;
    // Edits already made are kept and announced on both paths. While an exception unwinds the
    // stack, a second one leaving this destructor would end the process, so that path swallows it.
    if (std::uncaught_exceptions() <= m_exceptions) {
        m_buffer->finishEdit();
        return;
    }
    try {
        m_buffer->finishEdit();
    } catch (...) {
        // The exception already on its way is the one to report.
    }
}

EditRange TextBuffer::Transaction::finish()
{
    // Emptied first, so the destructor does not close the transaction again, even if finishEdit
    // throws.
    TextBuffer *b = std::exchange(m_buffer, nullptr);
    return b ? b->finishEdit() : EditRange{};
}

// Stores the record in the open step, or merges it into the step's last record, and returns what
// unlog needs to take just that back. Nothing is stored during a replay or without undo.
TextBuffer::Logged TextBuffer::log(Record &r)
{
    if (m_replaying || m_noUndo)
        return {};
    Logged l;
    if (!m_stepOpen && !m_joinStep) {
        // Steps that could be redone go with a new one, whether or not its edit succeeds.
        m_steps.resize(size_t(m_done));
        m_steps.emplace_back();
        ++m_done;
        m_stepOpen = true;
        l.how = Logged::NewStep;
    }
    m_stepOpen = true;
    std::vector<Record> &records = m_steps[size_t(m_done - 1)].records;
    // Runs of typing and of deletes are one record, as a plain text edit keeps them: undone,
    // the caret ends where the whole run does.
    if (!records.empty() && records.back().kind == r.kind && records.back().at.line == r.at.line) {
        Record &last = records.back();
        const Logged joined{Logged::Appended, last.at, r.text.size(), r.marks.size()};
        // The marks go after the text, into room made before it.
        const auto joinMarks = [&] { last.marks.insert(last.marks.end(), r.marks.begin(), r.marks.end()); };
        // Typing on: "ab" at column 3 followed by "c" at column 5 becomes "abc" at 3.
        if (r.kind == Record::Insert && r.at.column == last.at.column + last.text.size()) {
            last.marks.reserve(last.marks.size() + r.marks.size());
            last.text += r.text;
            joinMarks();
            return joined;
        }
        if (r.kind == Record::Remove && r.at == last.at) {
            // Saved as places before the whole record: text after r.at stood after what went.
            for (SavedMark &m : r.marks) {
                // With "ab" already removed at column 4, a mark now at 5 stood at 7 before the
                // record.
                if (m.at.column > r.at.column)
                    m.at.column += last.text.size();
            }
            last.marks.reserve(last.marks.size() + r.marks.size());
            last.text += r.text;
            joinMarks();
            return joined;
        }
        // Deleting backwards: "b" removed at column 5 and then "a" at 4 become "ab" at 4, so the
        // new text goes in front.
        if (r.kind == Record::Remove && r.at.column + r.text.size() == last.at.column) {
            last.marks.reserve(last.marks.size() + r.marks.size());
            last.text.prepend(r.text);
            last.at = r.at;
            joinMarks();
            return {Logged::Prepended, joined.oldAt, joined.added, joined.marksAdded};
        }
    }
    try {
        records.push_back(std::move(r));
    } catch (...) {
        unlog(l);
        throw;
    }
    if (l.how != Logged::NewStep)
        l.how = Logged::NewRecord;
    return l;
}

// Must run before anything else is logged, as it cuts from the end of the last step.
void TextBuffer::unlog(const Logged &l)
{
    switch (l.how) {
    case Logged::Nothing: return;
    case Logged::NewStep:
        m_steps.pop_back();
        --m_done;
        m_stepOpen = false;
        return;
    case Logged::NewRecord: m_steps[size_t(m_done - 1)].records.pop_back(); return;
    case Logged::Appended: {
        Record &last = m_steps[size_t(m_done - 1)].records.back();
        last.text.chop(l.added);
        last.at = l.oldAt;
        last.marks.resize(last.marks.size() - l.marksAdded);
        return;
    }
    case Logged::Prepended: {
        Record &last = m_steps[size_t(m_done - 1)].records.back();
        last.text.remove(0, l.added);
        last.at = l.oldAt;
        last.marks.resize(last.marks.size() - l.marksAdded);
        return;
    }
    }
}

void TextBuffer::logAndApply(Record r)
{
    // The record is logged first, so that nothing applies without a way back; the lines'
    // primitives change nothing when they throw, so the log is taken back then.
    if (!m_replaying && !m_noUndo)
        saveMarks(r);
    // log may move the record's contents into the history, so apply works from a copy.
    Record copy = r;
    const Logged l = log(r);
    try {
        apply(copy, false);
    } catch (...) {
        unlog(l);
        throw;
    }
}

void TextBuffer::touch(qsizetype line)
{
    if (m_range.firstLine < 0 || line < m_range.firstLine)
        m_range.firstLine = line;
    m_range.lastLine = std::max(m_range.lastLine, line);
}

void TextBuffer::note(qsizetype position, qsizetype removed, qsizetype added)
{
    m_change = {position, removed, added};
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
    // Example: 5 units put in at 10, then 3 removed at 13. The span's end is max(15, 16) = 16, so
    // removed is 16 + 0 - 5 - 10 = 1 and added is 16 - 3 + 0 - 10 = 3: three new units are left,
    // and one old unit is gone.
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
        // Text goes in for an insert made or a removal undone; the other two cases take it out.
        if ((r.kind == Record::Insert) != inverse) {
            m_lines.insertText(r.at, r.text);
            marksInserted(r.at, r.text.size());
            note(p, 0, r.text.size());
            touch(r.at.line);
            return {r.at.line, r.at.column + r.text.size()};
        }
        m_lines.removeText(r.at, r.text.size());
        marksRemoved(r.at, r.text.size());
        note(p, r.text.size(), 0);
        touch(r.at.line);
        return r.at;
    }
    case Record::Replace: {
        const TextLines &out = inverse ? r.bulk->added : r.bulk->removed;
        const TextLines &in = inverse ? r.bulk->removed : r.bulk->added;
        const TextCursor oldEnd = endOf(r.at, out);
        const TextCursor newEnd = endOf(r.at, in);
        const qsizetype p = m_lines.position(r.at, 1);
        m_lines.replace(r.at, oldEnd, in);
        marksReplaced(r.at, oldEnd, newEnd);
        note(p, out.length(1), in.length(1));
        const qsizetype delta = newEnd.line - oldEnd.line;
        if (m_range.firstLine > r.at.line)
            m_range.firstLine = m_range.firstLine > oldEnd.line ? m_range.firstLine + delta : r.at.line;
        if (m_range.lastLine > r.at.line)
            m_range.lastLine = m_range.lastLine > oldEnd.line ? m_range.lastLine + delta : newEnd.line;
        touch(r.at.line);
        touch(newEnd.line);
        m_range.lineDelta += delta;
        return newEnd;
    }
    case Record::Wrap:
    case Record::Unwrap: {
        // A wrap at (line, column) and the join of line + 1 undo each other.
        const TextCursor at = r.kind == Record::Wrap ? r.at : TextCursor{r.at.line - 1, r.at.column};
        const qsizetype p = m_lines.position(at, 1);
        if ((r.kind == Record::Wrap) != inverse) {
            m_lines.wrapLine(at);
            marksWrapped(at);
            note(p, 0, 1);
            if (m_range.lastLine > at.line)
                ++m_range.lastLine;
            if (m_range.firstLine > at.line)
                ++m_range.firstLine;
            touch(at.line);
            touch(at.line + 1);
            ++m_range.lineDelta;
            return {at.line + 1, 0};
        }
        m_lines.unwrapLine(at.line + 1);
        marksUnwrapped(at.line + 1, at.column);
        note(p, 1, 0);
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
    Transaction t(*this);
    logAndApply(Record{Record::Insert, at, text.toString()});
}

void TextBuffer::removeText(TextCursor at, qsizetype count)
{
    at = m_lines.clamp(at);
    // The record holds the text itself and not just a count, because undo has to put it back.
    const QString gone = m_lines.lineSlice(at.line, at.column, count);
    if (gone.isEmpty())
        return;
    Transaction t(*this);
    logAndApply(Record{Record::Remove, at, gone});
}

void TextBuffer::wrapLine(TextCursor at)
{
    at = m_lines.clamp(at);
    Transaction t(*this);
    logAndApply(Record{Record::Wrap, at, {}});
}

void TextBuffer::unwrapLine(qsizetype line)
{
    if (line < 1 || line >= m_lines.lineCount())
        return;
    Transaction t(*this);
    // The length of the line before is the joint's column; after the join it could no longer be
    // told, so it is stored now.
    logAndApply(Record{Record::Unwrap, {line, m_lines.lineLength(line - 1)}, {}});
}

TextCursor TextBuffer::replace(TextCursor from, TextCursor to, const TextLines &with)
{
    from = m_lines.clamp(from);
    to = m_lines.clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from == to && with.lineCount() == 1 && with.lineLength(0) == 0)
        return from;
    TextLines gone = m_lines.slice(from, to);
    // The same text again is no edit, and no undo step.
    if (gone.length() == with.length() && gone.lineCount() == with.lineCount() && gone.text() == with.text())
        return endOf(from, with);
    Transaction t(*this);
    // The bulk is shared and const, so copying the record duplicates no text.
    logAndApply(Record{Record::Replace, from, {}, std::make_shared<const Bulk>(Bulk{std::move(gone), with})});
    return endOf(from, with);
}

TextCursor TextBuffer::insert(TextCursor at, QStringView text)
{
    text = cutAtNul(text);
    at = m_lines.clamp(at);
    // A CR LF pair counts twice here although it makes one line break, so such text takes the bulk
    // way sooner.
    if (text.count(u'\n') + text.count(u'\r') >= bulkLines)
        return replace(at, at, TextLines::fromText(text.toString()));
    Transaction t(*this);
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        // CR, LF and CR LF each make one wrap. "ab", CR LF, "cd" at {3, 5} puts "ab" at 5, wraps
        // at {3, 7}, steps over the LF and ends at {4, 2}.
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
    if (to.line - from.line >= bulkLines) {
        replace(from, to, TextLines());
        return;
    }
    Transaction t(*this);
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
}

TextBuffer::Mark TextBuffer::addMark(TextCursor at, Gravity gravity)
{
    const MarkData m{m_lines.clamp(at), gravity, true, false, ++m_markStamp};
    for (size_t i = 0; i < m_marks.size(); ++i) {
        // A mark is an index, so removed ones leave their slot for reuse instead of shifting the
        // others. The new stamp keeps undo records saved for the slot's former mark from moving
        // this one.
        if (!m_marks[i].live) {
            m_marks[i] = m;
            return Mark(i);
        }
    }
    m_marks.push_back(m);
    return Mark(m_marks.size() - 1);
}

void TextBuffer::removeMark(Mark mark)
{
    if (mark >= 0 && size_t(mark) < m_marks.size())
        m_marks[size_t(mark)].live = false;
}

TextCursor TextBuffer::markPlace(Mark mark) const
{
    return mark >= 0 && size_t(mark) < m_marks.size() ? m_marks[size_t(mark)].at : TextCursor{};
}

bool TextBuffer::markLost(Mark mark) const
{
    return mark >= 0 && size_t(mark) < m_marks.size() && m_marks[size_t(mark)].lost;
}

void TextBuffer::setMark(Mark mark, TextCursor at)
{
    if (mark >= 0 && size_t(mark) < m_marks.size()) {
        m_marks[size_t(mark)].at = m_lines.clamp(at);
        m_marks[size_t(mark)].lost = false;
        // A new stamp makes places saved before this call void, so an undo does not pull the mark
        // back.
        m_marks[size_t(mark)].stamp = ++m_markStamp;
    }
}

void TextBuffer::marksInserted(TextCursor at, qsizetype count)
{
    for (MarkData &m : m_marks) {
        // With 2 units put in at column 4, a mark at 5 goes to 7; one at 4 goes to 6 only with
        // gravity After.
        if (m.live && m.at.line == at.line &&
            (m.at.column > at.column || (m.at.column == at.column && m.gravity == Gravity::After)))
            m.at.column += count;
    }
}

void TextBuffer::marksRemoved(TextCursor at, qsizetype count)
{
    for (MarkData &m : m_marks) {
        if (!m.live || m.at.line != at.line || m.at.column <= at.column)
            continue;
        // With columns 4 to 6 removed, a mark at 5 falls back to 4 and is lost, while one at 7
        // moves to 4 and is not.
        if (m.at.column < at.column + count) {
            m.at.column = at.column;
            m.lost = true;
        } else {
            m.at.column -= count;
        }
    }
}

void TextBuffer::marksWrapped(TextCursor at)
{
    for (MarkData &m : m_marks) {
        if (!m.live)
            continue;
        // A wrap at {2, 5} takes a mark from {2, 8} to {3, 3} and one from {4, 1} to {5, 1}.
        if (m.at.line > at.line)
            ++m.at.line;
        else if (m.at.line == at.line &&
                 (m.at.column > at.column || (m.at.column == at.column && m.gravity == Gravity::After)))
            m.at = {at.line + 1, m.at.column - at.column};
    }
}

void TextBuffer::marksUnwrapped(qsizetype line, qsizetype joint)
{
    for (MarkData &m : m_marks) {
        if (!m.live || m.at.line < line)
            continue;
        // The reverse of a wrap: with the joint at 5, a mark at {3, 3} goes to {2, 8}.
        if (m.at.line == line)
            m.at = {line - 1, joint + m.at.column};
        else
            --m.at.line;
    }
}

// Runs before the edit, while the marks still have their old places. An insert or wrap needs no
// saving, as its inverse shifts the marks back. A removal folds the marks of its span into one
// place; those on both ends are saved too, since on undo gravity alone would send them all the
// same way.
void TextBuffer::saveMarks(Record &r) const
{
    TextCursor from = r.at;
    TextCursor to = r.at;
    switch (r.kind) {
    case Record::Insert:
    case Record::Wrap: return;
    case Record::Remove: to.column += r.text.size(); break;
    case Record::Unwrap:
        from = {r.at.line - 1, r.at.column};
        to = {r.at.line, 0};
        break;
    case Record::Replace: to = endOf(r.at, r.bulk->removed); break;
    }
    for (size_t i = 0; i < m_marks.size(); ++i) {
        const MarkData &m = m_marks[i];
        if (m.live && !(m.at < from) && !(to < m.at))
            r.marks.push_back({int(i), m.stamp, m.at, m.lost});
    }
}

void TextBuffer::restoreMarks(const Record &r)
{
    // The first saving of a mark is its place before the whole record.
    for (auto it = r.marks.rbegin(); it != r.marks.rend(); ++it) {
        if (size_t(it->mark) >= m_marks.size())
            continue;
        MarkData &m = m_marks[size_t(it->mark)];
        // A mark set anew or a slot reused since the saving has another stamp and keeps its
        // present place.
        if (m.live && m.stamp == it->stamp) {
            m.at = it->at;
            m.lost = it->lost;
        }
    }
}

// Replacing {1, 2} to {3, 4} by text that ends at {2, 6} moves a mark at {3, 9} to {2, 11} and one
// at {5, 0} to {4, 0}; one at {2, 0} falls back to {1, 2} and is lost.
void TextBuffer::marksReplaced(TextCursor from, TextCursor oldEnd, TextCursor newEnd)
{
    for (MarkData &m : m_marks) {
        if (!m.live || m.at < from)
            continue;
        if (m.at == from) {
            if (m.gravity == Gravity::After)
                m.at = newEnd;
        } else if (m.at < oldEnd) {
            m.at = from;
            m.lost = true;
        } else if (m.at.line == oldEnd.line) {
            m.at = {newEnd.line, newEnd.column + m.at.column - oldEnd.column};
        } else {
            m.at.line += newEnd.line - oldEnd.line;
        }
    }
}

TextBuffer::Applied TextBuffer::undo()
{
    Q_ASSERT(m_depth == 0);
    if (m_done == 0)
        return {};
    return replay(false);
}

TextBuffer::Applied TextBuffer::redo()
{
    Q_ASSERT(m_depth == 0);
    if (m_done == qsizetype(m_steps.size()))
        return {};
    return replay(true);
}

TextBuffer::Applied TextBuffer::replay(bool forward)
{
    const UndoStep &step = m_steps[size_t(forward ? m_done : m_done - 1)];
    // A step is replayed whole or not at all: on a failure the lines go back to the copy
    // taken before (a reference count; the blocks the replay touched are copied once).
    const TextLines before = m_lines;
    const std::vector<MarkData> marksBefore = m_marks;
    struct Replaying
    {
        TextBuffer &b;
        explicit Replaying(TextBuffer &buffer)
            : b(buffer)
        {
            b.m_replaying = true;
        }
        ~Replaying() { b.m_replaying = false; }
    } replaying(*this);
    Transaction t(*this);
    // The run of touching changes made last: [start, end) in the text so far. A change that
    // starts inside it (or at either end) widens it; any other starts a new run.
    qsizetype start = -1;
    qsizetype end = -1;
    const auto replayed = [&](const Record &r, bool inverse) {
        apply(r, inverse);
        // After apply, which has moved the marks by its own rules; the saved places then override
        // that.
        if (inverse)
            restoreMarks(r);
        const Change c = m_change;
        if (start < 0 || c.position < start || c.position > end) {
            start = c.position;
            end = c.position + c.added;
        } else {
            // A change ending inside the run shifts its end, and one reaching past it sets a new
            // end. Undoing a removal across two lines may wrap at 10, put 2 units in at 11 and 2
            // at 10: the run grows from [10, 11) to [10, 13) and [10, 15), and the caret lands at
            // 15.
            end = c.position + c.removed <= end ? end - c.removed + c.added : c.position + c.added;
        }
    };
    try {
        if (forward) {
            for (const Record &r : step.records)
                replayed(r, false);
        } else {
            for (auto it = step.records.rbegin(); it != step.records.rend(); ++it)
                replayed(*it, true);
        }
    } catch (...) {
        m_lines = before;
        // No mark comes or goes during a replay: the copy fits without allocating.
        std::copy(marksBefore.begin(), marksBefore.end(), m_marks.begin());
        // With the range empty, the closing transaction announces no edit for a replay that was
        // taken back.
        m_range = {};
        throw;
    }
    // Moved before finish emits edited, so that a listener's exception leaves the count matching
    // the text.
    m_done += forward ? 1 : -1;
    const TextCursor caret = m_lines.cursor(end, 1);
    const EditRange range = t.finish();
    return {caret, range};
}

} // namespace tess
