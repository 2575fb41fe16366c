/*
 * Turns key presses and input method events into caret moves, edits and page scrolls. A key press
 * is tried as a movement first, and reaches the editing code only when no movement matches and the
 * view is writable. Vertical moves share the column held in m_desiredX and paging also the height
 * held in m_pageY; a negative value in either means that none is held. Caret positions run from 0
 * to characterCount() - 1, which is why that bound appears wherever a position is computed.
 */
#include "textview.h"

#include "motion.h"
#include "viewlayout.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// The keyboard and the input method: what a key moves, edits or pages.

namespace tess::editor {

// The programmatic way to move the caret, which navigate() also uses for the moves it does not
// handle itself. The direction is resolved before the switch, so in a right-to-left block Left
// runs the Right case and goes to the next character.
void TextView::moveCursor(MoveOperation operation, Cursor::MoveMode mode)
{
    const bool select = mode == Cursor::KeepAnchor;
    const int p = m_cursor.position();
    switch (inLineDirection(operation)) {
    case Start: moveTo(0, select); break;
    case End: moveTo(m_doc->characterCount() - 1, select); break;
    case StartOfBlock: moveTo(m_cursor.block().position(), select); break;
    // A block's length counts its separator, so the last caret place in it is one less. A block at
    // 10 with length 6 ends at 15, and 16 would already be the next block.
    case EndOfBlock: moveTo(m_cursor.block().position() + m_cursor.block().length() - 1, select); break;
    case StartOfLine: moveTo(rowRange(p).first, select); break;
    case EndOfLine: moveTo(rowRange(p).second, select); break;
    case Left: moveTo(previousCharacter(*m_doc, p), select); break;
    case Right: moveTo(nextCharacter(*m_doc, p), select); break;
    case WordLeft: moveTo(previousWord(*m_doc, p), select); break;
    case WordRight: moveTo(nextWord(*m_doc, p), select); break;
    case Up:
    case Down: {
        // The column is taken from the caret afresh on each call, so a run of Up or Down through a
        // short row does not come back to the wider column. navigate() keeps m_desiredX for that.
        const RowPlace here = rowPlace(p);
        moveTo(positionAtRow(here.row + (operation == Up ? -1 : 1), here.x), select);
        break;
    }
    case NextPage:
    case PreviousPage: page(operation == NextPage ? 1 : -1, select); break;
    }
}

// Swaps left and right where the caret's block reads right to left, so that the arrows follow the
// screen while the motion functions work in text order. Other operations pass through unchanged.
TextView::MoveOperation TextView::inLineDirection(MoveOperation operation) const
{
    if (operation != Left && operation != Right && operation != WordLeft && operation != WordRight)
        return operation;
    const Block block = m_cursor.block();
    // The direction is worked out once per block, so that an arrow held down does not read the
    // text again at each step. The cache is keyed by block number alone: a text change under the
    // same number shows up only once m_directionBlock is reset.
    if (block.blockNumber() != m_directionBlock) {
        m_directionRtl = readsRightToLeft(*m_doc, block.position());
        m_directionBlock = block.blockNumber();
    }
    if (!m_directionRtl)
        return operation;
    switch (operation) {
    case Left: return Right;
    case Right: return Left;
    case WordLeft: return WordRight;
    default: return WordLeft;
    }
}

bool TextView::event(QEvent *event)
{
    // Accepting the override makes Qt deliver the key as an ordinary key press instead of firing a
    // window or menu shortcut bound to it. Without this, a single-letter shortcut elsewhere in the
    // window would swallow typing.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is dropped so that digits typed there count as plain keys. Key codes
        // below Key_Escape are the ones for printable characters.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool plain = mods == Qt::NoModifier || mods == Qt::ShiftModifier;
        if ((plain && key->key() < Qt::Key_Escape) || key->matches(QKeySequence::Copy) ||
            key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) ||
            key->matches(QKeySequence::Redo) || key->matches(QKeySequence::SelectAll) ||
            key->matches(QKeySequence::MoveToNextWord) || key->matches(QKeySequence::MoveToPreviousWord) ||
            key->matches(QKeySequence::SelectNextWord) || key->matches(QKeySequence::SelectPreviousWord) ||
            key->matches(QKeySequence::MoveToStartOfDocument) || key->matches(QKeySequence::MoveToEndOfDocument) ||
            key->matches(QKeySequence::SelectStartOfDocument) || key->matches(QKeySequence::SelectEndOfDocument) ||
            key->matches(QKeySequence::DeleteStartOfWord) || key->matches(QKeySequence::DeleteEndOfWord) ||
            key->matches(QKeySequence::DeleteEndOfLine)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Returning false makes Qt hand Tab to keyPressEvent(), where edit() inserts it. A read-only view
// has no use for the character, so there Tab moves the focus whatever m_tabChangesFocus says.
bool TextView::focusNextPrevChild(bool next)
{
    if (!m_tabChangesFocus && !m_readOnly)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Runs the movement bound to a key, and returns false with nothing changed when there is none, so
// that the caller can try the key as an edit. A movement that has nowhere to go still returns
// true.
bool TextView::navigate(QKeyEvent *e)
{
    struct Step
    {
        QKeySequence::StandardKey key;
        MoveOperation operation;
        bool select;
    };
    static const Step steps[] = {
        {QKeySequence::MoveToNextChar, Right, false},
        {QKeySequence::MoveToPreviousChar, Left, false},
        {QKeySequence::SelectNextChar, Right, true},
        {QKeySequence::SelectPreviousChar, Left, true},
        {QKeySequence::MoveToNextWord, WordRight, false},
        {QKeySequence::MoveToPreviousWord, WordLeft, false},
        {QKeySequence::SelectNextWord, WordRight, true},
        {QKeySequence::SelectPreviousWord, WordLeft, true},
        {QKeySequence::MoveToNextLine, Down, false},
        {QKeySequence::MoveToPreviousLine, Up, false},
        {QKeySequence::SelectNextLine, Down, true},
        {QKeySequence::SelectPreviousLine, Up, true},
        {QKeySequence::MoveToStartOfLine, StartOfLine, false},
        {QKeySequence::MoveToEndOfLine, EndOfLine, false},
        {QKeySequence::SelectStartOfLine, StartOfLine, true},
        {QKeySequence::SelectEndOfLine, EndOfLine, true},
        {QKeySequence::MoveToStartOfDocument, Start, false},
        {QKeySequence::MoveToEndOfDocument, End, false},
        {QKeySequence::SelectStartOfDocument, Start, true},
        {QKeySequence::SelectEndOfDocument, End, true},
        {QKeySequence::MoveToNextPage, NextPage, false},
        {QKeySequence::MoveToPreviousPage, PreviousPage, false},
        {QKeySequence::SelectNextPage, NextPage, true},
        {QKeySequence::SelectPreviousPage, PreviousPage, true},
    };
    // Matching goes by the platform's standard bindings, not by key codes, and the first entry
    // that matches wins.
    const Step *step =
        std::find_if(std::begin(steps), std::end(steps), [&](const Step &s) { return e->matches(s.key); });
    if (step == std::end(steps))
        return false;
    const int p = m_cursor.position();
    switch (step->operation) {
    case Left:
    case Right:
        // An arrow without Shift first collapses the selection to its edge.
        if (m_cursor.hasSelection() && !step->select) {
            // The edge is chosen by reading direction. With 4 to 9 selected, the left arrow goes
            // to 4 in left-to-right text and to 9 in right-to-left text, the left edge on screen
            // in both cases.
            moveTo(inLineDirection(step->operation) == Left ? m_cursor.selectionStart() : m_cursor.selectionEnd(),
                   false);
            return true;
        }
        break;
    case Up:
    case Down: {
        const RowPlace here = rowPlace(p);
        // The first vertical step stores the column and later ones reuse it, so going from x 300
        // through a row only 50 wide leads back to 300 on the next long row.
        if (m_desiredX < 0)
            m_desiredX = here.x;
        const int target = here.row + (step->operation == Up ? -1 : 1);
        // Past the first or last row a selection goes on to the start or end of the text.
        if (target < 0) {
            if (step->select)
                moveTo(0, true);
        } else if (target >= m_layout.rowCount()) {
            if (step->select)
                moveTo(m_doc->characterCount() - 1, true);
        } else
            moveTo(positionAtRow(target, m_desiredX), step->select, true);
        // Without Shift, a step past the first or last row moves nothing, but the key still counts
        // as handled and is not offered to edit().
        return true;
    }
    case NextPage:
    case PreviousPage: page(step->operation == NextPage ? 1 : -1, step->select); return true;
    default: break;
    }
    moveCursor(step->operation, step->select ? Cursor::KeepAnchor : Cursor::MoveAnchor);
    return true;
}

void TextView::page(int sign, bool select)
{
    // As a plain text edit pages: the view scrolls by the rows wholly in view, the caret keeps
    // its column and its place on screen; on the first or last page it goes to the first or
    // last row.
    ensureCursorVisible();
    if (m_layout.wraps()) {
        // Rows not drawn yet count as estimated (keys held down page before any paint): the
        // page scrolled over and the one the caret lands in are laid out first, so that a page
        // is as many rows as drawn. Rows laid out above the top move it down; it stays put.
        const int topPosition = positionAtRow(topRow(), 0);
        // The top of the view is remembered as a text position, because laying out rows can change
        // the row numbers while the position stays valid.
        const Block topBlock = m_doc->findBlock(topPosition);
        const int pageRows = visibleRows() + 1;
        if (sign > 0)
            m_layout.settleBelow(topBlock, topPosition - topBlock.position(), 2 * pageRows);
        else
            m_layout.settleAbove(topBlock, topPosition - topBlock.position(), pageRows + 1);
        // The scroll range must be brought up to date first: a scroll bar clamps its value to its
        // range, so with the old range the restored top row could be cut short.
        updateScrollBars();
        verticalScrollBar()->setValue(rowPlace(topPosition).row);
    }
    const qreal rowHeight = m_layout.rowHeight();
    const int top = topRow();
    const int height = viewport()->height();
    const int inset = topInset();
    if (m_desiredX < 0)
        m_desiredX = rowPlace(m_cursor.position()).x;
    // Successive pages start from the height of the first one, so rounding to whole rows does not
    // add up and make the caret drift on screen.
    const int startY = m_pageY >= 0 ? m_pageY : positionRect(m_cursor.position()).top();
    int lastY = startY;
    const int rows = m_layout.rowCount();
    if (sign > 0) {
        // With rows 20 high and a view of 405, fit is 20. At exactly 400 it is 19, so one row of
        // the old page stays in sight.
        const int fit = int(std::floor((height - 1) / rowHeight));
        // On the last page nothing scrolls and the height is set to the bottom edge, which drives
        // the target past the end for the clamp below to bring back. With 100 rows, 95 at the top
        // and a height of 400, the target is 95 + 20 = 115 and becomes 99.
        if (top + fit >= rows)
            lastY = height - 1 + inset;
        else
            verticalScrollBar()->setValue(top + fit);
    } else {
        if (top == 0)
            lastY = 0;
        verticalScrollBar()->setValue(std::max(0, top - int(std::floor((height - inset) / rowHeight))));
    }
    // Top row and inset are read again because the scroll bar may have stopped short of the value
    // asked for.
    const int newTop = topRow();
    const int newInset = topInset();
    const int caretRow = rowPlace(m_cursor.position()).row;
    // Rounding goes with the direction of travel: an offset of 30 with rows 20 high gives row 2 of
    // the view when paging down and row 1 when paging up.
    int target = sign > 0 ? newTop + int(std::ceil((lastY - newInset) / rowHeight))
                          : newTop + int(std::floor((lastY - newInset) / rowHeight));
    // The caret moves at least one row, and never the other way.
    target = sign > 0 ? std::clamp(std::max(target, caretRow + 1), caretRow, rows - 1)
                      : std::clamp(std::min(target, caretRow - 1), 0, caretRow);
    // The flag is up for this one move only, so that code reached from moveTo() can tell paging
    // from other moves.
    m_paging = true;
    moveTo(positionAtRow(target, m_desiredX), select, true);
    m_paging = false;
    // Stored after the move, so it holds whatever the move did to it. It is startY and not lastY,
    // so a jump to the first or last row does not replace the height the caret had before.
    m_pageY = startY;
    if (select)
        setPrimarySelection();
}

// Deletes from the caret to position as one edit group. When text is selected, the selection goes
// instead, position is ignored and the edit is no longer counted as a Delete or Backspace.
void TextView::deleteTo(int position, EditKind kind)
{
    if (m_cursor.hasSelection())
        kind = EditKind::Other;
    editGroup(kind, [&] {
        if (!m_cursor.hasSelection())
            m_cursor.setPosition(position, Cursor::KeepAnchor);
        m_cursor.removeSelectedText();
    });
    m_desiredX = -1;
    ensureCursorVisible();
}

// Expects a writable view, which keyPressEvent() checks. The named shortcuts are tested before the
// plain text case at the end, and false means that the key was not used.
bool TextView::edit(QKeyEvent *e)
{
    const int p = m_cursor.position();
    if (e->matches(QKeySequence::Undo))
        undo();
    else if (e->matches(QKeySequence::Redo))
        redo();
    else if (e->matches(QKeySequence::Cut))
        cut();
    else if (e->matches(QKeySequence::Paste))
        paste();
    else if (e->matches(QKeySequence::DeleteStartOfWord))
        deleteTo(previousWord(*m_doc, p), EditKind::Other);
    else if (e->matches(QKeySequence::DeleteEndOfWord))
        deleteTo(nextWord(*m_doc, p), EditKind::Other);
    else if (e->matches(QKeySequence::DeleteEndOfLine)) {
        // To the end of the caret's line, from the anchor where text is selected.
        const Block block = m_doc->findBlock(p);
        // The line break is never part of the range. In a block at 10 with length 6 and the caret
        // at 12, 12 to 15 goes; with the caret at 15 and nothing selected, the range is empty and
        // the lines are not joined.
        editGroup(EditKind::Other, [&] {
            m_cursor.setPosition(block.position() + block.length() - 1, Cursor::KeepAnchor);
            m_cursor.removeSelectedText();
        });
        m_desiredX = -1;
        ensureCursorVisible();
    } else if (e->matches(QKeySequence::Delete))
        deleteTo(nextCharacter(*m_doc, p), EditKind::Delete);
    else if (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        // One code unit back, as a plain text edit does (so a combining mark goes alone),
        // but never half of a surrogate pair.
        int to = std::max(0, p - 1);
        // For a pair at 5 and 6 with the caret at 7, the first guess is 6, the low half, so it
        // steps back to 5 and both units go together.
        if (to > 0 && m_doc->characterAt(to).isLowSurrogate() && m_doc->characterAt(to - 1).isHighSurrogate())
            --to;
        deleteTo(to, EditKind::Backspace);
    } else if (e->matches(QKeySequence::InsertParagraphSeparator))
        insertUserText(QStringLiteral("\n"), TextSource::Typed);
    else if (e->matches(QKeySequence::InsertLineSeparator))
        insertUserText(QString(QChar::LineSeparator), TextSource::Typed);
    else if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::NoModifier && !m_tabChangesFocus)
        insertUserText(QStringLiteral("\t"), TextSource::Typed);
    else {
        const QString text = e->text();
        const Qt::KeyboardModifiers mods = e->modifiers();
        // Ctrl together with Alt is let through because AltGr arrives that way on Windows, and
        // characters typed with it must be inserted. Ctrl alone is a command and not text.
        const bool control = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
        if (text.isEmpty() || control || !text.at(0).isPrint())
            return false;
        insertUserText(text, TextSource::Typed);
    }
    return true;
}

// Selecting all, copying and moving work in a read-only view too. An ignored key goes on to the
// parent widget.
void TextView::keyPressEvent(QKeyEvent *e)
{
    restartBlink();
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (e->matches(QKeySequence::Copy)) {
        copy();
        e->accept();
        return;
    } else if (e->matches(QKeySequence::MoveToNextPage) || e->matches(QKeySequence::MoveToPreviousPage) ||
               e->matches(QKeySequence::SelectNextPage) || e->matches(QKeySequence::SelectPreviousPage)) {
        // Paging sets the primary selection itself, and only when it selects.
        navigate(e);
        e->accept();
        return;
    } else if (!navigate(e) && (m_readOnly || !edit(e))) {
        // Read-only, a paste too is left to the parent, as in a plain text edit.
        e->ignore();
        return;
    }
    // As in a plain text edit, what the keys leave selected is the primary selection.
    setPrimarySelection();
    e->accept();
}

void TextView::inputMethodEvent(QInputMethodEvent *e)
{
    if (m_readOnly) {
        e->ignore();
        return;
    }
    // The replacement range counts from the caret: start -3 and length 3 with the caret at 10
    // selects 7 to 10. When text is committed as well, the range stays selected for
    // insertUserText() to replace; otherwise it is removed here.
    if (e->replacementLength() > 0) {
        const int from = m_cursor.position() + e->replacementStart();
        m_cursor.setPosition(std::clamp(from, 0, m_doc->characterCount() - 1));
        m_cursor.setPosition(std::clamp(from + e->replacementLength(), 0, m_doc->characterCount() - 1),
                             Cursor::KeepAnchor);
        if (e->commitString().isEmpty())
            editGroup(EditKind::Other, [this] { m_cursor.removeSelectedText(); });
    }
    if (!e->commitString().isEmpty())
        insertUserText(e->commitString(), TextSource::InputMethod);
    m_preedit = e->preeditString();
    QList<QTextLayout::FormatRange> formats;
    for (const QInputMethodEvent::Attribute &a : e->attributes()) {
        // Just the text formats matter for drawing the composed text; other attributes are passed
        // over.
        if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (f.isValid())
                formats.append({a.start, a.length, f});
        }
    }
    // This comes after the commit, so the composed text is placed at the caret's new position. It
    // goes to the layout and not into the document, and an empty string takes the previous
    // composition away.
    m_layout.setPreedit(m_cursor.position(), m_preedit, formats);
    viewport()->update();
    ensureCursorVisible();
    e->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const Block block = m_cursor.block();
    const int inBlock = m_cursor.position() - block.position();
    // Around the caret only: a line can be megabytes long.
    const int from = std::max(0, inBlock - 512);
    // Positions are given relative to from, to agree with the surrounding text. With the caret
    // 2000 into its block, from is 1488, the reported caret is 512, and the text runs at most 512
    // past the caret, stopping before the block separator.
    switch (query) {
    case Qt::ImEnabled: return !m_readOnly;
    case Qt::ImCursorRectangle: return cursorRect().translated(viewport()->pos());
    case Qt::ImFont: return font();
    case Qt::ImCursorPosition: return inBlock - from;
    // An anchor in another block is pulled to the nearer end of the caret's block, since the input
    // method is told about this block only.
    case Qt::ImAnchorPosition: return std::clamp(m_cursor.anchor() - block.position(), 0, block.length() - 1) - from;
    case Qt::ImSurroundingText:
        return m_doc->text(block.position() + from,
                           std::min(block.position() + block.length() - 1, m_cursor.position() + 512));
    case Qt::ImCurrentSelection:
        // A selection longer than 4096 is reported as empty, which spares copying a large text on
        // each query.
        return m_cursor.selectionEnd() - m_cursor.selectionStart() <= 4096 ? m_cursor.selectedText() : QString();
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImReadOnly: return m_readOnly;
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace tess::editor
