/*
 * Splits the lines' row counts into chunks and finds a chunk by stepping down one of two parallel
 * sums, by lines in locate() and by rows in lineAtRow(), before scanning inside it. Edits that
 * leave the list of chunks as it is correct the sums through add(); those that add or drop chunks
 * call rebuild(), which leaves the totals alone, so they adjust m_lines and m_rows themselves. The
 * list holds at least one chunk at all times, which lets locate() return a valid place even with
 * no lines.
 */
#include "rowindex.h"

#include <algorithm>

namespace tess::editor {

namespace {
// The lowest set bit of x: low(12) is 4. Node x of a sum covers the low(x) chunks that end with
// chunk x - 1.
size_t low(size_t x)
{
    return x & (~x + 1);
}
} // namespace

void RowIndex::assign(qsizetype lines)
{
    m_chunks.clear();
    // 600 lines make chunks of 256, 256 and 88.
    for (qsizetype at = 0; at < lines; at += chunkLines) {
        Chunk c;
        c.rows.assign(size_t(std::min(chunkLines, lines - at)), 1);
        c.sum = qsizetype(c.rows.size());
        m_chunks.push_back(std::move(c));
    }
    if (m_chunks.empty())
        m_chunks.emplace_back();
    m_lines = lines;
    m_rows = lines;
    rebuild();
}

void RowIndex::rebuild()
{
    const size_t n = m_chunks.size();
    m_sumLines.assign(n + 1, 0);
    m_sumRows.assign(n + 1, 0);
    // Each node hands its finished sum to the next node that covers it, so the nodes must be
    // visited in ascending order.
    for (size_t x = 1; x <= n; ++x) {
        m_sumLines[x] += qsizetype(m_chunks[x - 1].rows.size());
        m_sumRows[x] += m_chunks[x - 1].sum;
        if (x + low(x) <= n) {
            m_sumLines[x + low(x)] += m_sumLines[x];
            m_sumRows[x + low(x)] += m_sumRows[x];
        }
    }
}

void RowIndex::add(size_t chunk, qsizetype lines, qsizetype rows)
{
    // chunk counts from zero and the nodes from one: a change in chunk 4 of eight goes to nodes 5,
    // 6 and 8.
    for (size_t x = chunk + 1; x < m_sumLines.size(); x += low(x)) {
        m_sumLines[x] += lines;
        m_sumRows[x] += rows;
    }
    m_lines += lines;
    m_rows += rows;
}

RowIndex::Place RowIndex::locate(qsizetype line) const
{
    // The last chunk that starts at or before line.
    const size_t n = m_chunks.size();
    size_t c = 0;
    qsizetype before = 0;
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    for (; step > 0; step /= 2) {
        if (c + step <= n && before + m_sumLines[c + step] <= line) {
            c += step;
            before += m_sumLines[c];
        }
    }
    // Only line == m_lines gets here. The index is then one past the chunk's last line, where
    // insert() appends.
    if (c == n) { // the end of the last chunk
        --c;
        before -= qsizetype(m_chunks[c].rows.size());
    }
    return {c, line - before};
}

int RowIndex::rows(qsizetype line) const
{
    if (line < 0 || line >= m_lines)
        return 0;
    const Place p = locate(line);
    return m_chunks[p.chunk].rows[size_t(p.index)];
}

void RowIndex::setRows(qsizetype line, int rows)
{
    if (line < 0 || line >= m_lines)
        return;
    const Place p = locate(line);
    int &r = m_chunks[p.chunk].rows[size_t(p.index)];
    const qsizetype delta = rows - r;
    r = rows;
    m_chunks[p.chunk].sum += delta;
    add(p.chunk, 0, delta);
}

void RowIndex::remove(qsizetype line, qsizetype count)
{
    count = std::min(count, m_lines - line);
    bool reshaped = false;
    while (count > 0) {
        const Place p = locate(line);
        Chunk &c = m_chunks[p.chunk];
        const qsizetype take = std::min(count, qsizetype(c.rows.size()) - p.index);
        const auto first = c.rows.begin() + p.index;
        qsizetype rows = 0;
        for (auto it = first; it != first + take; ++it)
            rows += *it;
        c.rows.erase(first, first + take);
        c.sum -= rows;
        count -= take;
        // The sums are rebuilt at once, because the next pass finds its chunk through them. The
        // last remaining chunk stays even when empty.
        if (c.rows.empty() && m_chunks.size() > 1) {
            m_lines -= take;
            m_rows -= rows;
            m_chunks.erase(m_chunks.begin() + qsizetype(p.chunk));
            rebuild();
            reshaped = true;
        } else {
            add(p.chunk, -take, -rows);
        }
    }
    // A chunk left small joins its neighbour when both fit one.
    if (line < m_lines) {
        const Place p = locate(line);
        // Tries the chunk at line with the one after it, then with the one before. A joined chunk
        // has at most chunkLines lines, half of what insert() allows, so a small insert does not
        // split it again.
        for (const size_t a : {p.chunk, p.chunk > 0 ? p.chunk - 1 : p.chunk}) {
            if (a + 1 < m_chunks.size() &&
                m_chunks[a].rows.size() + m_chunks[a + 1].rows.size() <= size_t(chunkLines)) {
                Chunk &x = m_chunks[a];
                Chunk &y = m_chunks[a + 1];
                x.rows.insert(x.rows.end(), y.rows.begin(), y.rows.end());
                x.sum += y.sum;
                m_chunks.erase(m_chunks.begin() + qsizetype(a) + 1);
                reshaped = true;
                break;
            }
        }
    }
    if (reshaped)
        rebuild();
}

void RowIndex::insert(qsizetype line, qsizetype count)
{
    if (count <= 0)
        return;
    // line == m_lines appends.
    line = std::clamp<qsizetype>(line, 0, m_lines);
    const Place p = locate(line);
    Chunk &c = m_chunks[p.chunk];
    c.rows.insert(c.rows.begin() + p.index, size_t(count), 1);
    c.sum += count;
    // A chunk may grow to 512 lines before it is cut, which spares most inserts a rebuild. 300
    // lines put into a chunk of 256 make 556, cut into 256, 256 and 44.
    if (qsizetype(c.rows.size()) <= 2 * chunkLines) {
        add(p.chunk, count, count);
        return;
    }
    // Too long: cut into chunks of chunkLines.
    std::vector<Chunk> made;
    for (size_t at = 0; at < c.rows.size(); at += size_t(chunkLines)) {
        Chunk part;
        part.rows.assign(c.rows.begin() + qsizetype(at),
                         c.rows.begin() + qsizetype(std::min(at + size_t(chunkLines), c.rows.size())));
        for (const int r : part.rows)
            part.sum += r;
        made.push_back(std::move(part));
    }
    m_chunks.erase(m_chunks.begin() + qsizetype(p.chunk));
    m_chunks.insert(m_chunks.begin() + qsizetype(p.chunk), std::make_move_iterator(made.begin()),
                    std::make_move_iterator(made.end()));
    m_lines += count;
    m_rows += count;
    rebuild();
}

qsizetype RowIndex::rowsBefore(qsizetype line) const
{
    line = std::clamp<qsizetype>(line, 0, m_lines);
    if (line == m_lines)
        return m_rows;
    const Place p = locate(line);
    qsizetype rows = 0;
    // Whole chunks come from the sums: for chunk 6, node 6 covers chunks 4 and 5, and node 4
    // covers chunks 0 to 3.
    for (size_t x = p.chunk; x > 0; x -= low(x))
        rows += m_sumRows[x];
    const Chunk &c = m_chunks[p.chunk];
    for (qsizetype i = 0; i < p.index; ++i)
        rows += c.rows[size_t(i)];
    return rows;
}

qsizetype RowIndex::lineAtRow(qsizetype row) const
{
    if (row >= m_rows)
        return m_lines - 1;
    row = std::max<qsizetype>(row, 0);
    const size_t n = m_chunks.size();
    size_t c = 0;
    qsizetype lines = 0;
    qsizetype rows = 0;
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    for (; step > 0; step /= 2) {
        // The search goes by rows, and lines gathers how many lines the skipped chunks hold.
        if (c + step <= n && rows + m_sumRows[c + step] <= row) {
            c += step;
            rows += m_sumRows[c];
            lines += m_sumLines[c];
        }
    }
    const Chunk &chunk = m_chunks[std::min(c, n - 1)];
    qsizetype i = 0;
    // For lines of 1, 3 and 1 rows, row 3 passes the first line and stops at the second, which
    // holds rows 1 to 3.
    while (i + 1 < qsizetype(chunk.rows.size()) && rows + chunk.rows[size_t(i)] <= row)
        rows += chunk.rows[size_t(i++)];
    return lines + i;
}

} // namespace tess::editor
