#include "textlines.h"

#include "codepage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>

namespace tess {

namespace {

// Copies count units from skip on of a line held in parts to o; returns the end of the copy.
char16_t *copySlice(const std::vector<QStringView> &parts, qsizetype skip, qsizetype count, char16_t *o)
{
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
    QString text;
    qsizetype offset = 0;
    qsizetype length = 0;

    QStringView view() const { return QStringView(text).sliced(offset, length); }
    // Makes the piece the sole owner of exactly its units, so that it can be edited in place.
    QString &own()
    {
        if (offset != 0 || length != text.size()) {
            text = view().toString();
            offset = 0;
        }
        return text;
    }
};
using Pieces = QList<Piece>;

// Appends text as pieces of at most pieceSize units, evenly sized, sharing store.
void appendSlices(Pieces &out, const QString &store, qsizetype from, qsizetype length)
{
    if (length <= 0)
        return;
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
        QString own = text.sliced(from, n).toString();
        out.append(Piece{own, 0, n});
        from += n;
    }
}

struct Place
{
    qsizetype piece;
    qsizetype offset;
};

// The piece holding column (the last piece for the line's end); an empty line has none.
Place locate(const Pieces &pieces, qsizetype column)
{
    const qsizetype n = pieces.size();
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype len = pieces[i].length;
        if (column < len || i == n - 1)
            return {i, column};
        column -= len;
    }
    return {0, 0};
}

// Drops empty pieces and merges neighbours that fit one piece, in [from, to].
void tidy(Pieces &pieces, qsizetype from, qsizetype to)
{
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, pieces.size() - 1);
    for (qsizetype i = to; i >= from; --i) {
        if (pieces[i].length == 0)
            pieces.removeAt(i);
    }
    to = std::min(to, pieces.size() - 1);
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
}

struct LineRef
{
    // Offset into the block's store, or the index in its long lines.
    quint32 where;
    quint32 length;
    bool isLong;
};

constexpr char16_t crlf[] = {u'\r', u'\n'};

quint32 checkedLength(qsizetype n)
{
    Q_ASSERT(n >= 0 && n <= qsizetype(std::numeric_limits<quint32>::max()));
    return quint32(n);
}

} // namespace

struct TextLines::Block : QSharedData
{
    QString store;
    std::vector<LineRef> lines;
    std::vector<Pieces> longs;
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
        if (k != last) {
            longs[k] = std::move(longs[last]);
            for (LineRef &o : lines) {
                if (o.isLong && o.where == last) {
                    o.where = k;
                    break;
                }
            }
        }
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
        units += length - qsizetype(r.length);
        r.length = checkedLength(length);
    }

    // Appends line i of other (moving its pieces when other is this block's copy about to drop it).
    void appendLineOf(const Block &other, qsizetype i)
    {
        const LineRef &r = other.lines[size_t(i)];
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
struct TextLines::BlockList : QSharedData
{
    using BlockPtr = QSharedDataPointer<Block>;
    struct Group : QSharedData
    {
        QList<BlockPtr> blocks;
    };
    static constexpr qsizetype groupBlocks = 128;

    QList<QSharedDataPointer<Group>> groups;
    std::vector<qsizetype> starts; // each group's first block
    qsizetype count = 0;

    qsizetype size() const { return count; }

    std::pair<qsizetype, qsizetype> locate(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < count);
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
        return *groups[g]->blocks[k].data();
    }

    void set(qsizetype i, Block *b)
    {
        const auto [g, k] = locate(i);
        groups[g]->blocks[k] = BlockPtr(b);
    }

    void restart(qsizetype fromGroup)
    {
        starts.resize(size_t(groups.size()));
        for (qsizetype g = std::max<qsizetype>(fromGroup, 0); g < groups.size(); ++g)
            starts[size_t(g)] = g == 0 ? 0 : starts[size_t(g - 1)] + groups.at(g - 1)->blocks.size();
    }

    void insert(qsizetype i, Block *b)
    {
        qsizetype g;
        qsizetype k;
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
        ++count;
        if (group.blocks.size() > 2 * groupBlocks) {
            auto *second = new Group;
            second->blocks = group.blocks.sliced(groupBlocks);
            group.blocks.resize(groupBlocks);
            groups.insert(g + 1, QSharedDataPointer<Group>(second));
        }
        restart(g);
    }

    void removeAt(qsizetype i)
    {
        const auto [g, k] = locate(i);
        Group &group = *groups[g].data();
        group.blocks.removeAt(k);
        --count;
        if (group.blocks.isEmpty()) {
            groups.removeAt(g);
        } else if (g + 1 < groups.size() && group.blocks.size() + groups.at(g + 1)->blocks.size() <= groupBlocks) {
            group.blocks.append(groups.at(g + 1)->blocks);
            groups.removeAt(g + 1);
        }
        restart(g);
    }

    void clear()
    {
        groups.clear();
        starts.clear();
        count = 0;
    }
};

TextLines::TextLines()
{
    auto *b = new Block;
    b->lines.push_back(LineRef{0, 0, false});
    m_blocks = QSharedDataPointer<BlockList>(new BlockList);
    m_blocks->insert(0, b);
}

TextLines::TextLines(const TextLines &other)
    : m_blocks(other.m_blocks)
    , m_lineCount(other.m_lineCount)
    , m_units(other.m_units)
{
}

TextLines &TextLines::operator=(const TextLines &other)
{
    if (this != &other) {
        m_blocks = other.m_blocks;
        m_lineCount = other.m_lineCount;
        m_units = other.m_units;
        m_validLines = 0;
        m_validUnits = 0;
    }
    return *this;
}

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
        if (text.isDetached())
            text.squeeze();
        else
            text = QString(text.constData(), text.size());
    }
    if (text.size() > qsizetype(0xFFFFFFFFu))
        text.truncate(qsizetype(0xFFFFFFFFu)); // beyond any pane's capacity
    TextLines t;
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
            qsizetype e = at;
            while (e < n && (u[e] > u'\r' || (u[e] != u'\r' && u[e] != u'\n' && u[e] != 0)))
                ++e;
            const qsizetype len = e - at;
            if (len <= pieceSize) {
                b->lines.push_back(LineRef{quint32(at), quint32(len), false});
            } else {
                Pieces p;
                appendSlices(p, text, at, len);
                b->longs.push_back(std::move(p));
                b->lines.push_back(LineRef{quint32(b->longs.size() - 1), checkedLength(len), true});
            }
            b->units += len;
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

void TextLines::invalidateFrom(qsizetype block, bool linesMoved) const
{
    if (linesMoved)
        m_validLines = std::min(m_validLines, block);
    m_validUnits = std::min(m_validUnits, block);
}

// The block indexes are filled lazily and only as far as a query needs, so that a run of edits
// near the start of a long text (a paste of many lines) does not walk every block each time.
void TextLines::validateUpTo(qsizetype block, qsizetype line) const
{
    const qsizetype n = m_blocks->size();
    m_blockLine.resize(size_t(n));
    m_blockUnit.resize(size_t(n));
    m_validUnits = std::min(m_validUnits, m_validLines);
    while (m_validLines < n) {
        const qsizetype i = m_validLines;
        const qsizetype start = i == 0 ? 0 : m_blockLine[size_t(i - 1)] + qsizetype(m_blocks->at(i - 1)->lines.size());
        if (i > block && start > line)
            break;
        m_blockLine[size_t(i)] = start;
        ++m_validLines;
    }
}

void TextLines::validateUnitsUpTo(qsizetype block) const
{
    validateUpTo(block, -1);
    while (m_validUnits <= block && m_validUnits < m_validLines) {
        const qsizetype i = m_validUnits;
        m_blockUnit[size_t(i)] = i == 0 ? 0 : m_blockUnit[size_t(i - 1)] + m_blocks->at(i - 1)->units;
        ++m_validUnits;
    }
}

TextLines::Found TextLines::find(qsizetype line) const
{
    Q_ASSERT(line >= 0 && line < m_lineCount);
    validateUpTo(-1, line);
    const auto end = m_blockLine.begin() + m_validLines;
    const auto it = std::upper_bound(m_blockLine.begin(), end, line);
    const qsizetype b = qsizetype(it - m_blockLine.begin()) - 1;
    return {b, line - m_blockLine[size_t(b)]};
}

qsizetype TextLines::blockStart(qsizetype block, int breakLength) const
{
    validateUnitsUpTo(block);
    return m_blockUnit[size_t(block)] + breakLength * m_blockLine[size_t(block)];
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
    for (qsizetype line = first; line >= 0 && line < m_lineCount; line += backward ? -1 : 1) {
        const Block &block = *m_blocks->at(b);
        parts.clear();
        block.appendViews(i, parts);
        if (!visit(line, parts))
            return;
        if (backward) {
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
                    const qsizetype gap = q.isLong ? 0 : qsizetype(q.where) - end;
                    const bool oneBreak = gap == 1 ? store[end] == u'\r' || store[end] == u'\n'
                                                   : gap == 2 && store[end] == u'\r' && store[end + 1] == u'\n';
                    if (!oneBreak)
                        break;
                    end = qsizetype(q.where) + q.length;
                }
                parts.push_back(QStringView(store + r.where, end - qsizetype(r.where)));
            }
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
    const qsizetype len = lineLength(line);
    from = std::clamp<qsizetype>(from, 0, len);
    count = std::clamp<qsizetype>(count, 0, len - from);
    QString out(count, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    std::vector<QStringView> parts;
    views(line, parts);
    copySlice(parts, from, count, o);
    return out;
}

char16_t TextLines::at(TextCursor c) const
{
    if (c.line < 0 || c.line >= m_lineCount || c.column < 0)
        return 0;
    std::vector<QStringView> parts;
    views(c.line, parts);
    qsizetype col = c.column;
    for (QStringView v : parts) {
        if (col < v.size())
            return v[col].unicode();
        col -= v.size();
    }
    return 0;
}

QString TextLines::text() const
{
    return text({0, 0}, {m_lineCount - 1, lineLength(m_lineCount - 1)});
}

QString TextLines::text(TextCursor from, TextCursor to) const
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    const qsizetype start = position(from);
    const qsizetype end = position(to);
    QString out(end - start, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    if (from.line == to.line) {
        const QString s = lineSlice(from.line, from.column, to.column - from.column);
        std::memcpy(o, s.utf16(), size_t(s.size()) * sizeof(char16_t));
        return out;
    }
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
        o = copySlice(parts, skip, line == to.line ? to.column - skip : std::numeric_limits<qsizetype>::max(), o);
        if (line != to.line) {
            std::memcpy(o, crlf, sizeof crlf);
            o += 2;
        }
    }
    Q_ASSERT(o == reinterpret_cast<char16_t *>(out.data()) + out.size());
    return out;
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
    const Found f = find(c.line);
    const Block &b = *m_blocks->at(f.block);
    qsizetype pos = blockStart(f.block, breakLength);
    for (qsizetype i = 0; i < f.index; ++i)
        pos += qsizetype(b.lines[size_t(i)].length) + breakLength;
    return pos + std::clamp<qsizetype>(c.column, 0, b.lines[size_t(f.index)].length);
}

TextCursor TextLines::clamp(TextCursor c) const
{
    c.line = std::clamp<qsizetype>(c.line, 0, m_lineCount - 1);
    c.column = std::clamp<qsizetype>(c.column, 0, lineLength(c.line));
    return c;
}

TextCursor TextLines::cursor(qsizetype position, int breakLength) const
{
    position = std::clamp<qsizetype>(position, 0, m_units + breakLength * (m_lineCount - 1));
    // Blocks whose starts are known are searched; beyond them the starts are filled in turn.
    qsizetype lo = 0;
    const qsizetype n = m_blocks->size();
    const qsizetype known = std::min(m_validLines, m_validUnits);
    if (known > 0) {
        qsizetype hi = known - 1;
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (blockStart(mid, breakLength) <= position)
                lo = mid;
            else
                hi = mid - 1;
        }
    }
    while (lo + 1 < n && blockStart(lo + 1, breakLength) <= position)
        ++lo;
    const Block &b = *m_blocks->at(lo);
    qsizetype pos = blockStart(lo, breakLength);
    const qsizetype last = qsizetype(b.lines.size()) - 1;
    for (qsizetype i = 0;; ++i) {
        const qsizetype len = b.lines[size_t(i)].length;
        if (position < pos + len + breakLength || i == last)
            return {m_blockLine[size_t(lo)] + i, std::min(position - pos, len)};
        pos += len + breakLength;
    }
}

TextLines::Block &TextLines::editBlock(qsizetype block)
{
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
    Pieces &pieces = b.pieces(f.index);
    if (pieces.isEmpty()) {
        appendCopies(pieces, text);
    } else {
        const Place p = locate(pieces, at.column);
        Piece &piece = pieces[p.piece];
        if (piece.length + text.size() <= pieceSize) {
            piece.own().insert(p.offset, text);
            piece.length += text.size();
        } else {
            QString joined;
            joined.reserve(piece.length + text.size());
            joined.append(piece.view().first(p.offset));
            joined.append(text);
            joined.append(piece.view().sliced(p.offset));
            Pieces made;
            appendCopies(made, joined);
            if (made.size() <= 4) {
                pieces[p.piece] = std::move(made[0]);
                for (qsizetype i = 1; i < made.size(); ++i)
                    pieces.insert(p.piece + i, std::move(made[i]));
            } else {
                Pieces all;
                all.reserve(pieces.size() + made.size() - 1);
                all.append(pieces.first(p.piece));
                all.append(std::move(made));
                all.append(pieces.sliced(p.piece + 1));
                pieces = std::move(all);
            }
        }
        tidy(pieces, p.piece - 1, p.piece + 1);
    }
    b.setLength(f.index, len + text.size());
    m_units += text.size();
    invalidateFrom(f.block + 1, false);
}

void TextLines::removeText(TextCursor at, qsizetype count)
{
    const Found f = find(at.line);
    const qsizetype len = m_blocks->at(f.block)->lines[size_t(f.index)].length;
    Q_ASSERT(at.column >= 0 && at.column <= len);
    count = std::min(count, len - at.column);
    if (count <= 0)
        return;
    Block &b = editBlock(f.block);
    LineRef &r = b.lines[size_t(f.index)];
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
        while (left > 0) {
            Piece &piece = pieces[k];
            const qsizetype take = std::min(piece.length - off, left);
            if (off == 0) {
                piece.offset += take; // the head goes: the slice moves on
                piece.length -= take;
            } else if (off + take == piece.length) {
                piece.length -= take;
            } else {
                piece.own().remove(off, take);
                piece.length -= take;
            }
            left -= take;
            ++k;
            off = 0;
        }
        tidy(pieces, p.piece - 1, k);
    }
    b.setLength(f.index, len - count);
    m_units -= count;
    invalidateFrom(f.block + 1, false);
}

void TextLines::wrapLine(TextCursor at)
{
    const Found f = find(at.line);
    Block &b = editBlock(f.block);
    const LineRef r = b.lines[size_t(f.index)];
    const qsizetype len = r.length;
    Q_ASSERT(at.column >= 0 && at.column <= len);
    LineRef rest{0, 0, false};
    if (!r.isLong) {
        rest = LineRef{r.where + quint32(at.column), quint32(len - at.column), false};
    } else if (at.column < len) {
        Pieces &pieces = b.longs[r.where];
        const Place p = locate(pieces, at.column);
        Pieces tail;
        tail.reserve(pieces.size() - p.piece);
        const Piece &split = pieces[p.piece];
        tail.append(Piece{split.text, split.offset + p.offset, split.length - p.offset});
        for (qsizetype i = p.piece + 1; i < pieces.size(); ++i)
            tail.append(std::move(pieces[i]));
        pieces.resize(p.piece + 1);
        pieces[p.piece].length = p.offset;
        tidy(pieces, p.piece - 1, p.piece);
        tidy(tail, 0, 0);
        b.longs.push_back(std::move(tail));
        rest = LineRef{quint32(b.longs.size() - 1), quint32(len - at.column), true};
    }
    b.lines[size_t(f.index)].length = quint32(at.column);
    b.lines.insert(b.lines.begin() + f.index + 1, rest);
    ++m_lineCount;
    invalidateFrom(f.block + 1, true);
    balance(f.block);
}

void TextLines::unwrapLine(qsizetype line)
{
    Q_ASSERT(line >= 1 && line < m_lineCount);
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
            pb.lines[size_t(prev.index)] = pb.lines[size_t(cur.index)];
        } else if (!pr.isLong && !cr.isLong && pr.where + pr.length == cr.where) {
            pb.lines[size_t(prev.index)].length = pr.length + cr.length; // neighbours in the store
        } else {
            if (curLen > 0) {
                Pieces moved = pb.copyPieces(cur.index);
                Pieces &pieces = pb.pieces(prev.index);
                const qsizetype joint = pieces.size() - 1;
                pieces.append(std::move(moved));
                tidy(pieces, joint, joint + 1);
                pb.lines[size_t(prev.index)].length = checkedLength(prevLen + curLen);
            }
            pb.dropLong(cur.index);
        }
        pb.lines.erase(pb.lines.begin() + cur.index);
    } else {
        Block &cb = editBlock(cur.block);
        if (curLen > 0) {
            Pieces moved = cb.copyPieces(cur.index);
            Pieces &pieces = pb.pieces(prev.index);
            const qsizetype joint = pieces.size() - 1;
            pieces.append(std::move(moved));
            tidy(pieces, joint, joint + 1);
            pb.setLength(prev.index, prevLen + curLen);
        }
        cb.dropLong(cur.index);
        cb.units -= curLen;
        cb.lines.erase(cb.lines.begin() + cur.index);
        if (cb.lines.empty())
            m_blocks->removeAt(cur.block);
    }
    --m_lineCount;
    invalidateFrom(prev.block, true);
    if (cur.block != prev.block && cur.block < m_blocks->size())
        balance(cur.block);
    balance(prev.block);
}

void TextLines::balance(qsizetype block)
{
    const qsizetype size = qsizetype(m_blocks->at(block)->lines.size());
    if (size > 2 * blockLines) {
        const Block &whole = *m_blocks->at(block);
        auto *second = new Block;
        second->store = whole.store;
        for (qsizetype i = blockLines; i < size; ++i)
            second->appendLineOf(whole, i);
        auto *first = new Block;
        first->store = whole.store;
        for (qsizetype i = 0; i < blockLines; ++i)
            first->appendLineOf(whole, i);
        m_blocks->set(block, first);
        m_blocks->insert(block + 1, second);
        invalidateFrom(block, true);
        return;
    }
    if (size >= blockLines / 4)
        return;
    for (const qsizetype other : {block + 1, block - 1}) {
        if (other < 0 || other >= m_blocks->size())
            continue;
        const qsizetype a = std::min(block, other);
        if (qsizetype(m_blocks->at(a)->lines.size() + m_blocks->at(a + 1)->lines.size()) > blockLines)
            continue;
        const Block &x = *m_blocks->at(a);
        const Block &y = *m_blocks->at(a + 1);
        auto *joined = new Block;
        joined->store = x.store;
        for (qsizetype i = 0; i < qsizetype(x.lines.size()); ++i)
            joined->appendLineOf(x, i);
        for (qsizetype i = 0; i < qsizetype(y.lines.size()); ++i)
            joined->appendLineOf(y, i);
        m_blocks->set(a, joined);
        m_blocks->removeAt(a + 1);
        invalidateFrom(a, true);
        return;
    }
}

QStringList paneLines(const TextLines &lines)
{
    qsizetype n = lines.lineCount();
    if (lines.lineLength(n - 1) == 0)
        --n;
    QStringList out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(lines.line(i));
    return out;
}

} // namespace tess
