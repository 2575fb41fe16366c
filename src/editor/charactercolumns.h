#pragma once
// Columns in characters (grapheme clusters) in the editor's lines: what a user counts, never
// half of a surrogate pair or a letter without its combining marks. Counted from checkpoints
// kept every 4 Ki units of the line last asked about, so a place in a line of sixteen million
// units costs a count of at most that many once the checkpoints before it are known; the place
// last asked about is kept too, so a caret moving on or typing counts only what it passed.

#include <QtGlobal>

#include <vector>

namespace tess::editor {

class Block;
class Document;

class CharacterColumns
{
public:
    explicit CharacterColumns(const Document &doc) : m_doc(doc) {}

    // Characters between the start of position's line and position.
    qint64 column(int position);
    // The place after `column` characters of block's line, or the line's end if it has fewer.
    int position(const Block &block, qint64 column);
    // The edit [from, from + removed) -> [from, from + added), as the document reports it.
    void contentsChanged(int from, int removed, int added);

    static constexpr int step = 1 << 12;

private:
    struct Checkpoint
    {
        int position; // a character boundary
        qint64 column;
    };
    void useLine(const Block &block);
    // The next checkpoint, at most step units on; the line's end at the last.
    Checkpoint advance(const Checkpoint &from) const;

    const Document &m_doc;
    int m_lineStart = -1;
    int m_lineEnd = -1;
    // Ascending, the first at the line's start; each one's column counts the characters before it.
    std::vector<Checkpoint> m_checkpoints;
    // The last place asked about, when it is a character boundary; position -1 when not known.
    Checkpoint m_recent{-1, 0};
};

// The first character boundary at or after position, within its line.
int characterBoundaryAtOrAfter(const Document &doc, int position);

} // namespace tess::editor
