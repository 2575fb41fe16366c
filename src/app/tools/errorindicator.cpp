/*
 * Shows the error count as a flat button that fits itself between two neighbours. place keeps
 * their rectangles, so that setCount can lay the button out again when a new number changes the
 * width of its text. The arrow and a right click both end in listRequested, while a plain click
 * stays the button's own clicked signal.
 */
#include "errorindicator.h"

#include <QContextMenuEvent>
#include <QToolButton>

#include <algorithm>

namespace tess {

namespace {
constexpr int gap = 6;
constexpr int arrowWidth = 14;
} // namespace

ErrorIndicator::ErrorIndicator(QWidget *parent)
    : QPushButton(parent)
    , m_arrow(new QToolButton(this))
{
    setObjectName(QStringLiteral("ErrorIndicator"));
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral(
        "Script errors of this page: click to see them in the developer tools (F12), right click to list them"));
    // The right padding of 16 pixels keeps the text clear of the arrow, which lies over the last
    // 14.
    setStyleSheet(
        QStringLiteral("QPushButton { color: #c00000; font-weight: bold; border: none; padding: 0 %1px 0 4px; }")
            .arg(arrowWidth + 2));
    m_arrow->setObjectName(QStringLiteral("ErrorListArrow"));
    m_arrow->setArrowType(Qt::DownArrow);
    m_arrow->setAutoRaise(true);
    m_arrow->setFocusPolicy(Qt::NoFocus);
    m_arrow->setToolTip(QStringLiteral("List the errors: choose one to go to its line in the editor"));
    connect(m_arrow, &QToolButton::clicked, this, [this] { Q_EMIT listRequested(mapToGlobal(QPoint(0, height()))); });
    hide();
}

void ErrorIndicator::setCount(int count)
{
    m_count = count;
    setText(count == 1 ? QStringLiteral("1 error") : QStringLiteral("%1 errors").arg(count));
    place(m_after, m_before);
    setVisible(count > 0);
}

void ErrorIndicator::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT listRequested(event->globalPos());
}

void ErrorIndicator::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    m_arrow->setGeometry(width() - arrowWidth, 0, arrowWidth, height());
}

void ErrorIndicator::place(const QRect &after, const QRect &before)
{
    m_after = after;
    m_before = before;
    const int left = after.right() + 1 + gap;
    // With after.right() at 99 and before.left() at 200, left is 106 and room 88; neighbours too
    // close give 0.
    const int room = std::max(0, before.left() - gap - left);
    setGeometry(left, after.top(), std::min(sizeHint().width(), room), after.height());
}

} // namespace tess
