#pragma once
// Find and replace over the editor's lines where they are held: the lines are read in their
// pieces and never joined into one string, so a find costs what a plain QStringView::indexOf
// over the same units costs, after an edit as before it. A line break in what is looked for
// (CR LF, a lone CR or a lone LF) matches the break between two lines.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace tess {

struct SearchOptions
{
    bool matchCase = false;
    bool backward = false;
    // Past the end (or the start, searching backward) the search goes on from the other end.
    bool wrapAround = true;
    // Neither neighbour of a match is a letter, digit, mark or underscore.
    bool wholeWord = false;
    // A QRegularExpression, matched within each line.
    bool regularExpression = false;
};

// A line (from 0) and a column in UTF-16 units of it.
struct SearchPlace
{
    qsizetype line = 0;
    qsizetype column = 0;
    friend bool operator==(const SearchPlace &, const SearchPlace &) = default;
    friend auto operator<=>(const SearchPlace &, const SearchPlace &) = default;
};

// The text searched: lines read in pieces, without copying them.
class SearchedLines
{
public:
    using Visit = std::function<bool(qsizetype line, const std::vector<QStringView> &pieces)>;
    virtual ~SearchedLines() = default;
    virtual qsizetype lineCount() const = 0;
    virtual qsizetype lineLength(qsizetype line) const = 0;
    virtual QString lineSlice(qsizetype line, qsizetype from, qsizetype count) const = 0;
    // Calls visit for each line from first on (down to line 0, backward) until it returns false.
    virtual void forEachLine(qsizetype first, bool backward, const Visit &visit) const = 0;
    // Forward, count lines at a time where they lie one after another with their breaks in one
    // string (pieces then being that one view); a line in several pieces comes alone.
    using StretchVisit = std::function<bool(qsizetype line, qsizetype count, const std::vector<QStringView> &pieces)>;
    virtual void forEachStretch(qsizetype first, const StretchVisit &visit) const = 0;
};

// SearchedLines over any lines with that shape (TextLines), without linking to them here.
template <typename Lines>
class LinesOf final : public SearchedLines
{
public:
    explicit LinesOf(const Lines &lines)
        : m_lines(lines)
    {
    }
    qsizetype lineCount() const override { return m_lines.lineCount(); }
    qsizetype lineLength(qsizetype line) const override { return m_lines.lineLength(line); }
    QString lineSlice(qsizetype line, qsizetype from, qsizetype count) const override
    {
        return m_lines.lineSlice(line, from, count);
    }
    void forEachLine(qsizetype first, bool backward, const Visit &visit) const override
    {
        m_lines.forEachLine(first, backward, visit);
    }
    void forEachStretch(qsizetype first, const StretchVisit &visit) const override
    {
        m_lines.forEachStretch(first, visit);
    }

private:
    const Lines &m_lines;
};

// What is looked for, prepared once: the text split at its line breaks, or the expression.
class SearchPattern
{
public:
    SearchPattern(const QString &text, const SearchOptions &options);

    // Nothing to look for: an empty text, or an expression that does not compile.
    bool isEmpty() const { return m_segments.isEmpty() || !isValid(); }
    bool isValid() const { return !m_options.regularExpression || m_regex.isValid(); }
    // The expression's fault, where it lies, for the user.
    QString errorString() const;
    const SearchOptions &options() const { return m_options; }
    bool isRegularExpression() const { return m_options.regularExpression; }
    // The text as lines: more than one when it holds line breaks.
    const QStringList &segments() const { return m_segments; }
    const QRegularExpression &regularExpression() const { return m_regex; }
    Qt::CaseSensitivity caseSensitivity() const
    {
        return m_options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    }

private:
    SearchOptions m_options;
    QStringList m_segments;
    QRegularExpression m_regex;
};

struct SearchMatch
{
    SearchPlace start;
    SearchPlace end;
    // With an expression: the whole match, then each group.
    QStringList captures;
    bool wrapped = false;
};

// The first match starting at or after `from` (backward: the last one starting before it),
// not going past `until` forward (a match starting after it is not reported); no wrap.
std::optional<SearchMatch> findMatch(const SearchedLines &lines, const SearchPattern &pattern, SearchPlace from,
                                     bool backward, std::optional<SearchPlace> until = std::nullopt);
// findMatch in the pattern's direction, wrapping around when its options say so.
std::optional<SearchMatch> findWrapped(const SearchedLines &lines, const SearchPattern &pattern, SearchPlace from);
// The match that starts exactly at `at`, if any.
std::optional<SearchMatch> matchAt(const SearchedLines &lines, const SearchPattern &pattern, SearchPlace at);
// Calls f for each match from the start, left to right and not overlapping, until f returns false.
void forEachMatch(const SearchedLines &lines, const SearchPattern &pattern,
                  const std::function<bool(const SearchMatch &)> &f);

// What match becomes: the replacement itself, or with an expression its \0-\9 replaced by the
// groups (\\ a backslash, \n a line break, \t a tab).
QString replacementFor(const SearchPattern &pattern, const QString &replacement, const SearchMatch &match);

// Text split at each CR LF, lone CR and lone LF.
QStringList splitAtBreaks(QStringView text);

} // namespace tess
