#include "editorsearch.h"

#include "editortext.h"
#include "exceptions.h"
#include "memo.h"

#include <QScrollBar>

namespace tess {

namespace {

SearchPlace placeOf(const TextPlace &p)
{
    return {p.line, p.column};
}

TextPlace textPlace(const SearchPlace &p)
{
    return {int(p.line), p.column};
}

// Editor-text units of a match: its line breaks count two.
qsizetype editorUnits(const TextLines &lines, const SearchMatch &m)
{
    if (m.start.line == m.end.line)
        return m.end.column - m.start.column;
    return lines.position({m.end.line, m.end.column}) - lines.position({m.start.line, m.start.column});
}

// Where text inserted at `at` ends, its breaks read as TextBuffer::insert reads them.
TextCursor endAfter(TextCursor at, QStringView text)
{
    text = cutAtNul(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            at = {at.line + 1, 0};
        } else {
            ++at.column;
        }
    }
    return at;
}

// From this many matches on, Replace all is one splice and one undo record.
constexpr qsizetype bulkMatches = 64;

} // namespace

EditorSearch::EditorSearch(TMemo &memo, QObject *parent)
    : QObject(parent)
    , m_memo(memo)
{
}

qsizetype EditorSearch::limit() const
{
    const qsizetype maxLength = m_memo.input().maxLength;
    return maxLength > 0 ? std::min(maxLength, m_memo.capacity()) : m_memo.capacity();
}

QString EditorSearch::tooLongMessage(qsizetype limit)
{
    return QStringLiteral("Nothing replaced: the text would be longer than the editor takes (%1 characters).")
        .arg(limit);
}

void EditorSearch::select(const SearchMatch &match)
{
    QScrollBar *v = m_memo.verticalScrollBar();
    const int before = v->value();
    m_memo.select(textPlace(match.start), textPlace(match.end));
    if (v->value() == before)
        return;
    // Scrolled to: the match comes to the middle of the view, with lines around it.
    const int position = m_memo.document()->positionOf({match.start.line, match.start.column});
    const QRect at = m_memo.positionRect(position);
    const int rowHeight = std::max(1, at.height());
    const int middle = m_memo.viewport()->height() / 2;
    v->setValue(v->value() + (at.center().y() - middle) / rowHeight);
}

std::optional<SearchMatch> EditorSearch::find(const SearchPattern &pattern)
{
    const SearchPlace anchor = placeOf(m_memo.anchorPlace());
    const SearchPlace caret = placeOf(m_memo.caretPlace());
    const bool backward = pattern.options().backward;
    const LinesOf lines(m_memo.lines().buffer());
    std::optional<SearchMatch> m =
        findWrapped(lines, pattern, backward ? std::min(anchor, caret) : std::max(anchor, caret));
    if (m)
        select(*m);
    return m;
}

std::optional<SearchMatch> EditorSearch::replace(const SearchPattern &pattern, const QString &replacement)
{
    const SearchPlace anchor = placeOf(m_memo.anchorPlace());
    const SearchPlace caret = placeOf(m_memo.caretPlace());
    const SearchPlace start = std::min(anchor, caret);
    const TextLines &text = m_memo.lines().buffer();
    const LinesOf lines(text);
    if (const auto m = matchAt(lines, pattern, start); m && m->end == std::max(anchor, caret)) {
        const QString with = replacementFor(pattern, replacement, *m);
        const qsizetype growth = editorLength(cutAtNul(with)) - editorUnits(text, *m);
        if (growth > 0 && m_memo.lines().length() + growth > limit())
            throw EInvalidOperation(tooLongMessage(limit()));
        m_memo.replaceRange(textPlace(m->start), textPlace(m->end), with);
        if (pattern.options().backward)
            m_memo.select(textPlace(m->start), textPlace(m->start)); // the replacement is not searched again
    }
    return find(pattern);
}

qsizetype EditorSearch::replaceAll(const SearchPattern &pattern, const QString &replacement)
{
    if (pattern.isEmpty())
        return 0;
    TextBuffer &buffer = m_memo.document()->buffer();
    // The matches are read from a snapshot, so they are those of the text as it was.
    const TextLines before = buffer.snapshot();
    const LinesOf lines(before);
    const bool fixed = !pattern.isRegularExpression();
    const QString plain = fixed ? cutAtNul(replacement).toString() : QString();
    const qsizetype plainUnits = editorLength(plain);
    qsizetype count = 0;
    qsizetype growth = 0;
    // The matches are kept for the second pass, up to a bound on the memory they take.
    constexpr size_t kept = 1 << 20;
    std::vector<SearchMatch> matches;
    forEachMatch(lines, pattern, [&](const SearchMatch &m) {
        ++count;
        if (matches.size() < kept)
            matches.push_back(m);
        const qsizetype units = fixed ? plainUnits : editorLength(cutAtNul(replacementFor(pattern, replacement, m)));
        growth += units - editorUnits(before, m);
        return true;
    });
    if (count == 0)
        return 0;
    if (growth > 0 && m_memo.lines().length() + growth > limit())
        throw EInvalidOperation(tooLongMessage(limit()));

    // Each match is replaced where it is now: lines after the last replacement moved by
    // lineShift, and the rest of its last line by columnShift.
    qsizetype lineShift = 0;
    qsizetype shiftedLine = -1;
    qsizetype columnShift = 0;
    const auto live = [&](SearchPlace p) {
        return TextCursor{p.line + lineShift, p.column + (p.line == shiftedLine ? columnShift : 0)};
    };
    const SearchPlace anchor = placeOf(m_memo.anchorPlace());
    const SearchPlace caret = placeOf(m_memo.caretPlace());
    std::optional<TextCursor> newAnchor;
    std::optional<TextCursor> newCaret;
    const auto follow = [&](const SearchMatch &m, SearchPlace p, std::optional<TextCursor> &out) {
        if (out)
            return;
        if (p < m.start)
            out = live(p);
        else if (p < m.end)
            out = live(m.start);
    };
    const bool plainHasBreaks = plain.contains(u'\r') || plain.contains(u'\n');
    // Many matches are one bulk edit: the new text of the lines from the first match to the
    // last is built aside and replaces them in one splice and one undo record.
    const bool bulk = count >= bulkMatches;
    QString spliced;
    if (bulk && qsizetype(matches.size()) == count) {
        // The new text's size, so that it is built without growing: from the first match's line
        // to the last match's line end, changed by the growth.
        const TextCursor first{matches.front().start.line, 0};
        const TextCursor last{matches.back().end.line, before.lineLength(matches.back().end.line)};
        spliced.reserve(before.position(last) - before.position(first) + std::max<qsizetype>(growth, 0));
    }
    SearchPlace copied{-1, 0}; // the old text is in spliced up to here
    const auto apply = [&](const SearchMatch &m) {
        follow(m, anchor, newAnchor);
        follow(m, caret, newCaret);
        const TextCursor from = live(m.start);
        TextCursor end;
        if (bulk) {
            if (copied.line < 0)
                copied = {m.start.line, 0};
            before.appendText(spliced, {copied.line, copied.column}, {m.start.line, m.start.column});
            const QString with = fixed ? plain : replacementFor(pattern, replacement, m);
            spliced += cutAtNul(with);
            copied = m.end;
            end = endAfter(from, with);
        } else if (fixed && !plainHasBreaks && m.start.line == m.end.line) {
            // The common case, within one line, by the primitives themselves.
            buffer.removeText(from, m.end.column - m.start.column);
            buffer.insertText(from, plain);
            end = {from.line, from.column + plain.size()};
        } else {
            buffer.remove(from, live(m.end));
            end = buffer.insert(from, fixed ? plain : replacementFor(pattern, replacement, m));
        }
        lineShift = end.line - m.end.line;
        shiftedLine = m.end.line;
        columnShift = end.column - m.end.column;
        return true;
    };
    buffer.startEdit();
    try {
        if (qsizetype(matches.size()) == count) {
            for (const SearchMatch &m : matches)
                apply(m);
        } else {
            forEachMatch(lines, pattern, apply);
        }
        if (bulk && copied.line >= 0) {
            const qsizetype first = matches.front().start.line;
            before.appendText(spliced, {copied.line, copied.column}, {copied.line, before.lineLength(copied.line)});
            buffer.replace({first, 0}, {copied.line, before.lineLength(copied.line)},
                           TextLines::fromText(std::move(spliced)));
        }
    } catch (...) {
        buffer.finishEdit();
        throw;
    }
    buffer.finishEdit();
    if (!newAnchor)
        newAnchor = live(anchor);
    if (!newCaret)
        newCaret = live(caret);
    // The caret follows its text; the view stays where it was.
    QScrollBar *v = m_memo.verticalScrollBar();
    QScrollBar *h = m_memo.horizontalScrollBar();
    const int top = v->value();
    const int left = h->value();
    m_memo.select({int(newAnchor->line), newAnchor->column}, {int(newCaret->line), newCaret->column});
    v->setValue(top);
    h->setValue(left);
    return count;
}

} // namespace tess
