#include "textview.h"

#include "motion.h"
#include "viewlayout.h"

#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// Rows, positions on screen and the scroll bars.

namespace tess::editor {

int TextView::topRow() const
{
    return verticalScrollBar()->value();
}

int TextView::topInset() const
{
    // As in a plain text edit, the margin is above the first row only: scrolled, the top
    // row stands at the viewport's edge.
    return topRow() == 0 ? margin : 0;
}

int TextView::visibleRows() const
{
    return std::max(1, int((viewport()->height() - margin) / m_layout.rowHeight()));
}

int TextView::firstRowOf(const Block &block) const
{
    return m_layout.wraps() ? block.firstLineNumber() : block.blockNumber();
}

TextView::RowPlace TextView::rowPlace(int position) const
{
    const Block block = m_doc->findBlock(position);
    const ViewLayout::Place p = m_layout.place(block, position - block.position());
    return {firstRowOf(block) + p.row, p.x};
}

int TextView::positionAtRow(int row, qreal x) const
{
    row = std::clamp(row, 0, std::max(0, m_layout.rowCount() - 1));
    Block block = m_layout.wraps() ? m_doc->findBlockByLineNumber(row) : m_doc->findBlockByNumber(row);
    if (!block.isValid())
        block = m_doc->lastBlock();
    const int rows = m_layout.blockRows(block);
    const int inBlock = std::clamp(row - firstRowOf(block), 0, rows - 1);
    return block.position() + m_layout.offsetAt(block, inBlock, x);
}

std::pair<int, int> TextView::rowRange(int position) const
{
    const Block block = m_doc->findBlock(position);
    const ViewLayout::Place p = m_layout.place(block, position - block.position());
    const auto [first, end] = m_layout.rowRange(block, p.row);
    return {block.position() + first, block.position() + end};
}

int TextView::positionAt(const QPoint &point) const
{
    const int row = topRow() + int(std::floor((point.y() - topInset()) / m_layout.rowHeight()));
    const qreal x = point.x() - margin + horizontalScrollBar()->value();
    if (row < 0)
        return 0;
    if (row >= m_layout.rowCount())
        return m_doc->characterCount() - 1;
    return positionAtRow(row, x);
}

QRect TextView::cursorRect() const
{
    return positionRect(m_cursor.position());
}

QRect TextView::positionRect(int position) const
{
    const RowPlace p = rowPlace(position);
    const qreal y = topInset() + (p.row - topRow()) * m_layout.rowHeight();
    const qreal x = margin + p.x - horizontalScrollBar()->value();
    return QRect(qRound(x), int(y), 1, int(m_layout.rowHeight()));
}

void TextView::ensureCursorVisible()
{
    // With wrap, the rows that will be drawn above the caret are counted first: counted only
    // when drawn, they would push the caret below the view.
    const Block block = m_cursor.block();
    m_layout.settleAbove(block, m_cursor.position() - block.position(), visibleRows());
    const RowPlace p = rowPlace(m_cursor.position());
    updateScrollBars();
    QScrollBar *v = verticalScrollBar();
    const int rows = visibleRows();
    if (p.row < v->value())
        v->setValue(p.row);
    else if (p.row >= v->value() + rows)
        v->setValue(p.row - rows + 1);
    if (!m_layout.wraps()) {
        // As a plain text edit does: a caret out of view sideways comes to the middle.
        const QRect caret = positionRect(m_cursor.position());
        const int width = viewport()->width();
        if (caret.left() < 0 || caret.right() > width - 1)
            horizontalScrollBar()->setValue(caret.center().x() + horizontalScrollBar()->value() - width / 2);
    }
}

void TextView::centerCursor()
{
    ensureCursorVisible();
    verticalScrollBar()->setValue(rowPlace(m_cursor.position()).row - visibleRows() / 2);
}

void TextView::scrollBarsAfterPaint()
{
    if (std::exchange(m_scrollBarsPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scrollBarsPending = false;
            updateScrollBars();
        },
        Qt::QueuedConnection);
}

void TextView::updateScrollBars()
{
    const int rows = visibleRows();
    QScrollBar *v = verticalScrollBar();
    v->setPageStep(rows);
    v->setRange(0, std::max(0, m_layout.rowCount() - rows));
    QScrollBar *h = horizontalScrollBar();
    const int width = viewport()->width();
    h->setPageStep(std::max(1, width));
    h->setSingleStep(20);
    if (m_layout.wraps()) {
        h->setRange(0, 0);
    } else {
        // The widest line and the margins either side, as a plain text edit measures them.
        h->setRange(0, std::max(0, int(m_layout.widest() + 2 * margin - width)));
    }
}

void TextView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    m_layout.setWidth(viewport()->width() - 2 * margin, m_wrapMode == WidgetWidth);
    updateScrollBars();
}

void TextView::scrollContentsBy(int, int)
{
    viewport()->update();
}

} // namespace tess::editor
