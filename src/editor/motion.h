#pragma once
// Caret steps that read only a few hundred units around the caret, so they cost the same
// in a line of ten characters and in one of sixteen million.

#include <utility>

namespace tess::editor {

class Document;

// One character (grapheme cluster) on; a block's end steps onto the next block's start.
int nextCharacter(const Document &doc, int position);
int previousCharacter(const Document &doc, int position);
// Start of the next word, start of this or the previous word, as a plain text edit's word
// moves: punctuation is a word of its own, blanks go with the word before them.
int nextWord(const Document &doc, int position);
int previousWord(const Document &doc, int position);
// Start and end of the word at position, as QTextCursor's StartOfWord and EndOfWord move;
// -1 where they would not move.
int startOfWord(const Document &doc, int position);
int endOfWord(const Document &doc, int position);
// Whether the line that holds position reads right to left: its first letter with a strong
// direction is a right-to-left one (a plain text edit's rule for a line of no set direction).
// Reads up to the first such letter, which can be the whole line.
bool readsRightToLeft(const Document &doc, int position);
// The word a double-click at position selects, as [first, second); empty where there is none.
std::pair<int, int> wordAround(const Document &doc, int position);

} // namespace tess::editor
