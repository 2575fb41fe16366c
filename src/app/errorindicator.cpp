/*
 * A flat button that shows an error count, stays hidden while the count is zero, and fits itself
 * between two neighbouring rectangles.
 */
#include "errorindicator.h"

#include <algorithm>

namespace tess {

namespace {
constexpr int gap = 6;
} // namespace

ErrorIndicator::ErrorIndicator(QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("ErrorIndicator"));
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Script errors of this page: click to see them in the developer tools (F12)"));
    setStyleSheet(QStringLiteral("QPushButton { color: #c00000; font-weight: bold; border: none; padding: 0 4px; }"));
    hide();
}

void ErrorIndicator::setCount(int count)
{
    m_count = count;
    setText(count == 1 ? QStringLiteral("1 error") : QStringLiteral("%1 errors").arg(count));
    // The new text changes the size hint, so the width is worked out again from the remembered
    // neighbours.
    place(m_after, m_before);
    setVisible(count > 0);
}

void ErrorIndicator::place(const QRect &after, const QRect &before)
{
    m_after = after;
    m_before = before;
    // QRect::right() is the last pixel inside, hence the 1: a neighbour 100 wide at 0 puts left at
    // 106. With the next one at 200, room is 88.
    const int left = after.right() + 1 + gap;
    const int room = std::max(0, before.left() - gap - left);
    setGeometry(left, after.top(), std::min(sizeHint().width(), room), after.height());
}

} // namespace tess
