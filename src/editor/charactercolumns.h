#pragma once
// Columns in characters (grapheme clusters) in the editor's lines: what a user counts, never
// half of a surrogate pair or a letter without its combining marks. The line last asked about
// is kept as segments of at most 4 Ki units with the characters in each, so a place in a line of
// sixteen million units costs a walk over the segments and a count of at most one; an edit
// counts again only the segments it touched, and never more than a slice of the line: what it
// would have to count past that is counted when next asked. What was counted of one other line
// is kept too, so that a line split and joined again (Enter and Backspace, a paste and its
// undo) is not counted again.

#include <QStringView>

#include <climits>
#include <optional>
#include <vector>

namespace tess::editor {

class Block;
class Document;

class CharacterColumns
{
public:
    explicit CharacterColumns(const Document &doc)
        : m_doc(doc)
    {
    }

    // Characters between the start of position's line and position.
    qint64 column(int position) { return *column(position, INT_MAX); }
    // The same, counting at most `budget` units not counted before; none when more are needed
    // (asked again, it goes on from where it stopped).
    std::optional<qint64> column(int position, int budget);
    // The place after `column` characters of block's line, or the line's end if it has fewer.
    int position(const Block &block, qint64 column);
    // The edit [from, from + removed) -> [from, from + added), as the document reports it.
    void contentsChanged(int from, int removed, int added);

    static constexpr int step = 1 << 12;
    // The most an edit counts; a budget of about this much keeps a key quick.
    static constexpr int slice = 1 << 16;

private:
    struct Segment
    {
        int length; // units; each segment starts and ends at a character boundary
        qint64 characters;
    };
    // What was counted of the start of a line other than the one asked about last.
    struct Kept
    {
        int lineStart = -1;
        int covered = 0;
        std::vector<Segment> segments;
    };
    void useLine(const Block &block);
    // The first segment of text (which starts at a character boundary): all of it when it ends
    // the span and is at most step units, else up to the last boundary within step units.
    static Segment next(QStringView text, bool endsSpan);
    // Segments of [from, end), whose ends are character boundaries, until they reach `until`.
    void count(int from, int end, int until, std::vector<Segment> &out) const;
    // Counts segments on until they cover `units` of the line, or all of it, or `budget` more.
    void extend(int units, int budget);
    // Moves m_kept with an edit, or drops what the edit touched of it.
    void followKept(int from, int removed, int added);

    const Document &m_doc;
    int m_lineStart = -1;
    int m_lineEnd = -1;
    // In order from the line's start, covering its first m_covered units.
    std::vector<Segment> m_segments;
    int m_covered = 0;
    // The line asked about before, or the first part of a line split: a join undone or a line
    // break deleted takes it up again instead of counting it afresh.
    Kept m_kept;
};

// The first character boundary at or after position, within its line.
int characterBoundaryAtOrAfter(const Document &doc, int position);

} // namespace tess::editor
