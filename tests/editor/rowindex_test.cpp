// Rows per line against a plain vector driven by the same edits, with runs of lines around the
// chunk size so that chunks split, empty and join.

#include "rowindex.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tess::editor {
namespace {

// Each step makes the same edit to the index and to the vector, then compares them; the vector's
// sums are added up afresh, so they share no logic with the index.
TEST(RowIndex, MatchesAPlainVectorThroughRandomEdits)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        RowIndex index;
        // One line of one row, which is what a newly made index is expected to hold.
        std::vector<int> ref(1, 1);
        const auto pick = [&](qsizetype lo, qsizetype hi) {
            return std::uniform_int_distribution<qsizetype>(lo, hi)(rng);
        };
        const auto count = [&] {
            const qsizetype k = RowIndex::chunkLines;
            const qsizetype sizes[] = {1, 2, 3, k - 1, k, k + 1, 2 * k, 2 * k + 1, 5 * k + 3};
            // The upper bound 8 is the last place in sizes, so it must change with that list.
            return sizes[size_t(pick(0, 8))];
        };
        for (int step = 0; step < 3000; ++step) {
            const int op = int(pick(0, 9));
            // 0 to 3 set rows, 4 to 6 insert and 7 to 9 remove; a single remaining line turns a
            // removal into an insertion, so the picks below always have a line.
            if (op < 4) {
                const qsizetype line = pick(0, qsizetype(ref.size()) - 1);
                const int rows = int(pick(1, 5));
                index.setRows(line, rows);
                ref[size_t(line)] = rows;
            } else if (op < 7 || ref.size() < 2) {
                // A place equal to the line count appends.
                const qsizetype at = pick(0, qsizetype(ref.size()));
                const qsizetype n = count();
                index.insert(at, n);
                ref.insert(ref.begin() + at, size_t(n), 1);
            } else {
                const qsizetype at = pick(0, qsizetype(ref.size()) - 1);
                // At least one line stays. The range may still run past the end: with 10 lines, at
                // 8 and n 5, the vector loses two, and the index must cut the count itself.
                const qsizetype n = std::min(count(), qsizetype(ref.size()) - 1);
                index.remove(at, n);
                ref.erase(ref.begin() + at, ref.begin() + std::min(at + n, qsizetype(ref.size())));
            }
            // Bounds the cost of the linear sums below.
            if (ref.size() > 20000) {
                index.assign(3);
                ref.assign(3, 1);
            }
            ASSERT_EQ(index.lineCount(), qsizetype(ref.size())) << "step " << step;
            qsizetype total = 0;
            for (const int r : ref)
                total += r;
            ASSERT_EQ(index.rowCount(), total);
            for (int k = 0; k < 4; ++k) {
                const qsizetype line = pick(0, qsizetype(ref.size()) - 1);
                qsizetype before = 0;
                for (qsizetype i = 0; i < line; ++i)
                    before += ref[size_t(i)];
                ASSERT_EQ(index.rows(line), ref[size_t(line)]);
                ASSERT_EQ(index.rowsBefore(line), before) << "step " << step << " line " << line;
                // Every row of a line must lead back to it: with 7 rows before and 3 in the line,
                // rows 7 to 9.
                const qsizetype row = before + pick(0, ref[size_t(line)] - 1);
                ASSERT_EQ(index.lineAtRow(row), line) << "step " << step << " row " << row;
            }
            // A row past the end gives the last line.
            ASSERT_EQ(index.lineAtRow(total + 3), qsizetype(ref.size()) - 1);
            ASSERT_EQ(index.rowsBefore(qsizetype(ref.size())), total);
        }
    }
}

} // namespace
} // namespace tess::editor
