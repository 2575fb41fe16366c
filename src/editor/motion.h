#pragma once
// Caret steps that read only a few hundred units around the caret, so they cost the same
// in a line of ten characters and in one of sixteen million.

#include <QString>
#include <QTextCursor>

class QTextDocument;

namespace tess::editor {

// QTextCursor works out its x from the block's own layout after every step taken outside
// an edit block, laying out the whole line: tens of milliseconds in a megabyte line. Inside
// an edit block it skips that. For moves and reads only: an edit made inside would be
// undone with the caret put back where this cursor stands.
class QuietCursorScope
{
public:
    explicit QuietCursorScope(QTextDocument *doc) : m_cursor(doc) { m_cursor.beginEditBlock(); }
    ~QuietCursorScope() { m_cursor.endEditBlock(); }
    QuietCursorScope(const QuietCursorScope &) = delete;
    QuietCursorScope &operator=(const QuietCursorScope &) = delete;

private:
    QTextCursor m_cursor;
};

// Units [from, to) of the document, raw (U+2029 between blocks).
QString documentText(const QTextDocument &doc, int from, int to);

// One character (grapheme cluster) on; a block's end steps onto the next block's start.
int nextCharacter(const QTextDocument &doc, int position);
int previousCharacter(const QTextDocument &doc, int position);
// Start of the next word, start of this or the previous word, as a plain text edit's word
// moves: punctuation is a word of its own, blanks go with the word before them.
int nextWord(const QTextDocument &doc, int position);
int previousWord(const QTextDocument &doc, int position);
// Start and end of the word at position, as QTextCursor's StartOfWord and EndOfWord move;
// -1 where they would not move.
int startOfWord(const QTextDocument &doc, int position);
int endOfWord(const QTextDocument &doc, int position);
// The word a double-click at position selects, as [first, second); empty where there is none.
std::pair<int, int> wordAround(const QTextDocument &doc, int position);

} // namespace tess::editor
