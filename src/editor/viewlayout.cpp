/*
 * Lays blocks out for drawing and maps between offsets, rows and x. A block longer than
 * longLineLength is cut into chunks laid out one by one, with running sums of their lengths,
 * widths and rows, so that a place is found by binary search; a shorter block is a single segment.
 * Layouts are cached by block number and segment start. A chunk's rows are an estimate until it is
 * laid out, so a segment has to be read again after layout(). contentsChanged() must follow an
 * edit before anything else is asked, or the kept positions no longer match the document.
 */
#include "viewlayout.h"

#include "motion.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tess::editor {

namespace {
// Line width for text that must stay on one row, whatever the view's width.
constexpr qreal unbounded = 1e6;

// A tab lies outside this range, so text with tabs is laid out to find its width and not
// multiplied from the fixed advance.
bool isPrintableAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// Finds the chunk that holds a value in sorted running sums, which must have at least one entry.
// The last entry, the total, is left out of the search, so a value at or past the end gives the
// last chunk. With {0, 2000, 4000}, 1999 gives 0, 2000 and 4000 give 1, and -5 is raised to 0.
template <class V, class T>
int indexAtOrBefore(const V &prefix, T value)
{
    // prefix has one more entry than there are chunks
    const auto it = std::upper_bound(prefix.begin(), prefix.end() - 1, value);
    return std::max(0, int(it - prefix.begin()) - 1);
}
} // namespace

ViewLayout::ViewLayout(Document &doc)
    : m_doc(doc)
{
}

ViewLayout::~ViewLayout() = default;

void ViewLayout::setFont(const QFont &font)
{
    // Set before any measuring below: textWidth() lays its samples out in this font.
    m_font = font;
    m_rowHeight = std::ceil(QFontMetricsF(font).height());
    m_monoAdvance = 0;
    m_maxAdvance = QFontMetricsF(font).maxWidth();
    if (QFontInfo(font).fixedPitch()) {
        // With a fixed pitch font, printable ASCII can be measured by multiplying. The advance is
        // an average over 64 letters, and the test string of 15 characters must come out 15
        // advances wide.
        const QString sample(64, u'x');
        const qreal wide = textWidth(sample);
        // Kerning or ligatures would make the sum differ; then every chunk is shaped.
        if (std::abs(textWidth(QStringLiteral("=>!=->ff fi www")) - 15 * wide / 64) < 0.01)
            m_monoAdvance = wide / 64;
    }
    invalidate();
}

// Keeps the cuts and widths of the long lines, which are costly to find, and forgets just their
// rows, which depend on the width. With rows at -1, sums() goes back to estimates until the chunks
// are laid out again.
void ViewLayout::setWidth(qreal width, bool wrap)
{
    if (width == m_width && wrap == m_wrap)
        return;
    const bool wrapChanged = wrap != m_wrap;
    m_width = width;
    m_wrap = wrap;
    m_layouts.clear();
    for (LongLine &line : m_long) {
        for (Chunk &c : line.chunks)
            c.rows = -1;
        sums(line);
    }
    // Without wrap a row is a block, so the line counts that wrapping left in the document are
    // dropped.
    if (wrapChanged && !wrap) {
        m_doc.resetLineCounts();
    }
    m_rowsChanged = true;
}

// Forgets everything measured, as a new font requires. The block count is noted here too, since
// contentsChanged() compares with it to see whether lines came or went.
void ViewLayout::invalidate()
{
    m_layouts.clear();
    m_long.clear();
    m_widest = 0;
    m_widestStart = -1;
    m_widestLost = false;
    m_rowsChanged = true;
    m_blockCount = m_doc.blockCount();
}

void ViewLayout::setPreedit(int position, const QString &text, const QList<QTextLayout::FormatRange> &formats)
{
    // Both the block the composing text leaves and the one it enters lose their layouts, so the
    // old position has to be read before it is overwritten below. A position of -1 means there is
    // none.
    for (int p : {m_preeditPos, position}) {
        if (p >= 0) {
            const int n = m_doc.findBlock(p).blockNumber();
            dropLayouts(n, n);
        }
    }
    m_preeditPos = text.isEmpty() ? -1 : position;
    m_preedit = text;
    m_preeditFormats = formats;
}

int ViewLayout::rowCount() const
{
    return m_wrap ? m_doc.lineCount() : m_doc.blockCount();
}

// Reading clears the flag, so whoever takes it must also see to the scroll bars.
bool ViewLayout::takeRowsChanged()
{
    return std::exchange(m_rowsChanged, false);
}

void ViewLayout::setBlockRows(const Block &block, int rows)
{
    // An unchanged count raises no flag: otherwise each paint would ask for the scroll bars to be
    // updated again.
    if (block.lineCount() != rows) {
        m_doc.setLineCount(block.blockNumber(), rows);
        m_rowsChanged = true;
    }
}

int ViewLayout::blockRows(const Block &block)
{
    if (!m_wrap)
        return 1;
    // A short block is laid out here and its count is exact. For a long line the total may still
    // hold estimates, which layout() replaces chunk by chunk.
    int rows = 0;
    if (LongLine *line = longLine(block))
        rows = line->rows.back();
    else
        rows = std::max(1, layout(block, segmentAt(block, 0))->lineCount());
    setBlockRows(block, rows);
    return rows;
}

// Text 950 wide in a view of 400 is taken as 3 rows. Empty text still fills one row, and a width
// of zero or less, as before the first resize, gives 1 and avoids the division.
int ViewLayout::estimatedRows(qreal width) const
{
    return m_width > 0 ? std::max(1, int(std::ceil(width / m_width))) : 1;
}

QTextOption ViewLayout::tabsFrom(QTextOption option, QStringView text, qreal x) const
{
    // A piece of a line laid out on its own keeps the line's tab stops: explicit stops at
    // the line's own, shifted to the piece's start, as far as the piece can reach.
    const qreal distance = option.tabStopDistance() > 0 ? option.tabStopDistance() : 80;
    // With stops 80 apart and a piece starting at x 200, the phase is 40: the first stop comes 40
    // into the piece, the next at 120. A phase near 0 needs no explicit stops, as the regular ones
    // already fall in place.
    const qreal phase = std::fmod(x, distance);
    const auto tabs = std::count(text.begin(), text.end(), u'\t');
    if (tabs == 0 || phase < 0.001)
        return option;
    // An upper bound for the piece's width: the widest advance for each character and a full stop
    // distance for each tab.
    const qreal reach = qreal(text.size()) * m_maxAdvance + qreal(tabs) * distance;
    QList<QTextOption::Tab> stops;
    for (qreal p = distance - phase; p <= reach + distance; p += distance)
        stops.append(QTextOption::Tab(p, QTextOption::LeftTab));
    option.setTabs(stops);
    return option;
}

// Lays the text out as one line to learn its width. x is where the text begins in its line and
// matters for tabs without wrap; with wrap a chunk starts a row, so stops counted from its own
// start are right.
qreal ViewLayout::textWidth(QStringView text, qreal x) const
{
    QTextLayout layout(text.toString(), m_font);
    QTextOption option = m_doc.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(m_wrap ? option : tabsFrom(option, text, x));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(unbounded);
    layout.endLayout();
    return line.naturalTextWidth();
}

QString ViewLayout::text(int from, int length) const
{
    return m_doc.text(from, from + length);
}

// Cuts text into chunks and appends them to out, their lengths adding up to the text's. x is where
// the text starts in its line and moves on with each width, because the width of a tab depends on
// where it stands.
void ViewLayout::chunkText(const QString &text, std::vector<Chunk> &out, qreal x) const
{
    const int n = int(text.size());
    int at = 0;
    while (at < n) {
        int end = std::min(n, at + chunkLength);
        if (end < n) {
            // End after a space where there is one close by: with wrap a chunk starts a row.
            for (int k = end; k > end - 64; --k) {
                if (text.at(k - 1) == u' ') {
                    end = k;
                    break;
                }
            }
            // Never between a letter and its combining mark or a surrogate pair's halves: each
            // chunk is shaped on its own.
            const int from = std::max(at, end - 32);
            // The finder sees 32 units either side of the cut and not the whole text, which may be
            // megabytes long.
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.mid(from, std::min(n, end + 32) - from));
            finder.setPosition(end - from);
            if (!finder.isAtBoundary()) {
                // The cut moves forward to the end of the character it fell in. If the finder
                // knows no further boundary, one unit more is taken; end is below n here, so that
                // stays inside the text.
                const qsizetype next = finder.toNextBoundary();
                end = next > 0 ? from + int(next) : end + 1;
            }
        }
        const QStringView piece = QStringView(text).mid(at, end - at);
        Chunk c;
        c.length = end - at;
        // Plain ASCII in a fixed pitch font costs one multiplication; anything else is shaped.
        c.width = m_monoAdvance > 0 && isPrintableAscii(piece) ? c.length * m_monoAdvance : textWidth(piece, x);
        c.dirty = false;
        x += c.width;
        out.push_back(c);
        at = end;
    }
}

// Rebuilds the running sums from chunk from on; the entries up to and including that index must
// already be right. Entry i is the total before chunk i and the last entry is the whole line's:
// lengths 2000 and 1500 give offsets 0, 2000, 3500.
void ViewLayout::sums(LongLine &line, size_t from) const
{
    // Resized, not allocated afresh: in a line of megabytes a fresh allocation each key
    // cost more in page faults than the key itself.
    const size_t n = line.chunks.size();
    from = std::min(from, n);
    line.offsets.resize(n + 1);
    line.xs.resize(n + 1);
    line.rows.resize(n + 1);
    if (from == 0) {
        line.offsets[0] = 0;
        line.xs[0] = 0;
        line.rows[0] = 0;
    }
    for (size_t i = from; i < n; ++i) {
        const Chunk &c = line.chunks[i];
        line.offsets[i + 1] = line.offsets[i] + c.length;
        line.xs[i + 1] = line.xs[i] + c.width;
        // Without wrap the 1 is a mere filler, as segment() then reports row 0. With wrap a chunk
        // not laid out yet counts with an estimate from its width.
        line.rows[i + 1] = line.rows[i] + (!m_wrap ? 1 : c.rows >= 0 ? c.rows : estimatedRows(c.width));
    }
}

// Cuts and measures the edited chunks of a line again and leaves the others as they are. The text
// is read from the document, so blockPosition and the chunk lengths must already match its content
// after the edit.
void ViewLayout::measure(LongLine &line, int blockPosition)
{
    std::vector<Chunk> &chunks = line.chunks;
    std::vector<Chunk> fresh;
    size_t firstChanged = chunks.size();
    int offset = 0;
    for (size_t i = 0; i < chunks.size();) {
        if (!chunks[i].dirty) {
            offset += chunks[i].length;
            ++i;
            continue;
        }
        // A run of edited chunks is cut again, with short neighbours on either side, so none
        // grows without bound or stays a sliver (with wrap, each chunk starts a row).
        size_t start = i;
        // A short chunk ahead of the run joins it, and offset steps back by its length so that it
        // still names the run's start.
        if (start > 0 && chunks[start - 1].length < chunkLength / 4) {
            --start;
            offset -= chunks[start].length;
        }
        i = start;
        int length = 0;
        // The run goes on over edited chunks, and over clean ones too while it is shorter than a
        // quarter chunk. A lone edited sliver thus merges with its successor.
        while (i < chunks.size() && (chunks[i].dirty || length < chunkLength / 4)) {
            length += chunks[i].length;
            ++i;
        }
        fresh.clear();
        // Earlier runs may have changed the number and widths of the chunks ahead, so the sums are
        // redone from the first change before xs[start] is read.
        sums(line, std::min(firstChanged, start)); // the run's x, for its tab stops
        if (length > 0)
            chunkText(text(blockPosition + offset, length), fresh, line.xs[start]);
        // In place: the chunks after the run move, none is copied elsewhere.
        const auto at = chunks.erase(chunks.begin() + std::ptrdiff_t(start), chunks.begin() + std::ptrdiff_t(i));
        chunks.insert(at, fresh.begin(), fresh.end());
        // Goes on behind the new chunks, which are measured already.
        i = start + fresh.size();
        offset += length;
        firstChanged = std::min(firstChanged, start);
    }
    line.dirty = false;
    sums(line, firstChanged);
    noteWidth(line.xs.back(), blockPosition, line.length);
}

// Handles the common edit, typing inside one long line, by patching its chunks in place. Each
// refusal comes before anything is modified, so after false the caller can start on its own path
// with m_long intact.
bool ViewLayout::spliceWithinLine(int from, int removed, int added)
{
    // Breaks would make or join lines, and a large paste is rare: those take the long way.
    if (added > longLineLength)
        return false;
    if (added > 0 && text(from, added).contains(u'\n'))
        return false;
    auto it =
        std::upper_bound(m_long.begin(), m_long.end(), from, [](int f, const LongLine &l) { return f < l.start; });
    if (it == m_long.begin())
        return false;
    // The last long line starting at or before the edit. The edit may still lie beyond its end,
    // which the length check below catches.
    --it;
    LongLine &line = *it;
    const int a = from - line.start;
    const int b = a + removed;
    const int length = line.length - removed + added;
    // Reaching past the line's end means the break itself was removed or the edit is in another
    // line. A line that has become short needs no chunks any more.
    if (b > line.length || length <= longLineLength || line.chunks.empty())
        return false;
    // The chunks from the one holding the edit's start to the one holding its last removed
    // unit become one edited chunk, measured again when next needed.
    size_t first = size_t(indexAtOrBefore(line.offsets, a));
    // At a chunk's start the edit may join the chunk before (a combining mark typed after its
    // letter): both are cut again.
    if (first > 0 && line.offsets[first] == a)
        --first;
    // b - 1 is the last removed unit, so a removal ending exactly at a chunk's edge leaves the
    // next chunk alone. A plain insertion touches no more than the first chunk.
    const size_t last = b > a ? std::max(first, size_t(indexAtOrBefore(line.offsets, b - 1))) : first;
    Chunk edited;
    // With two chunks of 2000, removing 20 units from offset 1990 and adding 5 merges both into
    // one of 4000 - 20 + 5 = 3985.
    edited.length = line.offsets[last + 1] - line.offsets[first] - removed + added;
    // The old width stands in until measure() runs, so that the sums stay usable.
    edited.width = line.xs[last + 1] - line.xs[first];
    line.chunks.erase(line.chunks.begin() + std::ptrdiff_t(first) + 1, line.chunks.begin() + std::ptrdiff_t(last) + 1);
    line.chunks[first] = edited;
    line.length = length;
    line.dirty = true;
    sums(line, first);
    for (++it; it != m_long.end(); ++it)
        it->start += added - removed;
    return true;
}

// Gives the chunks of a long line, cutting or measuring them when needed, or null for a block
// short enough to be laid out whole. The pointer leads into m_long and ends when that vector
// changes, as it can when another line is asked for.
ViewLayout::LongLine *ViewLayout::longLine(const Block &block)
{
    const int length = block.length() - 1;
    if (length <= longLineLength)
        return nullptr;
    const int start = block.position();
    auto it =
        std::lower_bound(m_long.begin(), m_long.end(), start, [](const LongLine &l, int s) { return l.start < s; });
    // Start and length are the whole test; the text is not compared. It holds because
    // contentsChanged() moves or replaces the entries at each edit.
    if (it != m_long.end() && it->start == start && it->length == length) {
        if (it->dirty)
            measure(*it, start);
        return &*it;
    }
    // An entry at this start with another length is out of date. Erasing gives back the place for
    // the new one, which keeps m_long sorted by start.
    if (it != m_long.end() && it->start == start)
        it = m_long.erase(it);
    LongLine line;
    line.start = start;
    line.length = length;
    chunkText(block.text(), line.chunks);
    sums(line);
    noteWidth(line.xs.back(), start, length);
    return &*m_long.insert(it, std::move(line));
}

void ViewLayout::dropLayouts(int fromBlockNumber, int toBlockNumber)
{
    // A few hundred layouts at most are kept: past that many blocks, dropping all is cheaper.
    if (toBlockNumber - fromBlockNumber > 64) {
        m_layouts.clear();
        return;
    }
    // Keys are pairs of block number and segment start, so the two extremes take in the chunks of
    // both end blocks.
    m_layouts.erase(m_layouts.lower_bound({fromBlockNumber, INT_MIN}), m_layouts.upper_bound({toBlockNumber, INT_MAX}));
}

void ViewLayout::noteWidth(qreal width, int start, int length)
{
    if (width > m_widest) {
        // The widest line sets the horizontal range when there is no wrap, so a wider one has to
        // reach the scroll bars by the same flag as a change of rows.
        if (!m_wrap)
            m_rowsChanged = true;
        m_widest = width;
        m_widestStart = start;
        m_widestLength = length;
    }
}

// The width of the widest line known so far. Lines not laid out yet are not in it, so it can grow
// as more of the document is drawn.
qreal ViewLayout::widest()
{
    if (m_widestLost) {
        // The widest line was edited or removed: the widest of those still known takes its place.
        m_widestLost = false;
        m_widest = 0;
        m_widestStart = -1;
        for (const LongLine &l : m_long)
            noteWidth(l.xs.empty() ? 0 : l.xs.back(), l.start, l.length);
        for (const auto &[key, cached] : m_layouts) {
            // A negative natural width marks a layout of a chunk or one made with wrap. One with
            // composing text is wider than what the document holds.
            if (cached.natural < 0 || cached.preedit)
                continue;
            const Block b = m_doc.findBlockByNumber(key.first);
            // A layout whose block has another length by now says nothing about its width.
            if (b.isValid() && b.length() == cached.blockLength)
                noteWidth(cached.natural, b.position(), b.length() - 1);
        }
    }
    return m_widest;
}

// Lays out enough text upwards from offset to make the rows above it exact. rows is what remains
// to be settled: with 30 wanted and the offset on row 4 of its block, five are used up there and
// 25 remain for the blocks before.
void ViewLayout::settleAbove(const Block &block, int offset, int rows)
{
    if (!m_wrap)
        return;
    // For the blocks above, the offset becomes INT_MAX, which the clamp to the line's length turns
    // into the last chunk, so they are gone through from their end.
    for (Block b = block; b.isValid() && rows > 0; b = b.previous(), offset = INT_MAX) {
        LongLine *line = longLine(b);
        if (!line) {
            const int all = blockRows(b);
            rows -= b == block ? place(b, offset).row + 1 : all;
            continue;
        }
        // Laying a chunk out corrects its estimated rows; of the first, only those up to offset count.
        for (int i = indexAtOrBefore(line->offsets, std::min(offset, line->length)); i >= 0 && rows > 0; --i) {
            const Segment seg = segment(*line, i);
            QTextLayout *l = layout(b, seg);
            const QTextLine at = l->lineForTextPosition(offset - seg.start);
            rows -=
                b == block && at.isValid() && offset < seg.start + seg.length ? at.lineNumber() + 1 : l->lineCount();
        }
    }
}

// The counterpart downwards. In the first block the rows above the offset do not count: of 6 rows
// with the offset on row 4, two are used up. Later blocks count from their start.
void ViewLayout::settleBelow(const Block &block, int offset, int rows)
{
    if (!m_wrap)
        return;
    for (Block b = block; b.isValid() && rows > 0; b = b.next(), offset = 0) {
        LongLine *line = longLine(b);
        if (!line) {
            rows -= blockRows(b) - (b == block ? place(b, offset).row : 0);
            continue;
        }
        for (size_t i = size_t(indexAtOrBefore(line->offsets, std::min(offset, line->length)));
             i < line->chunks.size() && rows > 0; ++i)
            rows -= layout(b, segment(*line, int(i)))->lineCount();
    }
}

// Brings the caches in line with an edit the document already holds: removed counts units of the
// old text, added those of the new. Layouts go first, then a long line is patched in place if that
// is possible, or else rebuilt from the pieces that survived.
void ViewLayout::contentsChanged(int from, int removed, int added)
{
    if (m_widestStart >= 0) {
        // An edit wholly before the widest line moves it; one that touches it makes its width
        // unknown until widest() looks again; one behind it changes nothing.
        if (from + removed < m_widestStart)
            m_widestStart += added - removed;
        else if (from <= m_widestStart + m_widestLength)
            m_widestLost = true;
    }
    const Block first = m_doc.findBlock(from);
    const Block last = m_doc.findBlock(from + added);
    if (!first.isValid())
        return;
    if (m_doc.blockCount() != m_blockCount) {
        // Lines came or went: every layout from here on is keyed by a number that moved.
        m_blockCount = m_doc.blockCount();
        m_layouts.erase(m_layouts.lower_bound({first.blockNumber(), INT_MIN}), m_layouts.end());
    } else {
        dropLayouts(first.blockNumber(), last.isValid() ? last.blockNumber() : m_doc.blockCount() - 1);
    }
    if (spliceWithinLine(from, removed, added))
        return;

    // Long lines the edit touched are rebuilt from their untouched ends and the new text.
    const int oldEnd = from + removed;
    // Sorts the long lines into those before the edit, those after it, which move by delta, and
    // those touched. An edit right at a line's start or end counts as touching, since it may
    // extend the line.
    const int delta = added - removed;
    std::vector<LongLine> kept;
    std::vector<LongLine> touched;
    for (LongLine &l : m_long) {
        if (l.start + l.length < from) {
            kept.push_back(std::move(l));
        } else if (l.start > oldEnd) {
            l.start += delta;
            kept.push_back(std::move(l));
        } else {
            touched.push_back(std::move(l));
        }
    }
    m_long = std::move(kept);
    if (touched.empty())
        return;

    // First and last touched line, possibly the same one. What stood before the edit comes from a,
    // what stood behind it from z.
    const LongLine &a = touched.front();
    const LongLine &z = touched.back();
    const Block lastBlock = last.isValid() ? last : m_doc.lastBlock();
    bool prefixKnown = true;
    bool suffixKnown = true;
    std::vector<Chunk> prefix;
    std::vector<Chunk> suffix;
    prefix.reserve(a.chunks.size() + 1);
    suffix.reserve(z.chunks.size() + 1);
    // Keeps a's chunks up to the edit. With chunks of 2000 and an edit 2500 into the line, the
    // first stays whole and the second is cut to 500 and marked for measuring.
    if (a.start <= from) {
        int offset = 0;
        for (const Chunk &c : a.chunks) {
            if (offset >= from - a.start)
                break;
            Chunk cut = c;
            if (offset + c.length > from - a.start) {
                cut.length = from - a.start - offset;
                cut.dirty = true;
            }
            prefix.push_back(cut);
            offset += c.length;
        }
    } else if (from - first.position() <= longLineLength) {
        // The edit began ahead of the first long line, so the start of the new line has no chunks
        // yet. A short stretch is cut here; for a longer one the line is left to longLine().
        chunkText(text(first.position(), from - first.position()), prefix);
    } else {
        prefixKnown = false;
    }
    const int newEnd = from + added;
    // Keeps z's chunks behind the removed text. If that ends 500 into a chunk of 2000, the
    // remaining 1500 units are kept and marked for measuring.
    if (z.start <= oldEnd && oldEnd <= z.start + z.length) {
        int offset = 0;
        for (const Chunk &c : z.chunks) {
            if (offset + c.length > oldEnd - z.start) {
                Chunk cut = c;
                if (offset < oldEnd - z.start) {
                    cut.length = offset + c.length - (oldEnd - z.start);
                    cut.dirty = true;
                }
                suffix.push_back(cut);
            }
            offset += c.length;
        }
    } else if (lastBlock.position() + lastBlock.length() - 1 - newEnd <= longLineLength) {
        chunkText(text(newEnd, lastBlock.position() + lastBlock.length() - 1 - newEnd), suffix);
        // Measured from an x not known yet: again once it is.
        for (Chunk &c : suffix)
            c.dirty = true;
    } else {
        suffixKnown = false;
    }

    const QString inserted = added > 0 ? text(from, added) : QString();
    const qsizetype firstBreak = inserted.indexOf(u'\n');
    auto dirtyChunks = [](QStringView piece, std::vector<Chunk> &out) {
        // Measured later, on first use, like any edited chunk.
        for (qsizetype at = 0; at < piece.size(); at += chunkLength) {
            Chunk c;
            c.length = int(std::min<qsizetype>(chunkLength, piece.size() - at));
            out.push_back(c);
        }
    };
    // Enters a rebuilt line at its sorted place, provided it is still long. The binary searches
    // over m_long rely on that order.
    auto add = [&](const Block &block, std::vector<Chunk> chunks) {
        if (block.length() - 1 <= longLineLength)
            return;
        LongLine line;
        line.start = block.position();
        line.length = block.length() - 1;
        line.chunks = std::move(chunks);
        int sum = 0;
        for (const Chunk &c : line.chunks)
            sum += c.length;
        if (sum != line.length)
            return; // the pieces do not add up: measured afresh when needed
        line.dirty = std::any_of(line.chunks.begin(), line.chunks.end(), [](const Chunk &c) { return c.dirty; });
        sums(line);
        auto it = std::lower_bound(m_long.begin(), m_long.end(), line.start,
                                   [](const LongLine &l, int s) { return l.start < s; });
        m_long.insert(it, std::move(line));
    };
    // Without a new break, what stood before the edit, the new text and what stood behind it form
    // one line, also when the edit removed breaks and joined two lines.
    if (firstBreak < 0) {
        if (prefixKnown && suffixKnown) {
            std::vector<Chunk> chunks = std::move(prefix);
            chunks.reserve(chunks.size() + suffix.size() + size_t(inserted.size() / chunkLength) + 1);
            dirtyChunks(inserted, chunks);
            chunks.insert(chunks.end(), suffix.begin(), suffix.end());
            add(first, std::move(chunks));
        }
        return;
    }
    // With breaks in the new text, its first and last pieces join the old ends. For "ab\ncd\nef"
    // the prefix gains "ab" and the suffix is preceded by "ef"; "cd" is a line of its own, cut by
    // longLine() if it is long.
    if (prefixKnown) {
        dirtyChunks(QStringView(inserted).left(firstBreak), prefix);
        add(first, std::move(prefix));
    }
    if (suffixKnown) {
        std::vector<Chunk> chunks;
        chunks.reserve(suffix.size() + 2);
        dirtyChunks(QStringView(inserted).mid(inserted.lastIndexOf(u'\n') + 1), chunks);
        chunks.insert(chunks.end(), suffix.begin(), suffix.end());
        add(lastBlock, std::move(chunks));
    }
}

ViewLayout::Segment ViewLayout::segment(const LongLine &line, int i) const
{
    // Without wrap every chunk lies on the line's one row; its x is the sum of those before.
    const auto k = size_t(i);
    // With wrap a chunk starts a new row, so its x is 0 and its row is the sum of those before,
    // counted from the block's first row.
    if (m_wrap)
        return {line.offsets[k], line.chunks[k].length, 0, line.rows[k]};
    return {line.offsets[k], line.chunks[k].length, line.xs[k], 0};
}

ViewLayout::Segment ViewLayout::segmentAt(const Block &block, int offset)
{
    LongLine *line = longLine(block);
    if (!line)
        return {0, block.length() - 1, 0, 0};
    const int i = indexAtOrBefore(line->offsets, offset);
    return segment(*line, i);
}

// The sums may hold estimates, so the chunk found for a row can be another one after a layout.
// offsetAt() repeats the search for that reason.
ViewLayout::Segment ViewLayout::segmentAtRow(const Block &block, int row)
{
    LongLine *line = longLine(block);
    if (!line)
        return {0, block.length() - 1, 0, 0};
    const int i = indexAtOrBefore(line->rows, row);
    return segment(*line, i);
}

// x counts from the line's start, without margin or scroll. A value left of it gives the first
// chunk, one past the end the last.
ViewLayout::Segment ViewLayout::segmentAtX(const Block &block, qreal x)
{
    LongLine *line = longLine(block);
    if (!line)
        return {0, block.length() - 1, 0, 0};
    const int i = indexAtOrBefore(line->xs, x);
    return segment(*line, i);
}

// The end is told by a length of -1, because 0 is the proper length of an empty block's segment.
ViewLayout::Segment ViewLayout::nextSegment(const Block &block, const Segment &segment)
{
    LongLine *line = longLine(block);
    const int end = segment.start + segment.length;
    if (!line || end >= line->length)
        return {0, -1, 0, 0};
    return segmentAt(block, end);
}

// Gives the layout of a segment, from the cache if it still fits. The cache owns it: the pointer
// must not be kept across a further call, which may clear the cache. Making a layout can also
// correct the chunk's width or rows, and with them the places of the chunks behind it.
QTextLayout *ViewLayout::layout(const Block &block, const Segment &segment)
{
    const int blockPosition = block.position();
    const bool hasPreedit = m_preeditPos >= blockPosition + segment.start &&
                            m_preeditPos <= blockPosition + segment.start + segment.length &&
                            m_doc.findBlock(m_preeditPos) == block;
    const std::pair<int, int> key{block.blockNumber(), segment.start};
    auto found = m_layouts.find(key);
    // The x has to agree as well, since tab stops depend on it. Layouts with composing text are
    // made anew each time.
    if (found != m_layouts.end() && !found->second.preedit && !hasPreedit &&
        found->second.blockLength == block.length() && found->second.length == segment.length &&
        found->second.x == segment.x)
        return found->second.layout.get();
    if (m_layouts.size() > 256)
        m_layouts.clear();

    const bool whole = segment.start == 0 && segment.length == block.length() - 1;
    const bool isLong = block.length() - 1 > longLineLength;
    auto layout = std::make_unique<QTextLayout>(
        whole ? block.text() : text(blockPosition + segment.start, segment.length), m_font);
    QTextOption option = m_doc.defaultTextOption();
    option.setWrapMode(m_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Chunks are placed side by side by their x, so centring or right alignment within each would
    // pull them apart.
    if (isLong)
        option.setAlignment(Qt::AlignLeft);
    // Without wrap a chunk lies where the line's tab stops are not at its start.
    if (isLong && !m_wrap)
        option = tabsFrom(option, layout->text(), segment.x);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    if (hasPreedit) {
        // The position within the segment: with a block at 100, a segment from 2000 and composing
        // text at 2110, it is 10. The formats count from the start of the composing text and move
        // by as much.
        const int local = m_preeditPos - blockPosition - segment.start;
        layout->setPreeditArea(local, m_preedit);
        QList<QTextLayout::FormatRange> formats = m_preeditFormats;
        for (QTextLayout::FormatRange &f : formats)
            f.start += local;
        layout->setFormats(formats);
    }
    layout->beginLayout();
    qreal natural = 0;
    for (int i = 0;; ++i) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        if (m_wrap) {
            line.setLineWidth(std::max<qreal>(m_width, 1));
        } else {
            // A short line gets the view's width, which its alignment is measured against, and is
            // widened if its text needs more. Chunks of a long line have no bound.
            line.setLineWidth(isLong || m_width <= 0 ? unbounded : m_width);
            if (line.naturalTextWidth() > m_width && !isLong)
                line.setLineWidth(line.naturalTextWidth() + 1);
        }
        line.setPosition(QPointF(0, i * m_rowHeight));
        natural = std::max(natural, line.naturalTextWidth());
    }
    layout->endLayout();
    if (!isLong && !m_wrap)
        noteWidth(natural, blockPosition, block.length() - 1);
    if (isLong && !m_wrap && !hasPreedit) {
        // A chunk measured before the text ahead of it changed has tab stops that moved since:
        // its width as laid out now is the one that counts.
        if (LongLine *line = longLine(block)) {
            const int i = indexAtOrBefore(line->offsets, segment.start);
            Chunk &c = line->chunks[size_t(i)];
            // The segment may have been taken before the line was cut again; a width is stored
            // just for a chunk that still starts there.
            if (line->offsets[size_t(i)] == segment.start && std::abs(c.width - natural) > 0.01) {
                c.width = natural;
                sums(*line, size_t(i));
                noteWidth(line->xs.back(), blockPosition, line->length);
            }
        }
    }
    if (isLong && m_wrap && !hasPreedit) {
        if (LongLine *line = longLine(block)) {
            const int i = indexAtOrBefore(line->offsets, segment.start);
            Chunk &c = line->chunks[size_t(i)];
            if (line->offsets[size_t(i)] == segment.start && c.rows != layout->lineCount()) {
                // The true count replaces the estimate. If a chunk taken for 3 rows has 4, the
                // chunks behind it move down by one, and so do the blocks below.
                c.rows = layout->lineCount();
                sums(*line, size_t(i));
                setBlockRows(block, line->rows.back());
            }
        }
    }
    CachedLayout entry;
    entry.preedit = hasPreedit;
    entry.blockLength = block.length();
    entry.length = segment.length;
    // The -1 tells widest() to pass this entry over: a piece or a wrapped layout does not give the
    // line's width.
    entry.natural = whole && !m_wrap ? natural : -1;
    entry.x = segment.x;
    entry.layout = std::move(layout);
    return (m_layouts[key] = std::move(entry)).layout.get();
}

// Finds the row within the block and the x for an offset. At the composing text the place is
// behind it, where the caret belongs while typing.
ViewLayout::Place ViewLayout::place(const Block &block, int offset)
{
    const Segment seg = segmentAt(block, offset);
    QTextLayout *l = layout(block, seg);
    int local = offset - seg.start;
    if (m_preeditPos == block.position() + offset)
        local += int(m_preedit.size());
    QTextLine line = l->lineForTextPosition(local);
    if (!line.isValid())
        line = l->lineAt(l->lineCount() - 1);
    if (!line.isValid())
        return {seg.row, seg.x};
    const Segment now = segmentAt(block, offset); // rows may have been corrected by the layout
    return {m_wrap ? now.row + line.lineNumber() : 0, seg.x + line.cursorToX(local)};
}

// The reverse of place(): the offset nearest to x on a row of the block. Without wrap the row
// plays no part.
int ViewLayout::offsetAt(const Block &block, int row, qreal x)
{
    if (!m_wrap) {
        const Segment seg = segmentAtX(block, x);
        const QTextLine line = layout(block, seg)->lineAt(0);
        return seg.start + (line.isValid() ? line.xToCursor(x - seg.x) : 0);
    }
    Segment seg = segmentAtRow(block, row);
    // Laying a chunk out can show that the row lies elsewhere: if a chunk thought to hold rows 0
    // to 5 has just four, row 5 belongs to the one behind it. The search is repeated until it
    // settles, three times at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        layout(block, seg);
        const Segment again = segmentAtRow(block, row);
        if (again.start == seg.start && again.row == seg.row)
            break;
        seg = again;
    }
    QTextLayout *l = layout(block, seg);
    // The clamp covers a row that still falls outside the chunk when the attempts have run out.
    const QTextLine line = l->lineAt(std::clamp(row - seg.row, 0, std::max(0, l->lineCount() - 1)));
    if (!line.isValid())
        return seg.start;
    int local = line.xToCursor(x);
    // A chunk's last row is not the line's: as on any row that wraps, the caret stays on it,
    // before the next row's first character.
    if (local == seg.length && seg.start + seg.length < block.length() - 1)
        local = l->previousCursorPosition(local);
    return seg.start + local;
}

std::pair<int, int> ViewLayout::rowRange(const Block &block, int row)
{
    const int length = block.length() - 1;
    if (!m_wrap)
        return {0, length};
    // An x left of the text gives the row's first offset.
    const int start = offsetAt(block, row, -1);
    const Segment seg = segmentAt(block, start);
    QTextLayout *l = layout(block, seg);
    const QTextLine line = l->lineForTextPosition(start - seg.start);
    if (!line.isValid())
        return {start, length};
    // For "hello world" broken after the space, the first row ends at 6, which is where "world"
    // starts, and so becomes 5. The last row ends at the block's length, 11, and keeps it.
    int end = seg.start + line.textStart() + line.textLength();
    // The end of a row that wraps is the start of the next one: stay on this row.
    if (end < length)
        --end;
    return {start, std::min(end, length)};
}

} // namespace tess::editor
