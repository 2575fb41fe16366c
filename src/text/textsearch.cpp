#include "textsearch.h"

#include <algorithm>

namespace tess {

namespace {
Qt::CaseSensitivity caseOf(bool matchCase)
{
    return matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}
} // namespace

SearchHit findText(QStringView text, QStringView needle, qsizetype from, const SearchOptions &options)
{
    if (needle.isEmpty() || needle.size() > text.size())
        return {};
    const Qt::CaseSensitivity cs = caseOf(options.matchCase);
    from = std::clamp<qsizetype>(from, 0, text.size());
    if (!options.backward) {
        if (const qsizetype at = text.indexOf(needle, from, cs); at >= 0)
            return {at, false};
        if (!options.wrapAround || from == 0)
            return {};
        // The matches that start before `from`, one that runs across it included.
        const qsizetype at = text.first(std::min(text.size(), from + needle.size() - 1)).indexOf(needle, 0, cs);
        return at >= 0 ? SearchHit{at, true} : SearchHit{};
    }
    if (from > 0) {
        if (const qsizetype at = text.lastIndexOf(needle, from - 1, cs); at >= 0)
            return {at, false};
    }
    if (!options.wrapAround)
        return {};
    const qsizetype at = text.sliced(from).lastIndexOf(needle, cs);
    return at >= 0 ? SearchHit{from + at, true} : SearchHit{};
}

ReplacedSpan replaceAllIn(QStringView text, QStringView needle, QStringView replacement, bool matchCase)
{
    ReplacedSpan span;
    if (needle.isEmpty())
        return span;
    const Qt::CaseSensitivity cs = caseOf(matchCase);
    qsizetype at = text.indexOf(needle, 0, cs);
    if (at < 0)
        return span;
    span.start = at;
    qsizetype copied = at;
    while (at >= 0) {
        span.text += text.sliced(copied, at - copied);
        span.text += replacement;
        copied = at + needle.size();
        ++span.count;
        at = text.indexOf(needle, copied, cs);
    }
    span.end = copied;
    return span;
}

LineIndex::LineIndex(QStringView text)
    : m_size(text.size())
{
    // Line breaks are CR LF; a search for the LF alone is the fast one.
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
        m_starts.append(at + 1);
}

std::pair<int, qsizetype> LineIndex::place(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_size);
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset);
    const int line = int(after - m_starts.cbegin()) - 1;
    return {line, offset - m_starts.at(line)};
}

qsizetype LineIndex::offset(int line, qsizetype column) const
{
    line = std::clamp(line, 0, lineCount() - 1);
    const qsizetype start = m_starts.at(line);
    const qsizetype end = line + 1 < lineCount() ? m_starts.at(line + 1) - 2 : m_size;
    return start + std::clamp<qsizetype>(column, 0, std::max<qsizetype>(0, end - start));
}

} // namespace tess
