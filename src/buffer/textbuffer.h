#pragma once
// The editor's text and the one way to change it: edits run in transactions made of the five
// primitives of TextLines, each transaction reports the lines it changed, and each is logged
// as one undo step (or joined to the step before it, for typing).
//
// An exception (an allocation that fails) leaves the buffer whole: a primitive either happens
// and is logged or leaves text and log as they were; undo and redo happen whole or not at all;
// a transaction opened through Transaction closes, and reports what did change, on any way out.

#include "textlines.h"

#include <QObject>

#include <exception>
#include <memory>
#include <vector>

namespace tess {

// Lines [firstLine, lastLine] of the text after an edit may differ from before; lines before
// firstLine are as they were, and a line after lastLine is the old line lineDelta above it.
struct EditRange
{
    qsizetype firstLine = -1;
    qsizetype lastLine = -1;
    qsizetype lineDelta = 0;
    // The same change in positions that count a line break as one unit: [position,
    // position + removed) of the old text became [position, position + added).
    qsizetype position = -1;
    qsizetype removed = 0;
    qsizetype added = 0;
    // The buffer's revision after the change.
    quint64 revision = 0;
    bool isEmpty() const { return firstLine < 0; }
};

class TextBuffer : public QObject
{
    Q_OBJECT

public:
    explicit TextBuffer(QObject *parent = nullptr);
    ~TextBuffer() override;

    const TextLines &lines() const { return m_lines; }
    // A copy for another thread: constant time, and unchanged by later edits.
    TextLines snapshot() const { return m_lines; }

    // Counts changes: each transaction that changed the text, and each setLines, moves it on.
    // Equal revisions of one buffer mean equal text.
    quint64 revision() const { return m_revision; }

    // Replaces the whole text (line breaks normalised, up to the first U+0000) and clears
    // the undo log; reported as an edit of every line.
    void setText(QString text);
    void setLines(TextLines lines);

    // NoUndo: the program's own edit, not the user's; it logs nothing and clears the log,
    // whose positions it would otherwise shift.
    enum class Step { New, JoinPrevious, NoUndo };
    // Transactions nest; the outermost one is an undo step. Prefer Transaction, which closes
    // on every way out.
    void startEdit(Step step = Step::New);
    EditRange finishEdit();
    bool isEditing() const { return m_depth > 0; }

    class Transaction
    {
    public:
        explicit Transaction(TextBuffer &buffer, Step step = Step::New)
            : m_buffer(&buffer)
            , m_exceptions(std::uncaught_exceptions())
        {
            buffer.startEdit(step);
        }
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        // While an exception unwinds, what a listener of the closing edit throws is dropped:
        // the buffer is closed either way.
        ~Transaction();
        // Closes it now; what the outermost one changed.
        EditRange finish();

    private:
        TextBuffer *m_buffer;
        int m_exceptions;
    };

    // The primitives, logged; outside a transaction each runs as one of its own. Cursors
    // outside the text are moved to the nearest place in it; joining the first line, or a
    // line past the last, does nothing.
    void insertText(TextCursor at, QStringView text);
    void removeText(TextCursor at, qsizetype count);
    void wrapLine(TextCursor at);
    void unwrapLine(qsizetype line);
    // Replaces [from, to) with the lines of with in one splice and one record that keeps both
    // sides as shared blocks; returns the cursor after the new text. Marks inside the old text
    // are lost and move to from; a mark at from stays before the new text unless it is
    // Gravity::After; a mark at to or after it stays with the text after it. The same text
    // again changes nothing and logs nothing.
    TextCursor replace(TextCursor from, TextCursor to, const TextLines &with);

    // Inserts text with each CR LF, lone CR and lone LF as a line break, up to its first
    // U+0000; returns the cursor after it. Both take replace for spans of bulkLines or more.
    static constexpr qsizetype bulkLines = 4;
    TextCursor insert(TextCursor at, QStringView text);
    void remove(TextCursor from, TextCursor to);

    // Marks: places in the text that move with every edit, undo and redo. An insertion right
    // at a mark goes after it (Gravity::Before: the mark stays before the new text) or before it
    // (Gravity::After). A mark whose line is joined to the one before moves with the line's
    // text. A mark in text that goes moves to where the text was and is lost() from then on,
    // until the undo of that edit puts it back where it was (as it does every mark the edit
    // moved to a boundary of the removed text), unless setMark placed it since.
    // setLines keeps each mark's place, moved into the new text.
    enum class Gravity { Before, After };
    using Mark = int;
    Mark addMark(TextCursor at, Gravity gravity = Gravity::Before);
    void removeMark(Mark mark);
    TextCursor markPlace(Mark mark) const;
    bool markLost(Mark mark) const;
    void setMark(Mark mark, TextCursor at);

    qsizetype undoSteps() const { return m_done; }
    qsizetype redoSteps() const { return qsizetype(m_steps.size()) - m_done; }
    // Each returns what changed and the caret a plain text edit leaves: at the end of the run
    // of touching changes the step's replay made last (undone, a removal of many lines puts
    // the caret after all it put back; a replacement, after the text it put back).
    struct Applied
    {
        TextCursor caret;
        EditRange range;
    };
    Applied undo();
    Applied redo();
    void clearUndo();

Q_SIGNALS:
    // Once per transaction that changed the text, after it closed.
    void edited(const tess::EditRange &range);

private:
    struct Bulk
    {
        TextLines removed;
        TextLines added;
    };
    // A mark's place before a record removed text around it; its undo puts it back.
    struct SavedMark
    {
        int mark;
        quint64 stamp;
        TextCursor at;
        bool lost;
    };
    struct Record
    {
        enum Kind { Insert, Remove, Wrap, Unwrap, Replace } kind;
        TextCursor at; // for Unwrap: the joined line and the length of the line before it
        QString text; // inserted or removed
        std::shared_ptr<const Bulk> bulk = {}; // for Replace
        std::vector<SavedMark> marks = {}; // in the order saved
    };
    struct UndoStep
    {
        std::vector<Record> records;
    };

    // Applies r (or undoes it) and returns the caret after it.
    TextCursor apply(const Record &r, bool inverse);
    void touch(qsizetype line);
    void note(qsizetype position, qsizetype removed, qsizetype added);
    // Logs r, then applies it; a failed apply takes the log back.
    void logAndApply(Record r);
    // What log changed, so that it can be taken back without allocating.
    struct Logged
    {
        enum { Nothing, NewStep, NewRecord, Appended, Prepended } how = Nothing;
        TextCursor oldAt;
        qsizetype added = 0;
        size_t marksAdded = 0;
    };
    Logged log(Record &r);
    void unlog(const Logged &l);
    Applied replay(bool forward);

    TextLines m_lines;
    std::vector<UndoStep> m_steps;
    qsizetype m_done = 0;
    int m_depth = 0;
    bool m_replaying = false;
    bool m_noUndo = false;
    bool m_joinStep = false;
    bool m_stepOpen = false;
    EditRange m_range;
    struct MarkData
    {
        TextCursor at;
        Gravity gravity = Gravity::Before;
        bool live = false;
        bool lost = false;
        // New at each addMark and setMark: an undo puts back only a mark no one placed since.
        quint64 stamp = 0;
    };
    // The marks r (not yet applied) moves onto a boundary of the text it removes.
    void saveMarks(Record &r) const;
    void restoreMarks(const Record &r);
    quint64 m_markStamp = 0;
    // Move the marks through one primitive; they allocate nothing.
    void marksInserted(TextCursor at, qsizetype count);
    void marksRemoved(TextCursor at, qsizetype count);
    void marksWrapped(TextCursor at);
    void marksUnwrapped(qsizetype line, qsizetype joint);
    void marksReplaced(TextCursor from, TextCursor oldEnd, TextCursor newEnd);
    std::vector<MarkData> m_marks;

    // The last change note() saw, in positions that count a line break as one.
    struct Change
    {
        qsizetype position = 0;
        qsizetype removed = 0;
        qsizetype added = 0;
    } m_change;
    quint64 m_revision = 0;
};

} // namespace tess
