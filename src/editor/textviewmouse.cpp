/*
 * Follows a mouse gesture from press to release and turns it into a caret move, a selection by
 * characters, words or lines, or a drag of the selected text. The press decides which through
 * m_pressed, m_dragCandidate, m_clickedWord and m_clickedLine; moves act on these, and the release
 * finishes the gesture. A timer feeds in further moves while the pointer is held outside the view.
 * A drop of the view's own text inserts and removes inside one transaction.
 */
#include "textview.h"

#include "motion.h"
#include "viewlayout.h"
#include "flagset.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

// Clicks, drags of a selection, drag and drop, and the context menu.

namespace tess::editor {

// An empty selection leaves the primary selection as it was, so clicking elsewhere does not lose
// text that was selected for a middle-click paste. Platforms without a primary selection are
// skipped.
void TextView::setPrimarySelection()
{
    if (m_cursor.hasSelection() && QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
}

// Ends selecting by words or lines, so that the next drag or Shift-click goes by characters again.
void TextView::stopMouseSelection()
{
    m_clickedWord = {};
    m_clickedLine = {};
}

void TextView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() && !m_readOnly) {
        // The caret goes to the click first, since the paste lands at the caret. The move also
        // drops the selection, which would otherwise be replaced.
        moveTo(positionAt(e->position().toPoint()), false);
        insertUserText(QGuiApplication::clipboard()->text(QClipboard::Selection), TextSource::Paste);
        return;
    }
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const QPoint point = e->position().toPoint();
    m_pressPoint = point;
    m_dragCandidate = false;
    m_pressed = true;
    // A third click where the double-click was selects the line, its break included.
    if (m_tripleClick.isActive() &&
        (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClick.stop();
        const Block block = m_cursor.block();
        const int end = block.position() + block.length() - 1;
        // The bound is for the last block, which has no break after it. A block at 10 with length
        // 6 gives 10 to 16, but when the text has 16 positions in all the end stays at 15.
        setSelection(block.position(), std::min(end + 1, m_doc->characterCount() - 1));
        m_clickedLine = {m_cursor.anchor(), m_cursor.position()};
        return;
    }
    const int position = positionAt(point);
    // Shift extends by the unit of the last multiple click. Lines are asked for first because a
    // triple click leaves the word of its double-click set as well.
    if (e->modifiers() == Qt::ShiftModifier) {
        if (m_clickedLine.isSet())
            extendByLines(position);
        else if (m_clickedWord.isSet())
            extendByWords(position, point.x() - margin + horizontalScrollBar()->value());
        else
            moveTo(position, true);
        return;
    }
    // The test on x leaves out the blank space right of a row's text: a press there maps to the
    // row's end, which can lie within the selection although no selected text is under the
    // pointer.
    const bool inSelection = m_cursor.hasSelection() && position >= m_cursor.selectionStart() &&
                             position <= m_cursor.selectionEnd() &&
                             point.x() < positionRect(rowRange(position).second).left();
    if (inSelection) {
        // The selection is kept for now, because the press may begin a drag. If the pointer does
        // not travel, mouseReleaseEvent() collapses it.
        m_dragCandidate = true;
        return;
    }
    stopMouseSelection();
    moveTo(position, false);
}

// Grows the selection from the double-clicked word to the word under the pointer. The argument x
// is in text coordinates, with margin and scrolling already taken into account, so that it
// compares with the x of rowPlace().
void TextView::extendByWords(int position, qreal x)
{
    const Span &word = m_clickedWord;
    if (position >= word.start() && position <= word.end()) {
        setSelection(word.anchor, word.position);
        return;
    }
    const int start = startOfWord(*m_doc, position);
    if (start < 0)
        return;
    const int end = endOfWord(*m_doc, start);
    if (end < 0 || end == start)
        return;
    const RowPlace startPlace = rowPlace(start);
    const RowPlace endPlace = rowPlace(end);
    // Between words, or on a word broken over two rows, the selection stays as it is until the
    // pointer is on a whole word again.
    if (startPlace.row != endPlace.row || x < startPlace.x || x > endPlace.x)
        return;
    // The anchor is the far side of the first word, which therefore stays selected both ways. From
    // a word at 10 to 15, going right anchors at 10 and going left at 15.
    const int anchor = position < word.position ? word.end() : word.start();
    // The nearer edge wins: for a word drawn from x 100 to 160, a pointer at 120 gives its start
    // and one at 140 its end.
    const int to = x - startPlace.x < endPlace.x - x ? start : end;
    m_cursor.setPosition(anchor);
    m_cursor.setPosition(to, Cursor::KeepAnchor);
    caretMoved();
    setPrimarySelection();
}

// Extends by whole blocks and keeps the first line selected in both directions. From a line at 10
// to 16, a block at 20 with length 5 gives 10 to 25, and a block at 0 gives 16 back to 0.
void TextView::extendByLines(int position)
{
    const Span &line = m_clickedLine;
    if (position >= line.start() && position <= line.end()) {
        setSelection(line.anchor, line.position);
        return;
    }
    const Block block = m_doc->findBlock(position);
    if (position < line.position) {
        m_cursor.setPosition(line.end());
        m_cursor.setPosition(block.position(), Cursor::KeepAnchor);
    } else {
        m_cursor.setPosition(line.start());
        const int end = block.position() + block.length() - 1;
        m_cursor.setPosition(std::min(end + 1, m_doc->characterCount() - 1), Cursor::KeepAnchor);
    }
    caretMoved();
    setPrimarySelection();
}

void TextView::mouseMoveEvent(QMouseEvent *e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const QPoint point = e->position().toPoint();
    // Moves synthesized from touch do not start the timer. A timer already running is left alone,
    // so that real moves do not reset the pace timerEvent() has set.
    if (e->source() == Qt::MouseEventNotSynthesized) {
        // Held past an edge, the view goes on scrolling and selecting by itself.
        if (viewport()->rect().contains(point))
            m_autoScroll.stop();
        else if (!m_autoScroll.isActive())
            m_autoScroll.start(100, this);
    }
    if (m_dragCandidate) {
        if ((point - m_pressPoint).manhattanLength() <= QApplication::startDragDistance())
            return;
        // The gesture is closed before exec(), which returns only when the drag is over.
        m_dragCandidate = false;
        m_pressed = false;
        auto *drag = new QDrag(this);
        drag->setMimeData(createMimeDataFromSelection());
        // The range is copied beforehand because a drop into this view changes m_cursor while
        // exec() runs.
        const Cursor dragged = m_cursor;
        // A read-only view offers a copy only, so no target can ask for the text to be taken away.
        const Qt::DropAction action =
            drag->exec(m_readOnly ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        // A move into another widget takes the text away from here; a move within is done by the drop.
        if (action == Qt::MoveAction && drag->target() != this && drag->target() != viewport()) {
            Cursor gone(dragged);
            gone.removeSelectedText();
            ensureCursorVisible();
        }
        return;
    }
    const int position = positionAt(point);
    // After a triple click both spans are set, so the line has to be tested before the word.
    if (m_clickedLine.isSet()) {
        extendByLines(position);
    } else if (m_clickedWord.isSet()) {
        extendByWords(position, point.x() - margin + horizontalScrollBar()->value());
    } else if (m_pressed) {
        // No scrolling to the caret here: the timer scrolls, smoothly, as a plain text edit does.
        m_cursor.setPosition(std::clamp(position, 0, m_doc->characterCount() - 1), Cursor::KeepAnchor);
        m_desiredX = -1;
        caretMoved();
    }
}

void TextView::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_autoScroll.isActive()) {
        m_autoScroll.stop();
        ensureCursorVisible();
    }
    if (e->button() != Qt::LeftButton)
        return;
    // The press was in the selection and the pointer never went far enough for a drag, so it was a
    // plain click: the caret goes there now. Clearing m_pressed skips the primary selection below.
    if (m_dragCandidate) {
        m_dragCandidate = false;
        m_pressed = false;
        stopMouseSelection();
        moveTo(positionAt(e->position().toPoint()), false);
    }
    if (m_pressed) {
        m_pressed = false;
        setPrimarySelection();
    }
}

void TextView::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_dragCandidate = false;
    const QPoint point = e->position().toPoint();
    const int position = positionAt(point);
    const auto [rowStart, rowEnd] = rowRange(position);
    // An empty row has no word: the caret only moves there.
    const auto [first, end] = rowStart < rowEnd ? wordAround(*m_doc, position) : std::pair{position, position};
    {
        m_cursor.setPosition(first);
        m_cursor.setPosition(end, Cursor::KeepAnchor);
    }
    m_desiredX = -1;
    m_clickedLine = {};
    // From here a drag with the button still down extends by words. m_pressed stays unset, so the
    // span alone steers mouseMoveEvent().
    m_clickedWord = {first, end};
    m_tripleClickPoint = point;
    // A left press before this timer runs out, and close to the same point, counts as the third
    // click.
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    caretMoved();
    setPrimarySelection();
}

void TextView::timerEvent(QTimerEvent *e)
{
    if (e->timerId() == m_blink.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
    } else if (e->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
    } else if (e->timerId() == m_autoScroll.timerId()) {
        // Where the pointer is now, as a plain text edit reads it: the faster the further out.
        const QRect visible = viewport()->rect();
        const QPoint global = QCursor::pos();
        const QPoint at = viewport()->mapFromGlobal(global);
        // A pointer held still sends no events, so one is made up to let the selection follow the
        // text as it scrolls. If the pointer is back inside, this call stops the timer and the
        // distances below come out negative.
        QMouseEvent move(QEvent::MouseMove, at, viewport()->mapTo(viewport()->window(), at), global, Qt::LeftButton,
                         Qt::LeftButton, QGuiApplication::keyboardModifiers());
        mouseMoveEvent(&move);
        // How far the pointer is outside, negative when inside. In a view from 0 to 399, y 430
        // gives 430 - 400 = 30, y 200 gives -200, and y -1 gives 0.
        const int deltaY = std::max(at.y() - visible.top(), visible.bottom() - at.y()) - visible.height();
        const int deltaX = std::max(at.x() - visible.left(), visible.right() - at.x()) - visible.width();
        int delta = std::max(deltaX, deltaY);
        if (delta >= 0) {
            delta = std::max(delta, 7);
            // The wait falls with the square of the distance: 7 or less gives 4900 / 49 = 100 ms,
            // 30 gives 5 ms, and beyond 70 the division gives 0, so the timer fires as soon as the
            // event loop is free.
            m_autoScroll.start(4900 / (delta * delta), this);
            if (deltaY > 0)
                verticalScrollBar()->triggerAction(at.y() < visible.center().y()
                                                       ? QAbstractSlider::SliderSingleStepSub
                                                       : QAbstractSlider::SliderSingleStepAdd);
            if (deltaX > 0)
                horizontalScrollBar()->triggerAction(at.x() < visible.center().x()
                                                         ? QAbstractSlider::SliderSingleStepSub
                                                         : QAbstractSlider::SliderSingleStepAdd);
        }
    } else {
        QAbstractScrollArea::timerEvent(e);
    }
}

void TextView::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu menu(this);
    const bool selection = m_cursor.hasSelection();
    // The clipboard may have no data to give, hence the null test where Paste is enabled.
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    auto add = [&](const QString &text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QAction *a = menu.addAction(text, this, slot);
        a->setShortcut(key);
        a->setEnabled(enabled);
    };
    add(tr("&Undo"), QKeySequence::Undo, !m_readOnly && m_doc->isUndoAvailable(), &TextView::undo);
    add(tr("&Redo"), QKeySequence::Redo, !m_readOnly && m_doc->isRedoAvailable(), &TextView::redo);
    menu.addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, !m_readOnly && selection, &TextView::cut);
    add(tr("&Copy"), QKeySequence::Copy, selection, &TextView::copy);
    add(tr("&Paste"), QKeySequence::Paste, !m_readOnly && clip && clip->hasText(), &TextView::paste);
    QAction *del = menu.addAction(tr("Delete"), this, [this] {
        editGroup(EditKind::Other, [this] { m_cursor.removeSelectedText(); });
        ensureCursorVisible();
    });
    del->setEnabled(!m_readOnly && selection);
    menu.addSeparator();
    // An empty document still counts one position, so more than 1 means that there is text to
    // select.
    add(tr("Select All"), QKeySequence::SelectAll, m_doc->characterCount() > 1, &TextView::selectAll);
    // Sent once the entries are in and before the menu opens, so that receivers can change it. The
    // menu lives on the stack, so the pointer must not be kept.
    Q_EMIT contextMenuAboutToShow(&menu);
    menu.exec(e->globalPos());
}

void TextView::dragEnterEvent(QDragEnterEvent *e)
{
    if (m_readOnly || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent *e)
{
    if (m_readOnly || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    // The place where the text would land, kept while a drag is over the view; -1 means no drag
    // is.
    m_dropPosition = positionAt(e->position().toPoint());
    viewport()->update();
    e->acceptProposedAction();
}

void TextView::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropPosition = -1;
    viewport()->update();
}

void TextView::dropEvent(QDropEvent *e)
{
    m_dropPosition = -1;
    if (m_readOnly || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    const int position = positionAt(e->position().toPoint());
    const bool fromHere = e->source() == this;
    // Text dragged within the view is moved, unless Ctrl is held, which makes it a copy.
    const bool move = fromHere && !(e->modifiers() & Qt::ControlModifier);
    if (fromHere && position >= m_cursor.selectionStart() && position <= m_cursor.selectionEnd()) {
        // Dropped onto itself: nothing moves, and the selection becomes a caret at its end.
        moveTo(m_cursor.selectionEnd(), false);
        e->ignore();
        viewport()->update();
        return;
    }
    // Keeps the old range, since m_cursor goes to the drop position and can no longer tell what to
    // remove.
    Cursor dragged = m_cursor;
    QString text = e->mimeData()->text();
    // A move frees the room of the text it takes away: the rule sees it as replaced while it is
    // still the selection, so under a length limit the whole dragged text arrives.
    if (move && m_rule)
        text = m_rule(text, TextSource::Drop, m_cursor);
    // One undo step: the text arrives at the new place, then leaves its old one (the order a
    // plain text edit takes, so undo and redo leave the caret where its do).
    {
        const FlagSet own(m_ownEdit);
        TextBuffer::Transaction edit(m_doc->buffer());
        m_cursor.setPosition(position);
        const int before = m_doc->characterCount();
        // Text being moved has already been through m_rule above, so it is inserted as it stands.
        if (move)
            insertRuledText(text, TextSource::Drop);
        else
            insertUserText(text, TextSource::Drop);
        if (move) {
            // The old range shifts by what was really inserted, measured from the count because
            // the rule may change the length. With 10 to 15 dragged to 3, five new characters put
            // the old text at 15 to 20; dragged to 30, it stays at 10 to 15.
            dragged.adjust(position, 0, m_doc->characterCount() - before);
            const int caret = m_cursor.position();
            const int gone = dragged.selectionEnd() - dragged.selectionStart();
            dragged.removeSelectedText();
            // Removing text ahead of the caret pulls it back by that much: a caret at 35 after a
            // drop at 30 ends at 30. When the old text lay behind the drop, the caret stays.
            m_cursor.setPosition(dragged.position() < caret ? caret - gone : caret);
        }
        edit.finish();
    }
    m_lastEdit = {};
    ensureCursorVisible();
    // This action is what exec() returns in mouseMoveEvent(). That code also checks the target, so
    // a move within the view is not removed a second time.
    e->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
    e->accept();
    setFocus();
}

} // namespace tess::editor
