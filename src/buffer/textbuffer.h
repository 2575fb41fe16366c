#pragma once
// The editor's text and the one way to change it: edits run in transactions made of the four
// primitives of TextLines, each transaction reports the lines it changed, and each is logged
// as one undo step (or joined to the step before it, for typing).

#include "textlines.h"

#include <QObject>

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

    // Replaces the whole text (line breaks normalised, up to the first U+0000) and clears
    // the undo log; reported by reset(), not as an edit.
    void setText(QString text);
    void setLines(TextLines lines);

    // NoUndo: the program's own edit, not the user's; it logs nothing and clears the log,
    // whose positions it would otherwise shift.
    enum class Step { New, JoinPrevious, NoUndo };
    // Transactions nest; the outermost one is an undo step.
    void startEdit(Step step = Step::New);
    EditRange finishEdit();
    bool isEditing() const { return m_depth > 0; }

    // The primitives, logged; outside a transaction each runs as one of its own. Cursors
    // outside the text are moved to the nearest place in it; joining the first line, or a
    // line past the last, does nothing.
    void insertText(TextCursor at, QStringView text);
    void removeText(TextCursor at, qsizetype count);
    void wrapLine(TextCursor at);
    void unwrapLine(qsizetype line);

    // Inserts text with each CR LF, lone CR and lone LF as a line break, up to its first
    // U+0000; returns the cursor after it.
    TextCursor insert(TextCursor at, QStringView text);
    void remove(TextCursor from, TextCursor to);

    qsizetype undoSteps() const { return m_done; }
    qsizetype redoSteps() const { return qsizetype(m_steps.size()) - m_done; }
    // Each returns what changed and the caret a plain text edit leaves: after the text the
    // step's last replayed edit put back, or where it took text away.
    struct Applied
    {
        TextCursor caret;
        EditRange range;
    };
    Applied undo();
    Applied redo();
    void clearUndo();

Q_SIGNALS:
    void edited(const tess::EditRange &range);
    void reset();

private:
    struct Record
    {
        enum Kind { Insert, Remove, Wrap, Unwrap } kind;
        TextCursor at; // for Unwrap: the joined line and the length of the line before it
        QString text; // inserted or removed
    };
    struct UndoStep
    {
        std::vector<Record> records;
    };

    // Applies r (or undoes it) and returns the caret after it.
    TextCursor apply(const Record &r, bool inverse);
    void touch(qsizetype line);
    void note(qsizetype position, qsizetype removed, qsizetype added);
    void log(Record r);

    TextLines m_lines;
    std::vector<UndoStep> m_steps;
    qsizetype m_done = 0;
    int m_depth = 0;
    bool m_replaying = false;
    bool m_noUndo = false;
    bool m_joinStep = false;
    bool m_stepOpen = false;
    EditRange m_range;
};

} // namespace tess
