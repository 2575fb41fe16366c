/*
 * Paints the visible rows block by block, then the caret or the mark where a drop would land.
 * paintEvent() walks from the block holding the top row down to the last row in view and hands the
 * blocks that meet the clip to paintBlock(), which draws them segment by segment. Laying text out
 * while painting can change row counts, so rows are read again after counting and the scroll bars
 * are brought up to date once painting is over. Focus decides whether the caret shows and which
 * palette group colours the selection.
 */
#include "textview.h"

#include "motion.h"
#include "viewlayout.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// Drawing the visible rows and the caret, and the caret's blink.

namespace tess::editor {

void TextView::restartBlink()
{
    // The caret shows at once, whatever phase of its blink it was in.
    if (!m_caretOn && hasFocus())
        viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
    m_caretOn = true;
    // The timer ticks at half the flash time, once per phase: 1000 ms gives 500. A time of zero or
    // less means no blinking, and the caret stays on.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

// Painting ----------------------------------------------------------------------------

void TextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const qreal rowHeight = m_layout.rowHeight();
    const int top = topRow();
    const int lastRow = top + int(viewport()->height() / rowHeight) + 1;
    Block block = m_layout.wraps() ? m_doc->findBlockByLineNumber(top) : m_doc->findBlockByNumber(top);
    int row = block.isValid() ? firstRowOf(block) : top;
    while (block.isValid() && row <= lastRow) {
        const int rows = m_layout.blockRows(block);
        row = firstRowOf(block); // counting may have corrected the rows above
        // For a block that begins above the view y is negative: with top row 10 and a block from
        // row 7, it lies three rows up and drawing starts at its row 3.
        const qreal y = topInset() + (row - top) * rowHeight;
        if (y + rows * rowHeight >= clip.top() && y <= clip.bottom())
            paintBlock(painter, block, y, std::max(0, top - row), std::min(rows - 1, lastRow - row), clip);
        row += rows;
        block = block.next();
    }
    if (m_layout.takeRowsChanged())
        scrollBarsAfterPaint();

    const bool showCaret = hasFocus() && m_caretOn && !m_readOnly;
    // The drop mark takes the caret's place while a drop position is set, and shows without focus
    // too.
    if (showCaret || m_dropPosition >= 0) {
        painter.fillRect(positionRect(m_dropPosition >= 0 ? m_dropPosition : m_cursor.position()),
                         palette().color(QPalette::Text));
    }
}

void TextView::paintBlock(QPainter &painter, const Block &block, qreal top, int firstRow, int lastRow,
                          const QRect &clip)
{
    const qreal rowHeight = m_layout.rowHeight();
    const qreal scroll = horizontalScrollBar()->value();
    const qreal viewWidth = viewport()->width();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    const int selectionStart = m_cursor.selectionStart();
    const int selectionEnd = m_cursor.selectionEnd();
    const int blockPosition = block.position();

    ViewLayout::Segment seg =
        m_layout.wraps() ? m_layout.segmentAtRow(block, firstRow) : m_layout.segmentAtX(block, scroll - margin);
    painter.setPen(palette().color(QPalette::Text));
    for (; seg.length >= 0; seg = m_layout.nextSegment(block, seg)) {
        QTextLayout *layout = m_layout.layout(block, seg);
        seg = m_layout.segmentAt(block, seg.start); // rows may have been corrected
        if (m_layout.wraps() ? seg.row > lastRow : margin + seg.x - scroll > viewWidth)
            break;
        QList<QTextLayout::FormatRange> selections;
        const int segStart = blockPosition + seg.start;
        const int from = std::max(selectionStart, segStart);
        // The line break counts in the last piece: a selected break is drawn, as a plain
        // text edit draws it.
        const bool last = seg.start + seg.length == block.length() - 1;
        const int to = std::min(selectionEnd, segStart + seg.length + (last ? 1 : 0));
        if (from < to) {
            // Formats count in the layout's own text, which holds the composing text as well, so a
            // selection starting there or later moves right by its length.
            int start = from - segStart;
            if (m_layout.preeditPosition() >= segStart && m_layout.preeditPosition() <= from)
                start += int(m_preedit.size());
            selections.append({start, to - from, selected});
        }
        const QPointF at(margin + seg.x - scroll, top + seg.row * rowHeight);
        layout->draw(&painter, at, selections, clip);
        // A block's length counts its separator. An empty block still passes here once, with a
        // segment of length 0, so its selected break is drawn.
        if (seg.length == block.length() - 1)
            break;
    }
}

// Events ------------------------------------------------------------------------------

void TextView::focusInEvent(QFocusEvent *e)
{
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(e);
}

void TextView::focusOutEvent(QFocusEvent *e)
{
    m_blink.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(e);
}

} // namespace tess::editor
