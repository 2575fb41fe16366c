/*
 * Applies edits, undo and caret moves to the document and keeps the layout, scroll bars and screen
 * readers in step with them. A change to the document comes back through contentsChanged(),
 * whoever made it; m_ownEdit tells that handler whether the view's cursor places itself or has to
 * be shifted. Edits by the user go through editGroup(), which decides if they join the previous
 * undo step. Caret changes end in caretMoved(), which compares with the last reported place and
 * announces only a real difference.
 */
#include "textview.h"

#include "flagset.h"
#include "motion.h"
#include "textviewaccessible.h"
#include "viewlayout.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tess::editor {

// At the start of every program with views, before a screen reader can ask one for its interface.
Q_COREAPP_STARTUP_FUNCTION(installAccessibleFactory)

TextView::TextView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_doc(new Document(this))
    , m_layout(*m_doc)
{
    QTextOption option = m_doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_doc->setDefaultTextOption(option);
    m_layout.setFont(font());
    m_cursor = Cursor(m_doc);
    // Kept for textOptionMayHaveChanged(), which compares later options with these two values.
    m_alignment = int(option.alignment());
    m_tabStop = option.tabStopDistance();
    connect(m_doc, &Document::contentsChange, this, &TextView::contentsChanged);
    connect(m_doc, &Document::textOptionChanged, this, &TextView::textOptionMayHaveChanged);

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
    updateScrollBars();
}

TextView::~TextView()
{
    // The document is a child of the view and is destroyed by the base class, after the members
    // here are gone. A signal from it by then must not reach a slot that uses them.
    disconnect(m_doc, nullptr, this, nullptr);
}

void TextView::textOptionMayHaveChanged()
{
    const QTextOption option = m_doc->defaultTextOption();
    // Only alignment and tab distance count here; a signal that leaves both alone keeps the lines
    // already laid out.
    if (int(option.alignment()) != m_alignment || option.tabStopDistance() != m_tabStop) {
        m_alignment = int(option.alignment());
        m_tabStop = option.tabStopDistance();
        m_layout.invalidate();
        viewport()->update();
    }
}

void TextView::contentsChanged(int from, int removed, int added)
{
    // An edit through m_cursor has already moved it, and adjusting it again would shift it twice.
    // Edits by others, such as a screen reader's, need the shift.
    if (!m_ownEdit)
        m_cursor.adjust(from, removed, added);
    m_directionBlock = -1;
    // The layout must know of the change before place() and updateScrollBars() ask it about the
    // new text.
    m_layout.contentsChanged(from, removed, added);
    if (!m_layout.wraps()) {
        // The edited lines are measured now, not at the next paint: measured later, the
        // horizontal range would shrink under them first and pull the scroll back.
        const Block first = m_doc->findBlock(from);
        const Block last = m_doc->findBlock(from + added);
        // Only the first and last changed lines are measured here, so a large paste does not lay
        // out the lines between them.
        m_layout.place(first, 0);
        if (last.isValid() && !(last == first))
            m_layout.place(last, 0);
    }
    Q_EMIT textChanged();
    updateScrollBars();
    viewport()->update();
    if (QAccessible::isActive()) {
        const QString inserted = m_doc->text(from, from + added);
        // The removed text is gone; its length is what readers need.
        const QString gone(removed, u' ');
        if (removed == 0) {
            QAccessibleTextInsertEvent e(this, from, inserted);
            QAccessible::updateAccessibility(&e);
        } else if (added == 0) {
            QAccessibleTextRemoveEvent e(this, from, gone);
            QAccessible::updateAccessibility(&e);
        } else {
            QAccessibleTextUpdateEvent e(this, from, gone, inserted);
            QAccessible::updateAccessibility(&e);
        }
    }
    caretMoved();
}

void TextView::setTextCursor(const Cursor &cursor)
{
    if (cursor.document() != m_doc)
        return;
    // A cursor of another document was turned away above, since its positions mean nothing in this
    // one.
    m_cursor = cursor;
    m_desiredX = -1;
    caretMoved();
    ensureCursorVisible();
}

void TextView::setPlainText(const QString &text)
{
    setLines(TextLines::fromText(text));
}

void TextView::setLines(TextLines lines)
{
    {
        // The flag covers only the replacement: the old cursor is not adjusted to the new text,
        // because a fresh one takes its place just below.
        const FlagSet own(m_ownEdit);
        m_doc->setLines(std::move(lines));
    }
    m_cursor = Cursor(m_doc);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_desiredX = -1;
    caretMoved();
}

QString TextView::toPlainText() const
{
    // characterCount() is one more than the last caret position, so the text ends at count - 1.
    return m_doc->text(0, m_doc->characterCount() - 1);
}

void TextView::editGroup(EditKind kind, const std::function<void()> &change)
{
    // Typing, and runs of Backspace or Delete, undo as one step, as in a plain text edit;
    // each step is an edit block of its own, so the cursor never lays the line out.
    // Typing also joins a paste or the typing over a selection just before it.
    const bool follows = kind == m_lastEdit.kind || (kind == EditKind::Typing && m_lastEdit.kind == EditKind::Inserted);
    // The caret and the number of undo steps must be just as the last edit left them, so a caret
    // move or another edit ends the run. With an empty history, typing "a" at 0 records position 1
    // and 1 step; "b" typed at 1 joins it, but typed at 0 it starts a new step.
    const bool join = (kind == EditKind::Typing || kind == EditKind::Backspace || kind == EditKind::Delete) &&
                      follows && !m_cursor.hasSelection() && m_cursor.position() == m_lastEdit.position &&
                      m_doc->availableUndoSteps() == m_lastEdit.undoSteps && m_lastEdit.undoSteps > 0;
    {
        // Declared before the transaction, so the flag is still set when the end of the edit
        // reports the change to contentsChanged().
        const FlagSet own(m_ownEdit);
        TextBuffer::Transaction edit(m_doc->buffer(), join ? TextBuffer::Step::JoinPrevious : TextBuffer::Step::New);
        change();
        edit.finish();
    }
    // Read after finish(), so that the count includes the step just made.
    m_lastEdit = {kind, m_cursor.position(), m_doc->availableUndoSteps()};
}

// cut(), undo(), redo() and insertUserText() refuse to work while this is set; setPlainText(),
// setLines() and clear() still replace the text.
void TextView::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    viewport()->update();
}

void TextView::setLineWrapMode(LineWrapMode mode)
{
    if (mode == m_wrapMode)
        return;
    m_wrapMode = mode;
    // The layout gets the width between the margins, one on each side.
    m_layout.setWidth(viewport()->width() - 2 * margin, mode == WidgetWidth);
    // The old sideways offset belongs to the other way of laying out lines.
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void TextView::clear()
{
    setPlainText(QString());
}

// The caret goes to the end, but the view does not scroll there.
void TextView::selectAll()
{
    m_cursor.setPosition(0);
    m_cursor.setPosition(m_doc->characterCount() - 1, Cursor::KeepAnchor);
    caretMoved();
}

// The caller owns the result; copy() hands it to the clipboard, which takes it over.
QMimeData *TextView::createMimeDataFromSelection() const
{
    auto *mime = new QMimeData;
    mime->setText(m_cursor.selectedText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return mime;
}

void TextView::copy()
{
    if (m_cursor.hasSelection())
        QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TextView::cut()
{
    if (m_readOnly || !m_cursor.hasSelection())
        return;
    // Must come before the removal, which leaves nothing selected to copy.
    copy();
    editGroup(EditKind::Other, [this] { m_cursor.removeSelectedText(); });
    ensureCursorVisible();
}

void TextView::paste()
{
    // The clipboard may have no data to give. A read-only view is turned away in insertUserText().
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (mime && mime->hasText())
        insertUserText(mime->text(), TextSource::Paste);
}

void TextView::undo()
{
    if (m_readOnly)
        return;
    int caret;
    {
        const FlagSet own(m_ownEdit);
        caret = m_doc->undo();
    }
    // A negative result names no place, and the caret stays where it was.
    if (caret >= 0)
        m_cursor.setPosition(caret);
    // The cleared record matches no caret position or step count, so the next key typed starts a
    // step of its own.
    m_lastEdit = {};
    caretMoved();
    ensureCursorVisible();
}

void TextView::redo()
{
    if (m_readOnly)
        return;
    int caret;
    {
        const FlagSet own(m_ownEdit);
        caret = m_doc->redo();
    }
    // The document says where the redone change leaves the caret, as for undo().
    if (caret >= 0)
        m_cursor.setPosition(caret);
    m_lastEdit = {};
    caretMoved();
    ensureCursorVisible();
}

bool TextView::insertUserText(const QString &text, TextSource source)
{
    if (m_readOnly)
        return false;
    // The rule sees m_cursor with its selection still in place, so it can take into account the
    // text about to be replaced.
    return insertRuledText(ruledText(text, source, m_cursor), source);
}

bool TextView::insertRuledText(const QString &t, TextSource source)
{
    if (t.isEmpty())
        return false;
    const bool breaks = t.contains(u'\n') || t.contains(u'\r');
    // A typed "a" with nothing selected stays Typing and can join the step before it. The same
    // letter pasted, or typed over a selection, is Inserted: it starts a step that later typing
    // may join. Nothing joins a typed Enter.
    EditKind kind = EditKind::Typing;
    if ((t == u"\n" || t == u"\r\n") && source == TextSource::Typed)
        kind = EditKind::Other; // Enter: a step of its own
    else if (breaks || m_cursor.hasSelection() || source == TextSource::Paste || source == TextSource::Drop)
        kind = EditKind::Inserted;
    editGroup(kind, [&] { m_cursor.insertText(t); });
    m_desiredX = -1;
    // Inside a larger edit (a drop) the view hears of the change only at its end; the caret
    // is brought into view then.
    if (!m_doc->buffer().isEditing())
        ensureCursorVisible();
    return true;
}

// Rows and places ---------------------------------------------------------------------

void TextView::moveTo(int position, bool select, bool keepDesiredX)
{
    // Callers may pass positions outside the text; the last valid one is characterCount() - 1.
    position = std::clamp(position, 0, m_doc->characterCount() - 1);
    m_cursor.setPosition(position, select ? Cursor::KeepAnchor : Cursor::MoveAnchor);
    if (!keepDesiredX)
        m_desiredX = -1;
    caretMoved();
    ensureCursorVisible();
}

void TextView::caretMoved()
{
    const int position = m_cursor.position();
    const int anchor = m_cursor.anchor();
    // An edit can arrive here twice, from contentsChanged() and from the method that made it; the
    // second call ends here if nothing moved since.
    if (position == m_lastPosition && anchor == m_lastAnchor)
        return;
    restartBlink();
    viewport()->update();
    if (!m_paging)
        m_pageY = -1;
    // As in a plain text edit: a caret moving without a selection changes none.
    const bool selectionChangedToo = m_cursor.hasSelection() || m_lastAnchor != m_lastPosition;
    // Stored after the comparison above has used the old pair, and before the events and the
    // signal, so that a slot that moves the caret again is compared with the new place. Going from
    // 3 to 7 selected to a bare caret at 7 still counts as a selection change, because the old
    // anchor and position differed.
    m_lastPosition = position;
    m_lastAnchor = anchor;
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent e(this, position);
        QAccessible::updateAccessibility(&e);
        if (selectionChangedToo) {
            QAccessibleTextSelectionEvent s(this, m_cursor.selectionStart(), m_cursor.selectionEnd());
            s.setCursorPosition(position);
            QAccessible::updateAccessibility(&s);
        }
    }
    Q_EMIT cursorPositionChanged();
}

void TextView::setSelection(int anchor, int position)
{
    // Sets both ends; the second call then moves only the caret. caretMoved() runs once, after
    // both, so the state in between is not announced.
    m_cursor.setPosition(anchor);
    m_cursor.setPosition(position, Cursor::KeepAnchor);
    m_desiredX = -1;
    caretMoved();
    ensureCursorVisible();
}

void TextView::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::FontChange) {
        // The layout keeps a font of its own, and new row heights and widths also change the
        // scroll ranges.
        m_layout.setFont(font());
        updateScrollBars();
        viewport()->update();
    } else if (e->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(e);
}

} // namespace tess::editor
