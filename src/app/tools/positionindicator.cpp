/*
 * Shows the caret's line and column on a button and keeps them current as the caret moves. refresh
 * asks for the column one slice of counting at a time; while it is not known, a timer calls
 * refresh again until it is. place remembers its two neighbours, so refresh can widen the button
 * by itself when the text outgrows it.
 */
#include "positionindicator.h"

#include "editortools.h"
#include "memo.h"

#include <algorithm>

namespace tess {

namespace {
constexpr int gap = 6;
} // namespace

PositionIndicator::PositionIndicator(TMemo &memo, EditorTools &tools, QWidget &buttonBar)
    : QPushButton(&buttonBar)
    , m_memo(memo)
    , m_tools(tools)
{
    setObjectName(QStringLiteral("CaretPosition"));
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
    setToolTip(QStringLiteral("Line and column of the caret; click to go to a line (Ctrl+G)"));
    connect(&memo, &TMemo::cursorPositionChanged, this, &PositionIndicator::refresh);
    connect(this, &QPushButton::clicked, &tools, &EditorTools::askForLine);
    m_counting.setSingleShot(true);
    // Fires once the events already waiting are handled, so typing goes on between slices.
    m_counting.setInterval(0);
    connect(&m_counting, &QTimer::timeout, this, &PositionIndicator::refresh);
    refresh();
}

void PositionIndicator::refresh()
{
    // Hidden, it skips the counting, and showEvent catches up. The constructor's call still
    // passes, as the text is empty then.
    if (!isVisible() && !text().isEmpty())
        return;
    const int position = m_memo.textCursor().position();
    const int line = m_memo.document()->findBlock(position).blockNumber() + 1;
    const std::optional<qint64> column = m_tools.characterColumn(position, editor::CharacterColumns::slice);
    if (!column)
        m_counting.start();
    const QString shown = column ? QStringLiteral("Ln %1, Col %2").arg(line).arg(*column + 1)
                                 : QStringLiteral("Ln %1, Col \u2026").arg(line);
    if (shown == text())
        return;
    setText(shown);
    // m_before is null until the first place call, when there are no neighbours to fit between.
    if (!m_before.isNull() && sizeHint().width() > width())
        place(m_after, m_before);
}

void PositionIndicator::showEvent(QShowEvent *event)
{
    QPushButton::showEvent(event);
    refresh();
}

void PositionIndicator::place(const QRect &after, const QRect &before)
{
    m_after = after;
    m_before = before;
    // As wide as a long place needs, so that the width does not follow the caret about.
    const int wanted =
        std::max(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("Ln 99999, Col 99999")) + 2 * gap);
    const int right = before.left() - gap;
    // With after ending at 163 and before starting at 219, right is 213 and at most 44 pixels are
    // left; with no room the width is 0, not negative.
    const int width = std::min(wanted, std::max(0, right - after.right() - gap));
    setGeometry(right - width, before.top(), width, before.height());
}

} // namespace tess
