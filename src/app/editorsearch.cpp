/*
 * Maps the pane's selection to offsets in one flat copy of its text, searches there, and maps the
 * results back to line and column for the pane to select or replace. Copy and line index are
 * rebuilt together on the first use after a change or a release, so repeated finds in an unchanged
 * text read the pane once.
 */
#include "editorsearch.h"

#include "memo.h"

namespace tess {

EditorSearch::EditorSearch(TMemo &memo, QObject *parent)
    : QObject(parent)
    , m_memo(memo)
{
    connect(&memo, &TMemo::textChanged, this, [this] { m_current = false; });
}

const QString &EditorSearch::text()
{
    if (!m_current) {
        m_text = m_memo.lines().text();
        m_lines = LineIndex(m_text);
        m_current = true;
    }
    return m_text;
}

void EditorSearch::release()
{
    m_text = QString();
    m_lines = LineIndex();
    m_current = false;
}

qsizetype EditorSearch::offsetOf(const TextPlace &place)
{
    // Called for its side effect: m_lines may be stale or empty until the copy is refreshed.
    text();
    return m_lines.offset(place.line, place.column);
}

TextPlace EditorSearch::placeAt(qsizetype offset)
{
    text();
    const auto [line, column] = m_lines.place(offset);
    return {line, column};
}

void EditorSearch::select(qsizetype start, qsizetype end)
{
    m_memo.select(placeAt(start), placeAt(end));
}

SearchHit EditorSearch::find(const QString &needle, const SearchOptions &options)
{
    const qsizetype anchor = offsetOf(m_memo.anchorPlace());
    const qsizetype caret = offsetOf(m_memo.caretPlace());
    // With 4 to 7 selected, a forward search starts at 7 and a backward one at 4, whichever end
    // the caret is on.
    const qsizetype from = options.backward ? std::min(anchor, caret) : std::max(anchor, caret);
    const SearchHit hit = findText(text(), needle, from, options);
    if (hit.found())
        select(hit.position, hit.position + needle.size());
    return hit;
}

SearchHit EditorSearch::replace(const QString &needle, const QString &replacement, const SearchOptions &options)
{
    const qsizetype anchor = offsetOf(m_memo.anchorPlace());
    const qsizetype caret = offsetOf(m_memo.caretPlace());
    const qsizetype start = std::min(anchor, caret);
    const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!needle.isEmpty() && std::max(anchor, caret) - start == needle.size() &&
        QStringView(text()).sliced(start, needle.size()).compare(needle, cs) == 0) {
        m_memo.replaceRange(placeAt(start), placeAt(start + needle.size()), replacement);
        // Text before start is untouched by the replacement, so start still names the same place
        // in the new text.
        if (options.backward)
            m_memo.select(placeAt(start), placeAt(start)); // the replacement is not searched again
    }
    return find(needle, options);
}

qsizetype EditorSearch::replaceAll(const QString &needle, const QString &replacement, bool matchCase)
{
    // One span covers all replacements; both its ends are mapped through the old text before the
    // pane changes.
    const ReplacedSpan span = replaceAllIn(text(), needle, replacement, matchCase);
    if (span.count > 0)
        m_memo.replaceRange(placeAt(span.start), placeAt(span.end), span.text);
    return span.count;
}

} // namespace tess
