#pragma once
// Rows per line with word wrap, and the sums the view asks of them: the rows before a line
// and the line that holds a row. Counts are kept in chunks of at most 2 * chunkLines lines
// with Fenwick sums over the chunks, so an edit of any number of lines, a line laid out
// again and each query cost O(log n) plus a scan of one chunk; only a chunk split or merge
// rebuilds the sums (O(chunks)).

#include <QtGlobal>

#include <vector>

namespace tess::editor {

class RowIndex
{
public:
    static constexpr qsizetype chunkLines = 256;

    RowIndex() { assign(1); }
    // lines lines of one row each.
    void assign(qsizetype lines);
    qsizetype lineCount() const { return m_lines; }
    qsizetype rowCount() const { return m_rows; }
    int rows(qsizetype line) const;
    void setRows(qsizetype line, int rows);
    // Lines [line, line + count) go, or count lines of one row each come in before line.
    void remove(qsizetype line, qsizetype count);
    void insert(qsizetype line, qsizetype count);
    qsizetype rowsBefore(qsizetype line) const;
    // The line that holds row; the last line for a row past the end.
    qsizetype lineAtRow(qsizetype row) const;

private:
    struct Chunk
    {
        std::vector<int> rows;
        qsizetype sum = 0;
    };
    struct Place
    {
        size_t chunk;
        qsizetype index;
    };
    Place locate(qsizetype line) const;
    void add(size_t chunk, qsizetype lines, qsizetype rows);
    void rebuild();

    std::vector<Chunk> m_chunks;
    std::vector<qsizetype> m_sumLines; // one-based Fenwick sums of the chunks' lines
    std::vector<qsizetype> m_sumRows; // and rows
    qsizetype m_lines = 0;
    qsizetype m_rows = 0;
};

} // namespace tess::editor
