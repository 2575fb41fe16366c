#pragma once
// Lays out only what is looked at. A line up to longLineLength units is one QTextLayout, as
// a plain text edit would make it; a longer line is kept in chunks of about chunkLength
// units, each measured once (prefix sums of widths and rows, updated where an edit lands)
// and shaped only while it is on screen. Without wrap every line is one row; with wrap a
// line's rows are kept by the document, which finds the line of a row in O(log n).

#include <QFont>
#include <QString>
#include "document.h"

#include <QTextLayout>
#include <QTextOption>

#include <map>
#include <memory>
#include <vector>

namespace tess::editor {

class ViewLayout
{
public:
    static constexpr int chunkLength = 1024;
    static constexpr int longLineLength = 4096;

    explicit ViewLayout(Document &doc);
    ~ViewLayout();
    ViewLayout(const ViewLayout &) = delete;
    ViewLayout &operator=(const ViewLayout &) = delete;

    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }
    // Width of the text area; with wrap, rows are broken to it.
    void setWidth(qreal width, bool wrap);
    bool wraps() const { return m_wrap; }
    // Drops every layout and measurement (font, width or text option changed).
    void invalidate();
    void contentsChanged(int from, int removed, int added);
    // With wrap, lays out enough of the text before offset in block (the block included) to
    // count that many rows exactly: those are drawn when the view ends at block.
    void settleAbove(const Block &block, int offset, int rows);
    // With wrap, lays out that many rows from offset in block on: rows below what was drawn
    // count as estimated until then.
    void settleBelow(const Block &block, int offset, int rows);
    // The input method's text being composed at position, shown there but not in the document.
    void setPreedit(int position, const QString &text, const QList<QTextLayout::FormatRange> &formats);
    int preeditPosition() const { return m_preeditPos; }

    qreal rowHeight() const { return m_rowHeight; }
    // Rows of the whole document and of one block; with wrap, counting lays the block out
    // (a long line's unseen chunks are estimated from their widths).
    int rowCount() const;
    int blockRows(const Block &block);
    // True once since the last call when a block's row count was corrected or a line laid out
    // was found wider than the widest: the scroll bars' ranges need updating.
    bool takeRowsChanged();
    // The widest line measured so far, or, once that one was edited or removed, the widest
    // of those still measured.
    qreal widest();

    // A piece of one block with its own layout: the whole of a short line, one chunk of a long one.
    struct Segment
    {
        int start = 0; // in the block
        int length = 0;
        qreal x = 0; // left edge in the line, without wrap
        int row = 0; // first row in the block, with wrap
    };
    Segment segmentAt(const Block &block, int offset);
    Segment segmentAtRow(const Block &block, int row);
    Segment segmentAtX(const Block &block, qreal x);
    // The next segment of the block, or one of length -1 after the last.
    Segment nextSegment(const Block &block, const Segment &segment);
    // The segment's text laid out, lines at y = row * rowHeight(); valid until the next call
    // that changes the layout.
    QTextLayout *layout(const Block &block, const Segment &segment);

    struct Place
    {
        int row = 0; // in the block
        qreal x = 0;
    };
    Place place(const Block &block, int offset);
    int offsetAt(const Block &block, int row, qreal x);
    // First and end offset of one row of the block.
    std::pair<int, int> rowRange(const Block &block, int row);

private:
    struct Chunk
    {
        int length = 0;
        qreal width = 0;
        int rows = -1; // with wrap; -1 until laid out
        bool dirty = true;
    };
    struct LongLine
    {
        int start = 0;
        int length = 0;
        std::vector<Chunk> chunks;
        std::vector<int> offsets; // prefix sums, size chunks + 1
        std::vector<qreal> xs;
        std::vector<int> rows;
        bool dirty = false; // some chunk is
    };
    struct CachedLayout
    {
        bool preedit = false; // never reused
        int blockLength = 0;
        int length = 0;
        qreal natural = -1; // a whole line's width without wrap
        qreal x = 0; // where the piece starts in its line, for its tab stops
        std::unique_ptr<QTextLayout> layout;
    };

    LongLine *longLine(const Block &block);
    Segment segment(const LongLine &line, int i) const;
    void measure(LongLine &line, int blockPosition);
    // Prefix sums from chunk from on; those before it stand.
    void sums(LongLine &line, size_t from = 0) const;
    // An edit within one long line, spliced into its chunks in place; false when the edit
    // is of another kind.
    bool spliceWithinLine(int from, int removed, int added);
    int estimatedRows(qreal width) const;
    // Cuts a piece of a line that starts at x into chunks and measures them.
    void chunkText(const QString &text, std::vector<Chunk> &out, qreal x = 0) const;
    qreal textWidth(QStringView text, qreal x = 0) const;
    QTextOption tabsFrom(QTextOption option, QStringView text, qreal x) const;
    QString text(int from, int length) const;
    void dropLayouts(int fromBlockNumber, int toBlockNumber);
    void setBlockRows(const Block &block, int rows);
    void noteWidth(qreal width, int start, int length);

    Document &m_doc;
    int m_blockCount = 1; // as of the last edit: a change moves the layouts' keys
    QFont m_font;
    qreal m_rowHeight = 0;
    qreal m_monoAdvance = 0;
    qreal m_maxAdvance = 0; // printable ASCII in a fixed-pitch font: measured without shaping
    qreal m_width = 0;
    bool m_wrap = false;
    bool m_rowsChanged = false;
    qreal m_widest = 0;
    int m_widestStart = -1; // the widest line's place, while it is known
    int m_widestLength = 0;
    bool m_widestLost = false;
    std::vector<LongLine> m_long; // sorted by start
    std::map<std::pair<int, int>, CachedLayout> m_layouts; // (block number, segment start)
    int m_preeditPos = -1;
    QString m_preedit;
    QList<QTextLayout::FormatRange> m_preeditFormats;
};

} // namespace tess::editor
