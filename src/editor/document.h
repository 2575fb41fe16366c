#pragma once
// The view's side of the editor's text buffer: positions in which each line break counts one
// unit (so a caret position is a plain int, as the view's layout and the accessibility
// interface count), the lines as blocks the view walks, the rows each line takes when
// wrapped, and a cursor that edits through the buffer in undo steps.

#include "rowindex.h"
#include "textbuffer.h"

#include <QObject>
#include <QString>
#include <QTextOption>

#include <vector>

namespace tess::editor {

class Document;

// One line. Like any position, valid until the next edit.
class Block
{
public:
    Block() = default;
    bool isValid() const { return m_doc != nullptr; }
    int blockNumber() const { return m_number; }
    int position() const { return m_position; }
    // Units, with one for the line break (also after the last line, as the caret may stand there).
    int length() const { return m_length + 1; }
    QString text() const;
    Block next() const;
    Block previous() const;
    // With wrap: the first row and the number of rows, counted as the view laid them out.
    int firstLineNumber() const;
    int lineCount() const;
    friend bool operator==(const Block &a, const Block &b) { return a.m_doc == b.m_doc && a.m_number == b.m_number; }

private:
    friend class Document;
    Block(const Document *doc, int number, int position, int length)
        : m_doc(doc)
        , m_number(number)
        , m_position(position)
        , m_length(length)
    {
    }
    const Document *m_doc = nullptr;
    int m_number = -1;
    int m_position = 0;
    int m_length = 0;
};

class Document : public QObject
{
    Q_OBJECT
public:
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    TextBuffer &buffer() { return m_buffer; }
    const TextBuffer &buffer() const { return m_buffer; }
    const TextLines &lines() const { return m_buffer.lines(); }

    // Positions run from 0 to characterCount() - 1, the end of the text.
    int characterCount() const { return int(lines().length(1)) + 1; }
    QChar characterAt(int position) const;
    int blockCount() const { return int(lines().lineCount()); }
    Block findBlock(int position) const;
    Block findBlockByNumber(int number) const;
    // The line that holds row, with wrap; the last line for a row past the end.
    Block findBlockByLineNumber(int row) const;
    Block firstBlock() const { return findBlockByNumber(0); }
    Block lastBlock() const { return findBlockByNumber(blockCount() - 1); }
    // Rows of the whole text, with wrap.
    int lineCount() const;
    void setLineCount(int line, int rows);
    void resetLineCounts();

    int positionOf(TextCursor c) const { return int(lines().position(c, 1)); }
    TextCursor cursorAt(int position) const { return lines().cursor(position, 1); }
    // Units [from, to), each line break as LF.
    QString text(int from, int to) const;
    // Replaces the text, not as an edit: no undo step, and unmodified. Inside an edit (a
    // batch of the program's own), as an edit that leaves no undo step.
    void setLines(TextLines lines);

    // Each takes the caret position before (undo) or after (redo) the step, or -1 when there
    // was none.
    int undo();
    int redo();
    int availableUndoSteps() const { return int(m_buffer.undoSteps()); }
    bool isUndoAvailable() const { return m_buffer.undoSteps() > 0; }
    bool isRedoAvailable() const { return m_buffer.redoSteps() > 0; }

    const QTextOption &defaultTextOption() const { return m_option; }
    void setDefaultTextOption(const QTextOption &option);

Q_SIGNALS:
    // [from, from + removed) of the old text became [from, from + added); after setLines,
    // the whole text.
    void contentsChange(int from, int removed, int added);
    void contentsChanged();
    void textOptionChanged();

private:
    friend class Block;
    void edited(const EditRange &range);
    void linesChanged(qsizetype first, qsizetype removed, qsizetype added);
    Block block(qsizetype line) const;

    TextBuffer m_buffer;
    QTextOption m_option;
    bool m_replacing = false; // in setLines: the buffer's edit replaces every line
    // Rows per line with wrap (1 until laid out).
    RowIndex m_rows;
};

// A caret and anchor in a document, with QTextCursor's shape where the view needs it.
class Cursor
{
public:
    enum MoveMode { MoveAnchor, KeepAnchor };

    Cursor() = default;
    explicit Cursor(Document *doc)
        : m_doc(doc)
    {
    }
    Document *document() const { return m_doc; }
    bool isNull() const { return m_doc == nullptr; }

    int position() const { return m_position; }
    int anchor() const { return m_anchor; }
    void setPosition(int position, MoveMode mode = MoveAnchor);
    bool hasSelection() const { return m_position != m_anchor; }
    void clearSelection() { m_anchor = m_position; }
    int selectionStart() const { return std::min(m_position, m_anchor); }
    int selectionEnd() const { return std::max(m_position, m_anchor); }
    // The selected editor text, CR LF between lines.
    QString selectedText() const;
    Block block() const;

    // Replaces the selection with text, whose CR LF, lone CR and lone LF each break the
    // line (it ends at a U+0000); the caret ends after it.
    void insertText(const QString &text);
    void removeSelectedText();

    // Edits between these are one undo step, or join the step before (typing).
    void beginEditBlock();
    void joinPreviousEditBlock();
    void endEditBlock();

    // Where an edit elsewhere moves this cursor, as QTextCursor moves.
    void adjust(int from, int removed, int added);

    friend bool operator==(const Cursor &, const Cursor &) = default;

private:
    Document *m_doc = nullptr;
    int m_position = 0;
    int m_anchor = 0;
};

} // namespace tess::editor
