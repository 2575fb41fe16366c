#pragma once
// Find and replace over the editor text as one string (CR LF between lines), with no widget
// in the way: a search through 50 MB costs what a plain QStringView::indexOf over it costs.

#include <QList>
#include <QString>
#include <QStringView>

namespace tess {

struct SearchOptions
{
    bool matchCase = false;
    bool backward = false;
    // Past the end (or the start, searching backward) the search goes on from the other end.
    bool wrapAround = true;
};

struct SearchHit
{
    qsizetype position = -1; // -1: none
    bool wrapped = false;

    bool found() const { return position >= 0; }
};

// The next match of needle forward from `from` (a match starting there counts), or backward
// from `from` (the last one starting before it). An empty needle matches nothing.
SearchHit findText(QStringView text, QStringView needle, qsizetype from, const SearchOptions &options);

struct ReplacedSpan
{
    qsizetype start = 0; // first match
    qsizetype end = 0; // end of the last match
    QString text; // what [start, end) becomes
    qsizetype count = 0; // matches replaced
};

// Every match of needle, left to right and not overlapping, replaced: as the one span from the
// first match to the end of the last, so the edit can be made (and undone) in one step.
ReplacedSpan replaceAllIn(QStringView text, QStringView needle, QStringView replacement, bool matchCase);

// Where each line of a text with CR LF breaks starts, to turn offsets into line and column.
class LineIndex
{
public:
    LineIndex() = default;
    explicit LineIndex(QStringView text);

    int lineCount() const { return int(m_starts.size()); }
    // The line holding offset (a break belongs to the line it ends), and the column in it.
    std::pair<int, qsizetype> place(qsizetype offset) const;
    // The offset of line and column, clamped to the text.
    qsizetype offset(int line, qsizetype column) const;

private:
    QList<qsizetype> m_starts{0};
    qsizetype m_size = 0;
};

} // namespace tess
