/*
 * Stores text as lines in shared blocks, blocks in shared groups, so that copying a text costs a
 * reference count and an edit copies the list, group and block it touches. A line is a slice of
 * its block's store string or a list of pieces. Lookups go from a line or position through the
 * Fenwick sums to a group, then a block, then a line. Small edits change one block and must then
 * carry the change into block, group, index and text totals; replace and slice go through Builder,
 * which assembles a new text from shared parts.
 */
#include "textlines.h"

#include "codepage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <iterator>
#include <new>
#include <tuple>
#include <vector>

namespace tess {

namespace {

// A std::vector with the few QList calls this file makes. Not a QList: Qt's lists do not
// report a failed allocation when they copy or detach, and every structure here must.
template <typename T>
struct Vec : std::vector<T>
{
    using Base = std::vector<T>;
    using Base::Base;
    // Signed like Qt's sizes, so that expressions such as size() - 1 on an empty list give -1 and
    // not a huge unsigned number; the loops and clamps below count on that.
    qsizetype size() const { return qsizetype(Base::size()); }
    bool isEmpty() const { return Base::empty(); }
    T &operator[](qsizetype i) { return Base::operator[](size_t(i)); }
    const T &operator[](qsizetype i) const { return Base::operator[](size_t(i)); }
    // Gives const access even on a non-const list. That matters for lists of QSharedDataPointer:
    // reaching through operator[] on a non-const list detaches (copies) a shared element, while
    // reading through at() leaves it shared.
    const T &at(qsizetype i) const { return Base::operator[](size_t(i)); }
    const T &last() const { return Base::back(); }
    void reserve(qsizetype n) { Base::reserve(size_t(n)); }
    void resize(qsizetype n) { Base::resize(size_t(n)); }
    void append(T v) { Base::push_back(std::move(v)); }
    void append(const Vec &o) { Base::insert(Base::end(), o.begin(), o.end()); }
    void append(Vec &&o)
    {
        Base::insert(Base::end(), std::make_move_iterator(o.begin()), std::make_move_iterator(o.end()));
    }
    void insert(qsizetype i, T v) { Base::insert(Base::begin() + i, std::move(v)); }
    void removeAt(qsizetype i) { Base::erase(Base::begin() + i); }
    Vec first(qsizetype n) const { return Vec(Base::begin(), Base::begin() + n); }
    Vec sliced(qsizetype n) const { return Vec(Base::begin() + n, Base::end()); }
};

// Copies count units from skip on of a line held in parts to o; returns the end of the copy.
char16_t *copySlice(const std::vector<QStringView> &parts, qsizetype skip, qsizetype count, char16_t *o)
{
    // With parts of 4 and 5 units, skip 6 and count 2, the first part is passed over (skip becomes
    // 2) and units 2 and 3 of the second are copied. A count larger than what is left copies to
    // the end of the parts.
    for (QStringView v : parts) {
        if (count == 0)
            break;
        if (skip >= v.size()) {
            skip -= v.size();
            continue;
        }
        const qsizetype take = std::min(v.size() - skip, count);
        std::memcpy(o, v.utf16() + skip, size_t(take) * sizeof(char16_t));
        o += take;
        count -= take;
        skip = 0;
    }
    return o;
}

// A run of units: a slice of a shared string, either the text the lines were built from or
// a string of the piece's own.
struct Piece
{
    // The string may be far longer than the slice, even the whole text given to fromText; a piece
    // keeps that string alive for as long as it exists.
    QString text;
    qsizetype offset = 0;
    qsizetype length = 0;

    QStringView view() const { return QStringView(text).sliced(offset, length); }
    // Makes the piece the sole owner of exactly its units, so that it can be edited in place.
    QString &own()
    {
        // The copy is made before offset changes, so a failed allocation leaves the piece
        // describing the same units. length needs no change: the new string holds exactly that
        // many. Whoever edits the returned string must bring length into step with it.
        if (offset != 0 || length != text.size()) {
            text = view().toString();
            offset = 0;
        }
        return text;
    }
};
using Pieces = Vec<Piece>;

// Appends text as pieces of at most pieceSize units, evenly sized, sharing store.
void appendSlices(Pieces &out, const QString &store, qsizetype from, qsizetype length)
{
    if (length <= 0)
        return;
    // Rounds up, then spreads the remainder over the first pieces: were pieceSize 4, 10 units
    // would give count 3, each 3, extra 1, so pieces of 4, 3 and 3. An even spread avoids a tiny
    // last piece and leaves room in the pieces for later insertions.
    const qsizetype count = (length + TextLines::pieceSize - 1) / TextLines::pieceSize;
    const qsizetype each = length / count;
    qsizetype extra = length % count;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype n = each + (extra > 0 ? 1 : 0);
        if (extra > 0)
            --extra;
        out.append(Piece{store, from, n});
        from += n;
    }
}

// Appends copies of text's units as pieces, each with a string of its own.
void appendCopies(Pieces &out, QStringView text)
{
    const qsizetype length = text.size();
    if (length == 0)
        return;
    const qsizetype count = (length + TextLines::pieceSize - 1) / TextLines::pieceSize;
    const qsizetype each = length / count;
    qsizetype extra = length % count;
    qsizetype from = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype n = each + (extra > 0 ? 1 : 0);
        if (extra > 0)
            --extra;
        // A string per piece lets a later insertion edit a short string in place and does not tie
        // the piece to the life of text's buffer.
        QString own = text.sliced(from, n).toString();
        out.append(Piece{own, 0, n});
        from += n;
    }
}

// A column within a line's pieces: the index of the piece and the unit inside it.
struct Place
{
    qsizetype piece;
    qsizetype offset;
};

// The piece holding column (the last piece for the line's end); an empty line has none.
Place locate(const Pieces &pieces, qsizetype column)
{
    // For pieces of 4 and 3 units, column 4 gives piece 1, offset 0, and column 7, the line's end,
    // gives piece 1, offset 3. A column on a seam thus belongs to the later piece, so an offset
    // equal to the piece's length means the end of the line.
    const qsizetype n = pieces.size();
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype len = pieces[i].length;
        if (column < len || i == n - 1)
            return {i, column};
        column -= len;
    }
    return {0, 0};
}

// Drops empty pieces and merges neighbours that fit one piece, in [from, to]. Never throws
// once pieces is detached.
void tidy(Pieces &pieces, qsizetype from, qsizetype to)
{
    // Callers may pass -1 or an index past the end for a neighbour that does not exist; both are
    // clamped here.
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, pieces.size() - 1);
    // Runs backwards so that a removal does not shift the pieces still to be looked at.
    for (qsizetype i = to; i >= from; --i) {
        if (pieces[i].length == 0)
            pieces.removeAt(i);
    }
    to = std::min(to, pieces.size() - 1);
    // Merging only saves room: when its string cannot be had, the pieces stay as they are.
    try {
        // Each piece is tried with the one after it, so the piece just past to can be merged as
        // well. Going backwards lets merges add up: with a limit of 4, lengths 1, 2, 1 become 1, 3
        // and then 4.
        for (qsizetype i = std::min(to, pieces.size() - 2); i >= from && i >= 0; --i) {
            if (pieces[i].length + pieces[i + 1].length <= TextLines::pieceSize) {
                QString joined;
                joined.reserve(pieces[i].length + pieces[i + 1].length);
                joined.append(pieces[i].view());
                joined.append(pieces[i + 1].view());
                pieces[i] = Piece{joined, 0, joined.size()};
                pieces.removeAt(i + 1);
            }
        }
    } catch (const std::bad_alloc &) {
    }
}

// A line in one of two forms, told apart by isLong. It holds indexes and not pointers, so copying
// a block's vectors leaves its lines valid in the copy.
struct LineRef
{
    // Offset into the block's store, or the index in its long lines.
    quint32 where;
    // The line's units without its break, kept for both forms; for a long line it must equal the
    // sum of its pieces' lengths.
    quint32 length;
    bool isLong;
};

// The break written by appendText and toBytes, whatever kind of break the text was read with,
// since breaks are not stored per line.
constexpr char16_t crlf[] = {u'\r', u'\n'};

// Narrows a length to the 32 bits a LineRef holds; the caller must keep a line within that range.
quint32 checkedLength(qsizetype n)
{
    Q_ASSERT(n >= 0 && n <= qsizetype(std::numeric_limits<quint32>::max()));
    return quint32(n);
}

} // namespace

// A run of consecutive lines and the text they refer to. Each entry of longs belongs to exactly
// one long line, and dropLong relies on it. Detaching a block copies its vectors, while the
// strings inside stay shared until one is edited.
struct TextLines::Block : QSharedData
{
    QString store;
    std::vector<LineRef> lines;
    std::vector<Pieces> longs;
    // Sum of the lines' lengths, breaks not counted. The group keeps a copy of this number, so a
    // change here has to be followed by BlockList::adjust or set.
    qsizetype units = 0;

    QStringView storeView(const LineRef &r) const { return QStringView(store).sliced(r.where, r.length); }

    void appendViews(qsizetype i, std::vector<QStringView> &out) const
    {
        const LineRef &r = lines[size_t(i)];
        if (!r.isLong) {
            out.push_back(storeView(r));
            return;
        }
        for (const Piece &p : longs[r.where])
            out.push_back(p.view());
    }

    // The line's pieces, turning a slice of the store into one piece (no copy).
    Pieces &pieces(qsizetype i)
    {
        // Changes the line's form, not its text: length and units stay as they are. The new entry
        // is pushed before the LineRef is switched over, so a failed push leaves the line a plain
        // slice. The push may move longs, so references to other lines' pieces do not survive this
        // call.
        LineRef &r = lines[size_t(i)];
        if (!r.isLong) {
            Pieces p;
            appendSlices(p, store, r.where, r.length);
            longs.push_back(std::move(p));
            r.where = quint32(longs.size() - 1);
            r.isLong = true;
        }
        return longs[r.where];
    }

    // Forgets line i's pieces, if any (the line itself stays).
    void dropLong(qsizetype i)
    {
        LineRef &r = lines[size_t(i)];
        if (!r.isLong)
            return;
        const quint32 k = r.where;
        const quint32 last = quint32(longs.size() - 1);
        // Fills the hole with the last entry to keep longs dense, then redirects the one line that
        // pointed at that entry. With three entries and k = 0, entry 2 moves to 0 and its line's
        // where becomes 0.
        if (k != last) {
            longs[k] = std::move(longs[last]);
            for (LineRef &o : lines) {
                if (o.isLong && o.where == last) {
                    o.where = k;
                    break;
                }
            }
        }
        // The line is now an empty slice, but units is left alone: the caller either moves these
        // units to another line of the block or subtracts them itself.
        longs.pop_back();
        r.isLong = false;
        r.where = 0;
        r.length = 0;
    }

    // Line i's units as pieces, whatever its form, without copying units.
    Pieces copyPieces(qsizetype i) const
    {
        const LineRef &r = lines[size_t(i)];
        if (r.isLong)
            return longs[r.where];
        Pieces p;
        appendSlices(p, store, r.where, r.length);
        return p;
    }

    void setLength(qsizetype i, qsizetype length)
    {
        LineRef &r = lines[size_t(i)];
        // Adds the difference to the old length, so r.length must still hold the old value when
        // this is called.
        units += length - qsizetype(r.length);
        r.length = checkedLength(length);
    }

    // Appends line i of other (moving its pieces when other is this block's copy about to drop it).
    void appendLineOf(const Block &other, qsizetype i)
    {
        const LineRef &r = other.lines[size_t(i)];
        // Compares the data pointers: when both blocks hold the very same string, an offset into
        // one is valid in the other and the LineRef can be copied. Otherwise the line is turned
        // into pieces, which carry their own string and so fit a block with any store.
        if (!r.isLong && other.store.constData() == store.constData()) {
            lines.push_back(r);
        } else {
            longs.push_back(other.copyPieces(i));
            lines.push_back(LineRef{quint32(longs.size() - 1), r.length, true});
        }
        units += r.length;
    }
};

// The blocks in groups, each group shared on its own: the first edit after a snapshot
// copies the list of groups and one group's list of blocks, not a handle per block.
//
// The position index: each group keeps the lines and units of each of its blocks and their
// totals, and Fenwick sums over the groups' totals give the lines and units before any
// group. A line or a position is found in O(log groups) plus a scan of one group's counts
// (at most 2 * groupBlocks) and of one block's lines (at most 2 * blockLines); an edit
// updates one group's counts and O(log groups) sums. Only a group split or merge (one per
// groupBlocks block splits) rebuilds the sums, in O(groups).
struct TextLines::BlockList : QSharedData
{
    using BlockPtr = QSharedDataPointer<Block>;
    // A run of blocks with their counts held beside them, so that a search reads plain numbers and
    // need not visit the blocks. blocks, lines and units are parallel: entry k of each describes
    // the same block.
    struct Group : QSharedData
    {
        Vec<BlockPtr> blocks;
        // Of each block, in order; and their totals.
        std::vector<qsizetype> lines;
        std::vector<qsizetype> units;
        qsizetype lineTotal = 0;
        qsizetype unitTotal = 0;

        void insertCounts(qsizetype k, const Block &b)
        {
            lines.insert(lines.begin() + k, qsizetype(b.lines.size()));
            units.insert(units.begin() + k, b.units);
            lineTotal += qsizetype(b.lines.size());
            unitTotal += b.units;
        }
        void eraseCounts(qsizetype k)
        {
            lineTotal -= lines[size_t(k)];
            unitTotal -= units[size_t(k)];
            lines.erase(lines.begin() + k);
            units.erase(units.begin() + k);
        }
        void recount()
        {
            // For use after entries were cut off or appended in bulk, where no running difference
            // is at hand.
            lineTotal = 0;
            unitTotal = 0;
            for (size_t k = 0; k < lines.size(); ++k) {
                lineTotal += lines[k];
                unitTotal += units[k];
            }
        }
    };
    // The size a split aims at and a merge may not exceed; a group may grow to twice this, 256
    // blocks, before it is split.
    static constexpr qsizetype groupBlocks = 128;

    // Not empty in a usable text: blockAt needs at least one group.
    Vec<QSharedDataPointer<Group>> groups;
    std::vector<qsizetype> starts; // each group's first block
    // Fenwick sums over the groups' lines and units, one-based.
    std::vector<qsizetype> sumLines;
    std::vector<qsizetype> sumUnits;
    // Blocks in all groups together.
    qsizetype count = 0;

    qsizetype size() const { return count; }

    std::pair<qsizetype, qsizetype> locate(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < count);
        // Finds the first group starting after i and steps back one: with starts 0, 128 and 300,
        // block 128 is in group 1 at index 0, and block 127 in group 0 at index 127.
        const auto it = std::upper_bound(starts.begin(), starts.end(), i);
        const qsizetype g = qsizetype(it - starts.begin()) - 1;
        return {g, i - starts[size_t(g)]};
    }

    const BlockPtr &at(qsizetype i) const
    {
        const auto [g, k] = locate(i);
        return groups.at(g)->blocks.at(k);
    }

    Block &edit(qsizetype i)
    {
        const auto [g, k] = locate(i);
        // Each non-const step detaches one level: the group from other lists that share it, then
        // the block from other groups. The list itself was detached by reaching this method
        // through a non-const m_blocks.
        return *groups[g]->blocks[k].data();
    }

    // The counts of block i changed by lines and units (after an edit through edit(i), which
    // detached everything this touches: it allocates nothing).
    void adjust(qsizetype i, qsizetype lines, qsizetype units)
    {
        const auto [g, k] = locate(i);
        Group &group = *groups[g].data();
        group.lines[size_t(k)] += lines;
        group.units[size_t(k)] += units;
        group.lineTotal += lines;
        group.unitTotal += units;
        add(g, lines, units);
    }

    void add(qsizetype g, qsizetype lines, qsizetype units)
    {
        // x & (~x + 1) is the lowest set bit of x; adding it moves to the next sum that covers the
        // group. With 8 groups, a change in group 4 starts at x = 5 and updates sums 5, 6 and 8.
        for (size_t x = size_t(g) + 1; x < sumLines.size(); x += x & (~x + 1)) {
            sumLines[x] += lines;
            sumUnits[x] += units;
        }
    }

    // Lines and units before group g.
    std::pair<qsizetype, qsizetype> before(qsizetype g) const
    {
        qsizetype lines = 0;
        qsizetype units = 0;
        // Dropping the lowest set bit walks disjoint ranges: for g = 6, sum 6 covers groups 4 and
        // 5 and sum 4 covers groups 0 to 3. For g = 0 the loop does not run and both results are
        // 0.
        for (size_t x = size_t(g); x > 0; x -= x & (~x + 1)) {
            lines += sumLines[x];
            units += sumUnits[x];
        }
        return {lines, units};
    }

    void rebuild()
    {
        // Works in fresh vectors and moves them in at the end, so a failed allocation leaves the
        // old sums in place.
        const size_t n = size_t(groups.size());
        std::vector<qsizetype> lines(n + 1, 0);
        std::vector<qsizetype> units(n + 1, 0);
        for (size_t x = 1; x <= n; ++x) {
            lines[x] += groups.at(qsizetype(x - 1))->lineTotal;
            units[x] += groups.at(qsizetype(x - 1))->unitTotal;
            // The next sum whose range contains this one. Each finished sum is passed up once,
            // which makes the whole build linear: with 4 groups, 1 adds into 2, then 2 and 3 add
            // into 4.
            const size_t up = x + (x & (~x + 1));
            if (up <= n) {
                lines[up] += lines[x];
                units[up] += units[x];
            }
        }
        sumLines = std::move(lines);
        sumUnits = std::move(units);
    }

    struct Start
    {
        qsizetype block;
        qsizetype line; // the block's first
        qsizetype unit; // the block's first, not counting line breaks
    };

    // The last block whose start has key(lines, units) at most target, key growing with both.
    template <typename Key>
    Start blockAt(qsizetype target, Key key) const
    {
        const size_t n = sumLines.size() - 1;
        size_t g = 0;
        qsizetype lines = 0;
        qsizetype units = 0;
        size_t step = 1;
        while (step * 2 <= n)
            step *= 2;
        for (; step > 0; step /= 2) {
            const size_t x = g + step;
            if (x <= n && key(lines + sumLines[x], units + sumUnits[x]) <= target) {
                g = x;
                lines += sumLines[x];
                units += sumUnits[x];
            }
        }
        // Reached when the key of the whole text does not exceed target, as for the last position
        // when a break counts as 0 units. The last group's totals are taken off again so that the
        // scan below starts at its front.
        if (g == n) { // at or past the end: the last group
            --g;
            lines -= groups.at(qsizetype(g))->lineTotal;
            units -= groups.at(qsizetype(g))->unitTotal;
        }
        const Group &group = *groups.at(qsizetype(g));
        size_t k = 0;
        // Stops at the group's last block whatever the target, so the result names an existing
        // block.
        while (k + 1 < group.lines.size() && key(lines + group.lines[k], units + group.units[k]) <= target) {
            lines += group.lines[k];
            units += group.units[k];
            ++k;
        }
        return {starts[g] + qsizetype(k), lines, units};
    }

    void set(qsizetype i, Block *b)
    {
        const auto [g, k] = locate(i);
        Group &group = *groups[g].data();
        // The differences must be taken before the counts are overwritten: the group's totals and
        // the index sums are moved on by them and not recomputed.
        const qsizetype lines = qsizetype(b->lines.size()) - group.lines[size_t(k)];
        const qsizetype units = b->units - group.units[size_t(k)];
        group.blocks[k] = BlockPtr(b);
        group.lines[size_t(k)] += lines;
        group.units[size_t(k)] += units;
        group.lineTotal += lines;
        group.unitTotal += units;
        add(g, lines, units);
    }

    void restart(qsizetype fromGroup)
    {
        // Starts before fromGroup are taken as right and built upon. Groups are read through at(),
        // so renumbering does not detach the ones shared with a snapshot.
        starts.resize(size_t(groups.size()));
        for (qsizetype g = std::max<qsizetype>(fromGroup, 0); g < groups.size(); ++g)
            starts[size_t(g)] = g == 0 ? 0 : starts[size_t(g - 1)] + groups.at(g - 1)->blocks.size();
    }

    void insert(qsizetype i, Block *b)
    {
        qsizetype g;
        qsizetype k;
        const qsizetype groupCount = groups.size();
        // Appending has its own path, as locate accepts existing blocks alone. A full last group
        // (128 blocks) is left as it is and a new one begun, so a text built front to back gets
        // groups of exactly 128.
        if (i == count) {
            if (groups.isEmpty() || groups.last()->blocks.size() >= groupBlocks)
                groups.append(QSharedDataPointer<Group>(new Group));
            g = groups.size() - 1;
            k = groups.at(g)->blocks.size();
        } else {
            std::tie(g, k) = locate(i);
        }
        Group &group = *groups[g].data();
        group.blocks.insert(k, BlockPtr(b));
        group.insertCounts(k, *b);
        ++count;
        // At 257 blocks the first 128 stay and the other 129 go to a new group behind. The counts
        // are cut at the same place as the blocks, then both totals are recomputed.
        if (group.blocks.size() > 2 * groupBlocks) {
            auto *second = new Group;
            second->blocks = group.blocks.sliced(groupBlocks);
            second->lines.assign(group.lines.begin() + groupBlocks, group.lines.end());
            second->units.assign(group.units.begin() + groupBlocks, group.units.end());
            second->recount();
            group.blocks.resize(groupBlocks);
            group.lines.resize(size_t(groupBlocks));
            group.units.resize(size_t(groupBlocks));
            group.recount();
            groups.insert(g + 1, QSharedDataPointer<Group>(second));
        }
        restart(g);
        // groupCount was read before an append or split could add a group. A new group shifts the
        // meaning of the Fenwick slots, so the sums are built anew; otherwise one update for the
        // block's counts is enough.
        if (groups.size() != groupCount)
            rebuild();
        else
            add(g, qsizetype(b->lines.size()), b->units);
    }

    void removeAt(qsizetype i)
    {
        const auto [g, k] = locate(i);
        const qsizetype groupCount = groups.size();
        Group &group = *groups[g].data();
        const qsizetype lines = group.lines[size_t(k)];
        const qsizetype units = group.units[size_t(k)];
        group.blocks.removeAt(k);
        group.eraseCounts(k);
        --count;
        // An empty group is removed at once, as a search expects at least one block in each. After
        // that removal the reference group must not be used.
        if (group.blocks.isEmpty()) {
            groups.removeAt(g);
        } else if (g + 1 < groups.size() && group.blocks.size() + groups.at(g + 1)->blocks.size() <= groupBlocks) {
            // The next group may be shared with a snapshot, so its handles and counts are copied
            // out of it and it is then dropped from this list, not emptied.
            const Group &next = *groups.at(g + 1);
            group.blocks.append(next.blocks);
            group.lines.insert(group.lines.end(), next.lines.begin(), next.lines.end());
            group.units.insert(group.units.end(), next.units.begin(), next.units.end());
            group.recount();
            groups.removeAt(g + 1);
        }
        restart(g);
        if (groups.size() != groupCount)
            rebuild();
        else
            add(g, -lines, -units);
    }

    void clear()
    {
        groups.clear();
        starts.clear();
        // The sums are one-based, so with no groups there is still the unused slot 0; the size
        // stays one more than the number of groups.
        sumLines.assign(1, 0);
        sumUnits.assign(1, 0);
        count = 0;
    }
};

TextLines::TextLines()
{
    // Even an empty text has one line of length 0, and so one block and one group; the clamps and
    // searches below rely on there being a line.
    auto *b = new Block;
    b->lines.push_back(LineRef{0, 0, false});
    m_blocks = QSharedDataPointer<BlockList>(new BlockList);
    m_blocks->insert(0, b);
}

// Defaulted here because Block and BlockList are complete types at this point. A copy shares the
// whole block list; the text that is edited first makes its own.
TextLines::TextLines(const TextLines &other) = default;
TextLines &TextLines::operator=(const TextLines &other) = default;
TextLines::TextLines(TextLines &&other) noexcept = default;
TextLines &TextLines::operator=(TextLines &&other) noexcept = default;
TextLines::~TextLines() = default;

TextLines TextLines::fromText(QString text)
{
    // The lines keep the string: one that does not own its units (raw data) is copied, and one
    // with much unused room is shrunk (in place when it is this function's alone).
    if (text.capacity() == 0 && !text.isEmpty()) {
        text = QString(text.constData(), text.size());
    } else if (text.capacity() > text.size() + text.size() / 8 + 64) {
        // Room for size / 8 + 64 spare units is tolerated: a string of 800 units may have a
        // capacity of up to 964. Beyond that the spare room would stay allocated for as long as
        // some line or piece refers to the string.
        if (text.isDetached())
            text.squeeze();
        else
            text = QString(text.constData(), text.size());
    }
    // Keeps every offset and length below within the 32 bits of a LineRef.
    if (text.size() > qsizetype(0xFFFFFFFFu))
        text.truncate(qsizetype(0xFFFFFFFFu)); // beyond any pane's capacity
    TextLines t;
    // Removes the one empty line a new TextLines starts with; its count is reset for the same
    // reason.
    t.m_blocks->clear();
    t.m_lineCount = 0;
    const char16_t *const u = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype at = 0;
    bool more = true;
    while (more) {
        auto *b = new Block;
        b->store = text;
        b->lines.reserve(blockLines);
        while (more && qsizetype(b->lines.size()) < blockLines) {
            // Finds the end of the line. Units above CR, nearly all of ordinary text, pass on the
            // first comparison; the others are checked against CR, LF and U+0000.
            qsizetype e = at;
            while (e < n && (u[e] > u'\r' || (u[e] != u'\r' && u[e] != u'\n' && u[e] != 0)))
                ++e;
            const qsizetype len = e - at;
            if (len <= pieceSize) {
                // A short line costs a LineRef and no string of its own. A longer one is cut into
                // pieces straight away, though these still share text and copy no units.
                b->lines.push_back(LineRef{quint32(at), quint32(len), false});
            } else {
                Pieces p;
                appendSlices(p, text, at, len);
                b->longs.push_back(std::move(p));
                b->lines.push_back(LineRef{quint32(b->longs.size() - 1), checkedLength(len), true});
            }
            b->units += len;
            // The string's end or a U+0000 closes the last line. A break before the end leaves
            // more set, so "a\r\nb\n" gives three lines: "a", "b" and an empty one. For the same
            // reason each new block gets at least one line.
            if (e == n || u[e] == 0) {
                more = false;
            } else {
                at = e + 1;
                if (u[e] == u'\r' && at < n && u[at] == u'\n')
                    ++at;
            }
        }
        t.m_lineCount += qsizetype(b->lines.size());
        t.m_units += b->units;
        t.m_blocks->insert(t.m_blocks->size(), b);
    }
    return t;
}

TextLines::Found TextLines::find(qsizetype line) const
{
    Q_ASSERT(line >= 0 && line < m_lineCount);
    // The search key is the line count alone. The caller must have checked the range, as the
    // public methods here do before they call this.
    const auto start = m_blocks->blockAt(line, [](qsizetype lines, qsizetype) { return lines; });
    return {start.block, line - start.line};
}

qsizetype TextLines::lineLength(qsizetype line) const
{
    if (line < 0 || line >= m_lineCount)
        return 0;
    const Found f = find(line);
    return m_blocks->at(f.block)->lines[size_t(f.index)].length;
}

void TextLines::views(qsizetype line, std::vector<QStringView> &out) const
{
    if (line < 0 || line >= m_lineCount)
        return;
    // Appends to out without clearing it. The views point into the block's strings, so they are
    // good for as long as this text is left unchanged.
    const Found f = find(line);
    m_blocks->at(f.block)->appendViews(f.index, out);
}

void TextLines::forEachLine(qsizetype first, bool backward, const LineVisit &visit) const
{
    if (first < 0 || first >= m_lineCount)
        return;
    const Found f = find(first);
    qsizetype b = f.block;
    qsizetype i = f.index;
    std::vector<QStringView> parts;
    // Looks up the first line once and then steps through the blocks, which saves a search per
    // line. parts is reused for the next line, so a visitor that wants to keep the views must copy
    // them; returning false ends the walk.
    for (qsizetype line = first; line >= 0 && line < m_lineCount; line += backward ? -1 : 1) {
        const Block &block = *m_blocks->at(b);
        parts.clear();
        block.appendViews(i, parts);
        if (!visit(line, parts))
            return;
        if (backward) {
            // At the front of a block, goes to the last line of the one before. At the very first
            // line b and i both end below 0, but line does too and the loop stops before they are
            // used.
            if (--i < 0 && --b >= 0)
                i = qsizetype(m_blocks->at(b)->lines.size()) - 1;
        } else if (++i == qsizetype(block.lines.size())) {
            ++b;
            i = 0;
        }
    }
}

void TextLines::forEachStretch(qsizetype first, const StretchVisit &visit) const
{
    if (first < 0 || first >= m_lineCount)
        return;
    const Found f = find(first);
    std::vector<QStringView> parts;
    qsizetype line = first;
    // i starts inside the first block and at 0 in the later ones. A stretch ends with its block at
    // the latest, since neighbouring blocks need not share a store.
    for (qsizetype b = f.block, i = f.index; b < m_blocks->size(); ++b, i = 0) {
        const Block &block = *m_blocks->at(b);
        const qsizetype n = qsizetype(block.lines.size());
        const char16_t *store = reinterpret_cast<const char16_t *>(block.store.constData());
        while (i < n) {
            const LineRef &r = block.lines[size_t(i)];
            qsizetype j = i + 1;
            parts.clear();
            if (r.isLong) {
                block.appendViews(i, parts);
            } else {
                // The store still holds what lay between the lines when nothing was edited there.
                qsizetype end = qsizetype(r.where) + r.length;
                for (; j < n; ++j) {
                    const LineRef &q = block.lines[size_t(j)];
                    // Joins the next line while exactly one break lies between. In "ab\r\ncd" the
                    // gap is 2 and holds CR LF, so both lines go out as one view with the break
                    // inside. The units are tested too: with "ab\ncd" and the c removed, the gap
                    // is also 2 but holds LF and c, so the stretch ends.
                    const qsizetype gap = q.isLong ? 0 : qsizetype(q.where) - end;
                    const bool oneBreak = gap == 1 ? store[end] == u'\r' || store[end] == u'\n'
                                                   : gap == 2 && store[end] == u'\r' && store[end + 1] == u'\n';
                    if (!oneBreak)
                        break;
                    end = qsizetype(q.where) + q.length;
                }
                parts.push_back(QStringView(store + r.where, end - qsizetype(r.where)));
            }
            // Passes the first line, how many lines the parts cover, and the parts. A long line
            // goes out alone, possibly in several parts; a stretch of more than one line is one
            // view that includes the breaks as stored.
            if (!visit(line, j - i, parts))
                return;
            line += j - i;
            i = j;
        }
    }
}

QString TextLines::line(qsizetype line) const
{
    return lineSlice(line, 0, lineLength(line));
}

QString TextLines::lineSlice(qsizetype line, qsizetype from, qsizetype count) const
{
    if (line < 0 || line >= m_lineCount)
        return {};
    const Found f = find(line);
    const Block &b = *m_blocks->at(f.block);
    const LineRef &r = b.lines[size_t(f.index)];
    // from is clamped first, as the limit for count depends on it; a slice outside the line comes
    // out shorter or empty.
    from = std::clamp<qsizetype>(from, 0, r.length);
    count = std::clamp<qsizetype>(count, 0, r.length - from);
    QString out(count, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    if (!r.isLong) {
        if (count > 0) // an empty line may lie in a block with no store (one replace made)
            std::memcpy(o, b.storeView(r).utf16() + from, size_t(count) * sizeof(char16_t));
        return out;
    }
    // Only the pieces the slice covers are read.
    const Pieces &pieces = b.longs[r.where];
    // For from at the line's end this is the last piece with an offset equal to its length, or {0,
    // 0} for a line without pieces. count is 0 in both cases, so the loop does not touch a piece.
    Place p = locate(pieces, from);
    for (qsizetype left = count; left > 0; ++p.piece, p.offset = 0) {
        const Piece &piece = pieces[p.piece];
        const qsizetype take = std::min(piece.length - p.offset, left);
        std::memcpy(o, piece.view().utf16() + p.offset, size_t(take) * sizeof(char16_t));
        o += take;
        left -= take;
    }
    return out;
}

char16_t TextLines::at(TextCursor c) const
{
    if (c.line < 0 || c.line >= m_lineCount || c.column < 0)
        return 0;
    const Found f = find(c.line);
    const Block &b = *m_blocks->at(f.block);
    const LineRef &r = b.lines[size_t(f.index)];
    // The end of the line counts as outside and gives 0, which cannot be mistaken for text:
    // fromText stops at U+0000 and insertText asserts that there is none.
    if (c.column >= qsizetype(r.length))
        return 0;
    if (!r.isLong)
        return b.storeView(r)[c.column].unicode();
    const Pieces &pieces = b.longs[r.where];
    const Place p = locate(pieces, c.column);
    return pieces[p.piece].view()[p.offset].unicode();
}

QString TextLines::text() const
{
    return text({0, 0}, {m_lineCount - 1, lineLength(m_lineCount - 1)});
}

QString TextLines::text(TextCursor from, TextCursor to) const
{
    QString out;
    appendText(out, from, to);
    return out;
}

void TextLines::appendText(QString &out, TextCursor from, TextCursor to) const
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    const qsizetype start = out.size();
    // The final size is known from the two positions, so out grows once and the copy below writes
    // straight into it. This needs position() to count a break as the two units of crlf; the
    // assertion at the end checks that both agree.
    out.resize(start + position(to) - position(from));
    char16_t *o = reinterpret_cast<char16_t *>(out.data()) + start;
    const Found f = find(from.line);
    qsizetype b = f.block;
    qsizetype i = f.index;
    std::vector<QStringView> parts;
    for (qsizetype line = from.line; line <= to.line; ++line) {
        if (i == qsizetype(m_blocks->at(b)->lines.size())) {
            ++b;
            i = 0;
        }
        parts.clear();
        m_blocks->at(b)->appendViews(i, parts);
        ++i;
        const qsizetype skip = line == from.line ? from.column : 0;
        // In lines before the last the count is the largest possible, so copySlice runs to the end
        // of the line. In the last line it is the end column less what was skipped, which also
        // covers a range within one line.
        o = copySlice(parts, skip, line == to.line ? to.column - skip : std::numeric_limits<qsizetype>::max(), o);
        if (line != to.line) {
            std::memcpy(o, crlf, sizeof crlf);
            o += 2;
        }
    }
    Q_ASSERT(o == reinterpret_cast<char16_t *>(out.data()) + out.size());
}

QByteArray TextLines::toBytes(const CodePage &codePage) const
{
    CodePage::Encoder encoder(codePage, length());
    CodePage::StagedEncoder staged(encoder);
    auto put = [&](const char16_t *units, qsizetype count) { staged.add(units, count); };
    std::vector<QStringView> parts;
    bool first = true;
    for (qsizetype k = 0; k < m_blocks->size(); ++k) {
        const Block *block = m_blocks->at(k).constData();
        for (qsizetype i = 0; i < qsizetype(block->lines.size()); ++i) {
            // The break goes before each line but the first, so the last line gets none after it;
            // a text that ends in a break has an empty last line and so still writes it.
            if (!first)
                put(crlf, 2);
            first = false;
            parts.clear();
            block->appendViews(i, parts);
            for (QStringView v : parts)
                put(v.utf16(), v.size());
        }
    }
    return staged.finish();
}

qsizetype TextLines::position(TextCursor c, int breakLength) const
{
    c.line = std::clamp<qsizetype>(c.line, 0, m_lineCount - 1);
    const auto start = m_blocks->blockAt(c.line, [](qsizetype lines, qsizetype) { return lines; });
    const Block &b = *m_blocks->at(start.block);
    const qsizetype index = c.line - start.line;
    // Units of the earlier blocks plus a break for each of their lines, then the same line by line
    // within the block. For "ab", "c", "def" and a break of 2, cursor {2, 1} gives (2 + 2) + (1 +
    // 2) + 1 = 8.
    qsizetype pos = start.unit + breakLength * start.line;
    for (qsizetype i = 0; i < index; ++i)
        pos += qsizetype(b.lines[size_t(i)].length) + breakLength;
    return pos + std::clamp<qsizetype>(c.column, 0, b.lines[size_t(index)].length);
}

TextCursor TextLines::clamp(TextCursor c) const
{
    c.line = std::clamp<qsizetype>(c.line, 0, m_lineCount - 1);
    c.column = std::clamp<qsizetype>(c.column, 0, lineLength(c.line));
    return c;
}

TextCursor TextLines::cursor(qsizetype position, int breakLength) const
{
    // The largest position is the end of the last line, which has no break after it, hence one
    // break fewer than there are lines.
    position = std::clamp<qsizetype>(position, 0, m_units + breakLength * (m_lineCount - 1));
    const auto start = m_blocks->blockAt(
        position, [breakLength](qsizetype lines, qsizetype units) { return units + breakLength * lines; });
    const Block &b = *m_blocks->at(start.block);
    qsizetype pos = start.unit + breakLength * start.line;
    const qsizetype last = qsizetype(b.lines.size()) - 1;
    for (qsizetype i = 0;; ++i) {
        const qsizetype len = b.lines[size_t(i)].length;
        if (position < pos + len + breakLength || i == last)
            return {start.line + i, std::min(position - pos, len)};
        pos += len + breakLength;
    }
}

TextLines::Block &TextLines::editBlock(qsizetype block)
{
    // Detaches the list, the group and the block from other texts that share them. The reference
    // is good until the block is replaced, as balance may do.
    return m_blocks->edit(block);
}

void TextLines::insertText(TextCursor at, QStringView text)
{
    Q_ASSERT(!text.contains(u'\r') && !text.contains(u'\n') && !text.contains(QChar(0)));
    if (text.isEmpty())
        return;
    const Found f = find(at.line);
    Block &b = editBlock(f.block);
    const qsizetype len = b.lines[size_t(f.index)].length;
    Q_ASSERT(at.column >= 0 && at.column <= len);
    // Each branch builds what may fail first and changes the line after, so that a failed
    // allocation leaves the text as it was.
    Pieces &pieces = b.pieces(f.index);
    if (pieces.isEmpty()) {
        Pieces made;
        appendCopies(made, text);
        pieces = std::move(made);
    } else {
        // The insertion touches one piece; on a seam between two it is the later one, at offset 0.
        const Place p = locate(pieces, at.column);
        Piece &piece = pieces[p.piece];
        // The common case for typing. own() copies a slice of the store once; later insertions
        // into the piece then work on its own string, unless a snapshot still shares it.
        if (piece.length + text.size() <= pieceSize) {
            piece.own().insert(p.offset, text);
            piece.length += text.size();
        } else {
            // The piece with the new text inside is cut afresh into even pieces, which take its
            // place between the untouched ones. The line's pieces are replaced by one move at the
            // end, after the last allocation.
            QString joined;
            joined.reserve(piece.length + text.size());
            joined.append(piece.view().first(p.offset));
            joined.append(text);
            joined.append(piece.view().sliced(p.offset));
            Pieces made;
            appendCopies(made, joined);
            Pieces all;
            all.reserve(pieces.size() + made.size() - 1);
            all.append(pieces.first(p.piece));
            all.append(std::move(made));
            all.append(pieces.sliced(p.piece + 1));
            pieces = std::move(all);
        }
        // Looks at the neighbours of the edited place so that many small edits do not leave a line
        // in fragments; the rest of the line is not scanned.
        tidy(pieces, p.piece - 1, p.piece + 1);
    }
    // Nothing from here on allocates. The block's units, the text's total and the counts in the
    // group and index have to move together; check() compares them.
    b.setLength(f.index, len + text.size());
    m_units += text.size();
    m_blocks->adjust(f.block, 0, text.size());
}

void TextLines::removeText(TextCursor at, qsizetype count)
{
    const Found f = find(at.line);
    const qsizetype len = m_blocks->at(f.block)->lines[size_t(f.index)].length;
    Q_ASSERT(at.column >= 0 && at.column <= len);
    // A removal stays within its line. Joining lines is left to unwrapLine and replace.
    count = std::min(count, len - at.column);
    if (count <= 0)
        return;
    Block &b = editBlock(f.block);
    LineRef &r = b.lines[size_t(f.index)];
    // With a store offset of 10 and length 5, removing 2 at column 0 gives offset 12, and removing
    // 2 at column 3 leaves the offset alone; setLength below makes the length 3 in both cases. A
    // cut in the middle cannot be one slice and needs pieces.
    if (!r.isLong && (at.column == 0 || at.column + count == len)) {
        // A slice of the store loses its head or tail without a copy.
        if (at.column == 0)
            r.where += quint32(count);
    } else {
        Pieces &pieces = b.pieces(f.index);
        const Place p = locate(pieces, at.column);
        qsizetype k = p.piece;
        qsizetype off = p.offset;
        qsizetype left = count;
        // With pieces of 4, 4 and 4, removing 6 at column 2 takes the last 2 units of the first
        // piece and all 4 of the second, which stays with length 0 until tidy drops it.
        while (left > 0) {
            Piece &piece = pieces[k];
            const qsizetype take = std::min(piece.length - off, left);
            if (off == 0) {
                piece.offset += take; // the head goes: the slice moves on
                piece.length -= take;
            } else if (off + take == piece.length) {
                piece.length -= take;
            } else {
                // The one case in this loop that may allocate. The removal then starts and ends
                // inside this piece, so it is the first and last one touched, and a failure leaves
                // the line's text as it was.
                piece.own().remove(off, take);
                piece.length -= take;
            }
            left -= take;
            ++k;
            off = 0;
        }
        // k is now one past the last piece touched, so the range takes in a neighbour on each
        // side.
        tidy(pieces, p.piece - 1, k);
    }
    b.setLength(f.index, len - count);
    m_units -= count;
    m_blocks->adjust(f.block, 0, -count);
}

// A line break moves lines between blocks and blocks between groups, in steps that each
// allocate: on a failure the lines go back to a copy taken before (a reference count; the
// list, group and block touched are copied once).
void TextLines::wrapLine(TextCursor at)
{
    const TextLines before = *this;
    try {
        wrapInPlace(at);
    } catch (...) {
        *this = before;
        throw;
    }
}

void TextLines::unwrapLine(qsizetype line)
{
    const TextLines before = *this;
    try {
        unwrapInPlace(line);
    } catch (...) {
        *this = before;
        throw;
    }
}

void TextLines::wrapInPlace(TextCursor at)
{
    const Found f = find(at.line);
    Block &b = editBlock(f.block);
    // A copy, since the insertion into b.lines further down may move the original.
    const LineRef r = b.lines[size_t(f.index)];
    const qsizetype len = r.length;
    Q_ASSERT(at.column >= 0 && at.column <= len);
    // Stays an empty slice when a long line is broken at its very end, so the new line needs no
    // entry in longs.
    LineRef rest{0, 0, false};
    if (!r.isLong) {
        // Both halves go on pointing into the store: offset 10, length 4, broken at column 1,
        // becomes {10, 1} and {11, 3}. No break lies between them there, which is how
        // unwrapInPlace recognises such neighbours.
        rest = LineRef{r.where + quint32(at.column), quint32(len - at.column), false};
    } else if (at.column < len) {
        Pieces &pieces = b.longs[r.where];
        const Place p = locate(pieces, at.column);
        Pieces tail;
        tail.reserve(pieces.size() - p.piece);
        const Piece &split = pieces[p.piece];
        // The split piece is described twice over the same string, its front in the old line and
        // its back in the new one. at.column is below len, so this back part has at least one
        // unit.
        tail.append(Piece{split.text, split.offset + p.offset, split.length - p.offset});
        for (qsizetype i = p.piece + 1; i < pieces.size(); ++i)
            tail.append(std::move(pieces[i]));
        pieces.resize(p.piece + 1);
        pieces[p.piece].length = p.offset;
        // Both lists are tidied before the push below, which may move b.longs and leave the
        // reference pieces dangling. Breaking at column 0 leaves the old line with an empty list,
        // as its length of 0 requires.
        tidy(pieces, p.piece - 1, p.piece);
        tidy(tail, 0, 0);
        b.longs.push_back(std::move(tail));
        rest = LineRef{quint32(b.longs.size() - 1), quint32(len - at.column), true};
    }
    b.lines[size_t(f.index)].length = quint32(at.column);
    b.lines.insert(b.lines.begin() + f.index + 1, rest);
    ++m_lineCount;
    // One line more and no units more, since breaks are not counted as units. The counts must be
    // right before balance, which may replace this block.
    m_blocks->adjust(f.block, 1, 0);
    balance(f.block);
}

void TextLines::unwrapInPlace(qsizetype line)
{
    Q_ASSERT(line >= 1 && line < m_lineCount);
    // The two lines are in one block, or in two adjacent ones when line is the first of its block;
    // the steps differ because units then move between blocks.
    const Found cur = find(line);
    const Found prev = find(line - 1);
    const qsizetype curLen = m_blocks->at(cur.block)->lines[size_t(cur.index)].length;
    const qsizetype prevLen = m_blocks->at(prev.block)->lines[size_t(prev.index)].length;
    Block &pb = editBlock(prev.block);
    if (cur.block == prev.block) {
        const LineRef pr = pb.lines[size_t(prev.index)];
        const LineRef cr = pb.lines[size_t(cur.index)];
        if (prevLen == 0) {
            // Joined to an empty line: the line just moves up, its pieces with it.
            pb.dropLong(prev.index);
            // Read after dropLong, which may have moved this line's pieces to another index and
            // corrected its where.
            pb.lines[size_t(prev.index)] = pb.lines[size_t(cur.index)];
        } else if (!pr.isLong && !cr.isLong && pr.where + pr.length == cr.where) {
            // Undoes a break made within the store: {10, 1} and {11, 3} become {10, 4} again, with
            // no pieces made.
            pb.lines[size_t(prev.index)].length = pr.length + cr.length; // neighbours in the store
        } else {
            if (curLen > 0) {
                // Taken by value first: pieces() below may grow longs, and a reference to the
                // other line's pieces would not survive that.
                Pieces moved = pb.copyPieces(cur.index);
                Pieces &pieces = pb.pieces(prev.index);
                const qsizetype joint = pieces.size() - 1;
                pieces.append(std::move(moved));
                tidy(pieces, joint, joint + 1);
                // Set directly and not through setLength: the units stay within this block, so its
                // total must not change.
                pb.lines[size_t(prev.index)].length = checkedLength(prevLen + curLen);
            }
            pb.dropLong(cur.index);
        }
        pb.lines.erase(pb.lines.begin() + cur.index);
        m_blocks->adjust(prev.block, -1, 0);
    } else {
        Block &cb = editBlock(cur.block);
        if (curLen > 0) {
            Pieces moved = cb.copyPieces(cur.index);
            Pieces &pieces = pb.pieces(prev.index);
            // The last piece before the seam, so tidy looks at the two pieces that now meet. It is
            // -1 when the line before is empty, and tidy clamps that to 0.
            const qsizetype joint = pieces.size() - 1;
            pieces.append(std::move(moved));
            tidy(pieces, joint, joint + 1);
            pb.setLength(prev.index, prevLen + curLen);
        }
        cb.dropLong(cur.index);
        // dropLong leaves units alone, so they are taken off here. pb gained the same number in
        // setLength, and the two adjust calls below repeat the move in the index.
        cb.units -= curLen;
        cb.lines.erase(cb.lines.begin() + cur.index);
        m_blocks->adjust(prev.block, 0, curLen);
        m_blocks->adjust(cur.block, -1, -curLen);
        // A block with no lines is not allowed. After the removal cur.block names the block that
        // came after it, if there is one.
        if (cb.lines.empty())
            m_blocks->removeAt(cur.block);
    }
    --m_lineCount;
    // The later block goes first: whatever it is joined with, prev.block still names the block
    // holding the joined line. The other order could shift cur.block.
    if (cur.block != prev.block && cur.block < m_blocks->size())
        balance(cur.block);
    balance(prev.block);
}

void TextLines::balance(qsizetype block)
{
    // Keeps blocks between a quarter of blockLines and twice blockLines where their neighbours
    // allow it. After a split or a join the block count and indexes have changed, so callers do
    // this last.
    const qsizetype size = qsizetype(m_blocks->at(block)->lines.size());
    if (size > 2 * blockLines) {
        const Block &whole = *m_blocks->at(block);
        auto *second = new Block;
        // With the same store, plain slices are carried over as LineRefs and long lines share
        // their pieces' strings; no units are copied.
        second->store = whole.store;
        for (qsizetype i = blockLines; i < size; ++i)
            second->appendLineOf(whole, i);
        auto *first = new Block;
        first->store = whole.store;
        for (qsizetype i = 0; i < blockLines; ++i)
            first->appendLineOf(whole, i);
        // Both halves are complete by now. whole refers to the block this call releases, so it
        // must not be read afterwards.
        m_blocks->set(block, first);
        m_blocks->insert(block + 1, second);
        return;
    }
    if (size >= blockLines / 4)
        return;
    // Tries the block after, then the one before. If neither fits, the small block stays: the
    // lower bound is a wish, while the upper one is kept.
    for (const qsizetype other : {block + 1, block - 1}) {
        if (other < 0 || other >= m_blocks->size())
            continue;
        const qsizetype a = std::min(block, other);
        // a is the earlier of the two, so the lines are joined in text order. The limit of
        // blockLines, half of what triggers a split, leaves the joined block room to grow.
        if (qsizetype(m_blocks->at(a)->lines.size()) + qsizetype(m_blocks->at(a + 1)->lines.size()) > blockLines)
            continue;
        const Block &x = *m_blocks->at(a);
        const Block &y = *m_blocks->at(a + 1);
        auto *joined = new Block;
        // Slices of x stay slices. Those of y do so if it has the same store and otherwise become
        // pieces.
        joined->store = x.store;
        for (qsizetype i = 0; i < qsizetype(x.lines.size()); ++i)
            joined->appendLineOf(x, i);
        for (qsizetype i = 0; i < qsizetype(y.lines.size()); ++i)
            joined->appendLineOf(y, i);
        m_blocks->set(a, joined);
        m_blocks->removeAt(a + 1);
        return;
    }
}

// Builds lines front to back: whole blocks of another TextLines shared as they are, single
// lines copied as references (no units copied), and made lines as pieces.
struct TextLines::Builder
{
    using BlockPtr = QSharedDataPointer<Block>;
    // The finished blocks in text order. cur is the one still being filled and joins them in
    // flush().
    Vec<BlockPtr> blocks;
    std::unique_ptr<Block> cur;
    qsizetype lineCount = 0;
    qsizetype units = 0;

    void flush()
    {
        if (cur)
            blocks.append(BlockPtr(cur.release()));
    }

    Block &open(const QString &store)
    {
        // A full block is closed before the next line goes in, so store is used just when a new
        // block starts; lines from other stores added later come in as pieces.
        if (cur && qsizetype(cur->lines.size()) >= blockLines)
            flush();
        if (!cur) {
            cur = std::make_unique<Block>();
            cur->store = store;
            cur->lines.reserve(size_t(blockLines));
        }
        return *cur;
    }

    void line(const Block &src, qsizetype i)
    {
        open(src.store).appendLineOf(src, i);
        ++lineCount;
        units += src.lines[size_t(i)].length;
    }

    void made(Pieces pieces)
    {
        // Drops empty pieces and merges short ones where parts from different sources meet, so
        // that the list has the shape check() asks for.
        tidy(pieces, 0, pieces.size() - 1);
        qsizetype length = 0;
        for (const Piece &p : pieces)
            length += p.length;
        Block &b = open(QString());
        if (length == 0) {
            // An empty line needs no entry in longs and is valid with any store, even an empty
            // one.
            b.lines.push_back(LineRef{0, 0, false});
        } else {
            b.longs.push_back(std::move(pieces));
            b.lines.push_back(LineRef{quint32(b.longs.size() - 1), checkedLength(length), true});
        }
        b.units += length;
        ++lineCount;
        units += length;
    }

    // Lines [first, end) of src. A block is shared unless the one being filled is too small
    // to close; its lines are copied then, which brings the next block's start into line.
    void range(const TextLines &src, qsizetype first, qsizetype end)
    {
        const BlockList &list = *src.m_blocks;
        qsizetype start = 0;
        for (qsizetype g = 0; g < list.groups.size() && start < end; ++g) {
            const BlockList::Group &group = *list.groups.at(g);
            // Groups that end before first are passed over by their totals, without a look at
            // their blocks.
            if (start + group.lineTotal <= first) {
                start += group.lineTotal;
                continue;
            }
            for (qsizetype k = 0; k < group.blocks.size() && start < end; ++k) {
                const qsizetype n = group.lines[size_t(k)];
                if (start + n > first) {
                    const Block &b = *group.blocks.at(k);
                    // Shared only when the block lies wholly in the range. If cur holds fewer than
                    // a quarter of blockLines, the block's lines are copied behind it, so an edit
                    // does not leave a tiny block at each seam. flush() comes first to keep the
                    // order.
                    if (start >= first && start + n <= end &&
                        (!cur || qsizetype(cur->lines.size()) >= blockLines / 4)) {
                        flush();
                        blocks.append(group.blocks.at(k));
                        lineCount += n;
                        units += b.units;
                    } else {
                        // start is the block's first line in src, so the bounds pick the part of
                        // the range inside this block and i - start is the index within it.
                        for (qsizetype i = std::max(first, start); i < std::min(end, start + n); ++i)
                            line(b, i - start);
                    }
                }
                start += n;
            }
        }
    }

    // Appends units [from, from + count) of src's line as pieces sharing src's strings.
    static void slice(Pieces &out, const TextLines &src, qsizetype line, qsizetype from, qsizetype count)
    {
        if (count <= 0)
            return;
        const Found f = src.find(line);
        // The line in piece form whichever way it is stored, so plain slices and long lines are
        // cut by the same loop.
        const Pieces all = src.m_blocks->at(f.block)->copyPieces(f.index);
        for (const Piece &p : all) {
            if (count == 0)
                break;
            if (from >= p.length) {
                from -= p.length;
                continue;
            }
            const qsizetype take = std::min(p.length - from, count);
            out.append(Piece{p.text, p.offset + from, take});
            count -= take;
            from = 0;
        }
    }

    TextLines finish()
    {
        // Closes the last block. At least one line must have been added, as a text without blocks
        // cannot be searched; replace and slice both add one through made().
        flush();
        TextLines t;
        BlockList &list = *t.m_blocks;
        list.clear();
        for (qsizetype i = 0; i < blocks.size(); i += BlockList::groupBlocks) {
            auto group = QSharedDataPointer<BlockList::Group>(new BlockList::Group);
            const qsizetype n = std::min(BlockList::groupBlocks, blocks.size() - i);
            group->blocks.reserve(n);
            for (qsizetype k = i; k < i + n; ++k) {
                group->blocks.append(blocks[k]);
                group->insertCounts(k - i, *blocks[k]);
            }
            list.groups.append(std::move(group));
        }
        list.count = blocks.size();
        // The groups were put in directly and not through insert(), so count, starts and sums are
        // set here. The sums come from the group totals, which insertCounts has filled in by now.
        list.restart(0);
        list.rebuild();
        t.m_lineCount = lineCount;
        t.m_units = units;
        return t;
    }
};

void TextLines::replace(TextCursor from, TextCursor to, const TextLines &with)
{
    Q_ASSERT(from <= to && to.line < m_lineCount);
    // Reads the old text throughout and assigns the result in the last line, so a failure on the
    // way leaves this text as it was, and with may share blocks with it.
    Builder b;
    b.range(*this, 0, from.line);
    const qsizetype last = with.lineCount() - 1;
    Pieces head;
    Builder::slice(head, *this, from.line, 0, from.column);
    Builder::slice(head, with, 0, 0, with.lineLength(0));
    Pieces tail;
    if (last > 0)
        Builder::slice(tail, with, last, 0, with.lineLength(last));
    // What follows to goes behind the last inserted line, which is the first one too when with has
    // a single line. Replacing columns 1 to 3 of "abcd" by the lines "X" and "Y" gives "aX" and
    // "Yd"; by "X" alone, "aXd".
    Pieces &end = last > 0 ? tail : head;
    Builder::slice(end, *this, to.line, to.column, lineLength(to.line) - to.column);
    b.made(std::move(head));
    if (last > 0) {
        b.range(with, 1, last);
        b.made(std::move(tail));
    }
    // to.line itself is used up in end, so copying resumes one line later.
    b.range(*this, to.line + 1, m_lineCount);
    *this = b.finish();
}

TextLines TextLines::slice(TextCursor from, TextCursor to) const
{
    Q_ASSERT(from <= to && to.line < m_lineCount);
    Builder b;
    Pieces head;
    // Within one line the count is to.column - from.column. Over several lines the head runs to
    // the end of its line, whole lines follow, and the tail stops at to.column, which may be 0 and
    // then gives an empty last line.
    Builder::slice(head, *this, from.line, from.column,
                   (from.line == to.line ? to.column : lineLength(from.line)) - from.column);
    b.made(std::move(head));
    if (from.line < to.line) {
        b.range(*this, from.line + 1, to.line);
        Pieces tail;
        Builder::slice(tail, *this, to.line, 0, to.column);
        b.made(std::move(tail));
    }
    return b.finish();
}

QString TextLines::check() const
{
    // Walks the whole structure, recounts it from the lines up and returns the first rule found
    // broken, or an empty string when they all hold. It changes nothing, but its cost grows with
    // the size of the text.
    const BlockList &list = *m_blocks;
    const auto fail = [](const char *what, qsizetype where) {
        return QStringLiteral("%1 (at %2)").arg(QLatin1String(what)).arg(where);
    };
    if (list.count < 1 || list.groups.isEmpty())
        return fail("no blocks", 0);
    if (qsizetype(list.starts.size()) != list.groups.size())
        return fail("group starts not one per group", list.groups.size());
    if (qsizetype(list.sumLines.size()) != list.groups.size() + 1 || list.sumUnits.size() != list.sumLines.size())
        return fail("index sums not one per group", list.groups.size());
    qsizetype block = 0;
    qsizetype lines = 0;
    qsizetype units = 0;
    for (qsizetype g = 0; g < list.groups.size(); ++g) {
        const BlockList::Group &group = *list.groups.at(g);
        if (list.starts[size_t(g)] != block)
            return fail("group start", g);
        if (group.blocks.isEmpty() || group.blocks.size() > 2 * BlockList::groupBlocks)
            return fail("group size", g);
        if (qsizetype(group.lines.size()) != group.blocks.size() || group.units.size() != group.lines.size())
            return fail("group counts not one per block", g);
        const auto [linesBefore, unitsBefore] = list.before(g);
        if (linesBefore != lines || unitsBefore != units)
            return fail("index sums before group", g);
        qsizetype groupLines = 0;
        qsizetype groupUnits = 0;
        for (qsizetype k = 0; k < group.blocks.size(); ++k, ++block) {
            const Block &b = *group.blocks.at(k);
            const qsizetype n = qsizetype(b.lines.size());
            if (n < 1 || n > 2 * blockLines)
                return fail("block size", block);
            if (group.lines[size_t(k)] != n)
                return fail("group's line count of a block", block);
            // Counts how often each entry of longs is used. Exactly once is right: a second user
            // would be edited along with the first, and an entry with no user would keep its
            // strings alive for nothing.
            std::vector<int> used(b.longs.size(), 0);
            qsizetype blockUnits = 0;
            for (qsizetype i = 0; i < n; ++i) {
                const LineRef &r = b.lines[size_t(i)];
                blockUnits += r.length;
                if (!r.isLong) {
                    if (qsizetype(r.where) + qsizetype(r.length) > b.store.size())
                        return fail("line outside its block's text", lines + i);
                    continue;
                }
                if (r.where >= b.longs.size() || used[r.where]++ > 0)
                    return fail("line's pieces missing or shared", lines + i);
                qsizetype sum = 0;
                for (const Piece &p : b.longs[r.where]) {
                    // An empty piece is wrong even where the sum still fits, because tidy should
                    // have dropped it.
                    if (p.length < 1 || p.length > pieceSize || p.offset < 0 || p.offset + p.length > p.text.size())
                        return fail("piece out of shape", lines + i);
                    sum += p.length;
                }
                if (sum != r.length)
                    return fail("pieces' length is not the line's", lines + i);
            }
            if (std::find(used.begin(), used.end(), 0) != used.end())
                return fail("pieces no line holds", block);
            if (blockUnits != b.units || group.units[size_t(k)] != b.units)
                return fail("block's units", block);
            groupLines += n;
            groupUnits += b.units;
        }
        if (groupLines != group.lineTotal || groupUnits != group.unitTotal)
            return fail("group totals", g);
        lines += groupLines;
        units += groupUnits;
    }
    if (block != list.count)
        return fail("block count", block);
    if (lines != m_lineCount || units != m_units)
        return fail("line or unit count", lines);
    // The sums are those a rebuild makes.
    BlockList rebuilt;
    // The prefix checks above do not read every slot: with 4 groups, slot 4 is used by blockAt but
    // not by before(0) to before(3). Comparing with a fresh build covers those as well.
    rebuilt.groups = list.groups;
    rebuilt.rebuild();
    if (rebuilt.sumLines != list.sumLines || rebuilt.sumUnits != list.sumUnits)
        return fail("index sums", 0);
    return {};
}

QStringList paneLines(const TextLines &lines)
{
    qsizetype n = lines.lineCount();
    // An empty last line means that the text ends in a break, and is left out: "a\r\n" gives the
    // one entry "a". An empty text gives an empty list.
    if (lines.lineLength(n - 1) == 0)
        --n;
    QStringList out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(lines.line(i));
    return out;
}

} // namespace tess
