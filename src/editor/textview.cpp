#include "textview.h"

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

namespace {
constexpr int margin = 4;

// Sets a flag for its lifetime, and puts it back on every way out (an edit may throw).
class FlagSet
{
public:
    explicit FlagSet(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    FlagSet(const FlagSet &) = delete;
    FlagSet &operator=(const FlagSet &) = delete;
    ~FlagSet() { m_flag = m_was; }

private:
    bool &m_flag;
    bool m_was;
};
} // namespace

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
    disconnect(m_doc, nullptr, this, nullptr);
}

void TextView::textOptionMayHaveChanged()
{
    const QTextOption option = m_doc->defaultTextOption();
    if (int(option.alignment()) != m_alignment || option.tabStopDistance() != m_tabStop) {
        m_alignment = int(option.alignment());
        m_tabStop = option.tabStopDistance();
        m_layout.invalidate();
        viewport()->update();
    }
}

void TextView::contentsChanged(int from, int removed, int added)
{
    if (!m_ownEdit)
        m_cursor.adjust(from, removed, added);
    m_directionBlock = -1;
    m_layout.contentsChanged(from, removed, added);
    if (!m_layout.wraps()) {
        // The edited lines are measured now, not at the next paint: measured later, the
        // horizontal range would shrink under them first and pull the scroll back.
        const Block first = m_doc->findBlock(from);
        const Block last = m_doc->findBlock(from + added);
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
    m_cursor = cursor;
    m_desiredX = -1;
    caretMoved();
    ensureCursorVisible();
}

void TextView::moveCursor(MoveOperation operation, Cursor::MoveMode mode)
{
    const bool select = mode == Cursor::KeepAnchor;
    const int p = m_cursor.position();
    switch (inLineDirection(operation)) {
    case Start: moveTo(0, select); break;
    case End: moveTo(m_doc->characterCount() - 1, select); break;
    case StartOfBlock: moveTo(m_cursor.block().position(), select); break;
    case EndOfBlock: moveTo(m_cursor.block().position() + m_cursor.block().length() - 1, select); break;
    case StartOfLine: moveTo(rowRange(p).first, select); break;
    case EndOfLine: moveTo(rowRange(p).second, select); break;
    case Left: moveTo(previousCharacter(*m_doc, p), select); break;
    case Right: moveTo(nextCharacter(*m_doc, p), select); break;
    case WordLeft: moveTo(previousWord(*m_doc, p), select); break;
    case WordRight: moveTo(nextWord(*m_doc, p), select); break;
    case Up:
    case Down: {
        const RowPlace here = rowPlace(p);
        moveTo(positionAtRow(here.row + (operation == Up ? -1 : 1), here.x), select);
        break;
    }
    case NextPage:
    case PreviousPage: page(operation == NextPage ? 1 : -1, select); break;
    }
}

TextView::MoveOperation TextView::inLineDirection(MoveOperation operation) const
{
    if (operation != Left && operation != Right && operation != WordLeft && operation != WordRight)
        return operation;
    const Block block = m_cursor.block();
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

void TextView::setPlainText(const QString &text)
{
    setLines(TextLines::fromText(text));
}

void TextView::setLines(TextLines lines)
{
    {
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
    return m_doc->text(0, m_doc->characterCount() - 1);
}

void TextView::editGroup(EditKind kind, const std::function<void()> &change)
{
    // Typing, and runs of Backspace or Delete, undo as one step, as in a plain text edit;
    // each step is an edit block of its own, so the cursor never lays the line out.
    // Typing also joins a paste or the typing over a selection just before it.
    const bool follows = kind == m_lastEdit.kind || (kind == EditKind::Typing && m_lastEdit.kind == EditKind::Inserted);
    const bool join = (kind == EditKind::Typing || kind == EditKind::Backspace || kind == EditKind::Delete) && follows
                   && !m_cursor.hasSelection()
                   && m_cursor.position() == m_lastEdit.position
                   && m_doc->availableUndoSteps() == m_lastEdit.undoSteps && m_lastEdit.undoSteps > 0;
    {
        const FlagSet own(m_ownEdit);
        TextBuffer::Transaction edit(m_doc->buffer(), join ? TextBuffer::Step::JoinPrevious : TextBuffer::Step::New);
        change();
        edit.finish();
    }
    m_lastEdit = {kind, m_cursor.position(), m_doc->availableUndoSteps()};
}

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
    m_layout.setWidth(viewport()->width() - 2 * margin, mode == WidgetWidth);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void TextView::clear()
{
    setPlainText(QString());
}

void TextView::selectAll()
{
    m_cursor.setPosition(0);
    m_cursor.setPosition(m_doc->characterCount() - 1, Cursor::KeepAnchor);
    caretMoved();
}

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
    copy();
    editGroup(EditKind::Other, [this] { m_cursor.removeSelectedText(); });
    ensureCursorVisible();
}

void TextView::paste()
{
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
    if (caret >= 0)
        m_cursor.setPosition(caret);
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
    return insertRuledText(ruledText(text, source, m_cursor), source);
}

bool TextView::insertRuledText(const QString &t, TextSource source)
{
    if (t.isEmpty())
        return false;
    const bool breaks = t.contains(u'\n') || t.contains(u'\r');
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
    QMetaObject::invokeMethod(this, [this] {
        m_scrollBarsPending = false;
        updateScrollBars();
    }, Qt::QueuedConnection);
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

void TextView::moveTo(int position, bool select, bool keepDesiredX)
{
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
    if (position == m_lastPosition && anchor == m_lastAnchor)
        return;
    restartBlink();
    viewport()->update();
    if (!m_paging)
        m_pageY = -1;
    // As in a plain text edit: a caret moving without a selection changes none.
    const bool selectionChangedToo = m_cursor.hasSelection() || m_lastAnchor != m_lastPosition;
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
    if (selectionChangedToo)
        Q_EMIT selectionChanged();
}

void TextView::restartBlink()
{
    // The caret shows at once, whatever phase of its blink it was in.
    if (!m_caretOn && hasFocus())
        viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
    m_caretOn = true;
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
        const qreal y = topInset() + (row - top) * rowHeight;
        if (y + rows * rowHeight >= clip.top() && y <= clip.bottom())
            paintBlock(painter, block, y, std::max(0, top - row), std::min(rows - 1, lastRow - row), clip);
        row += rows;
        block = block.next();
    }
    if (m_layout.takeRowsChanged())
        scrollBarsAfterPaint();

    const bool showCaret = hasFocus() && m_caretOn && !m_readOnly;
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

    ViewLayout::Segment seg = m_layout.wraps() ? m_layout.segmentAtRow(block, firstRow)
                                                : m_layout.segmentAtX(block, scroll - margin);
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
            int start = from - segStart;
            if (m_layout.preeditPosition() >= segStart && m_layout.preeditPosition() <= from)
                start += int(m_preedit.size());
            selections.append({start, to - from, selected});
        }
        const QPointF at(margin + seg.x - scroll, top + seg.row * rowHeight);
        layout->draw(&painter, at, selections, clip);
        if (seg.length == block.length() - 1)
            break;
    }
}

// Events ------------------------------------------------------------------------------

bool TextView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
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

bool TextView::focusNextPrevChild(bool next)
{
    if (!m_tabChangesFocus && !m_readOnly)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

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
    const Step *step = std::find_if(std::begin(steps), std::end(steps), [&](const Step &s) { return e->matches(s.key); });
    if (step == std::end(steps))
        return false;
    const int p = m_cursor.position();
    switch (step->operation) {
    case Left:
    case Right:
        // An arrow without Shift first collapses the selection to its edge.
        if (m_cursor.hasSelection() && !step->select) {
            moveTo(inLineDirection(step->operation) == Left ? m_cursor.selectionStart() : m_cursor.selectionEnd(),
                   false);
            return true;
        }
        break;
    case Up:
    case Down: {
        const RowPlace here = rowPlace(p);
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
        return true;
    }
    case NextPage:
    case PreviousPage: page(step->operation == NextPage ? 1 : -1, step->select); return true;
    default:
        break;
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
    const qreal rowHeight = m_layout.rowHeight();
    const int top = topRow();
    const int height = viewport()->height();
    const int inset = topInset();
    if (m_desiredX < 0)
        m_desiredX = rowPlace(m_cursor.position()).x;
    const int startY = m_pageY >= 0 ? m_pageY : positionRect(m_cursor.position()).top();
    int lastY = startY;
    const int rows = m_layout.rowCount();
    if (sign > 0) {
        const int fit = int(std::floor((height - 1) / rowHeight));
        if (top + fit >= rows)
            lastY = height - 1 + inset;
        else
            verticalScrollBar()->setValue(top + fit);
    } else {
        if (top == 0)
            lastY = 0;
        verticalScrollBar()->setValue(std::max(0, top - int(std::floor((height - inset) / rowHeight))));
    }
    const int newTop = topRow();
    const int newInset = topInset();
    const int caretRow = rowPlace(m_cursor.position()).row;
    int target = sign > 0 ? newTop + int(std::ceil((lastY - newInset) / rowHeight))
                          : newTop + int(std::floor((lastY - newInset) / rowHeight));
    // The caret moves at least one row, and never the other way.
    target = sign > 0 ? std::clamp(std::max(target, caretRow + 1), caretRow, rows - 1)
                      : std::clamp(std::min(target, caretRow - 1), 0, caretRow);
    m_paging = true;
    moveTo(positionAtRow(target, m_desiredX), select, true);
    m_paging = false;
    m_pageY = startY;
    if (select)
        setPrimarySelection();
}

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
        const bool control = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
        if (text.isEmpty() || control || !text.at(0).isPrint())
            return false;
        insertUserText(text, TextSource::Typed);
    }
    return true;
}

void TextView::keyPressEvent(QKeyEvent *e)
{
    restartBlink();
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (e->matches(QKeySequence::Copy)) {
        copy();
        e->accept();
        return;
    } else if (e->matches(QKeySequence::Paste) && m_readOnly) {
        e->ignore();
        return;
    } else if (e->matches(QKeySequence::MoveToNextPage) || e->matches(QKeySequence::MoveToPreviousPage) ||
        e->matches(QKeySequence::SelectNextPage) || e->matches(QKeySequence::SelectPreviousPage)) {
        // Paging sets the primary selection itself, and only when it selects.
        navigate(e);
        e->accept();
        return;
    } else if (navigate(e)) {
    } else if (m_readOnly || !edit(e)) {
        e->ignore();
        return;
    }
    // As in a plain text edit, what the keys leave selected is the primary selection.
    setPrimarySelection();
    e->accept();
}

void TextView::setPrimarySelection()
{
    if (m_cursor.hasSelection() && QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
}

void TextView::setSelection(int anchor, int position)
{
    m_cursor.setPosition(anchor);
    m_cursor.setPosition(position, Cursor::KeepAnchor);
    m_desiredX = -1;
    caretMoved();
    ensureCursorVisible();
}

void TextView::stopMouseSelection()
{
    m_clickedWord = {};
    m_clickedLine = {};
}

void TextView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() && !m_readOnly) {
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
        setSelection(block.position(), std::min(end + 1, m_doc->characterCount() - 1));
        m_clickedLine = {m_cursor.anchor(), m_cursor.position()};
        return;
    }
    const int position = positionAt(point);
    if (e->modifiers() == Qt::ShiftModifier) {
        if (m_clickedLine.isSet())
            extendByLines(position);
        else if (m_clickedWord.isSet())
            extendByWords(position, point.x() - margin + horizontalScrollBar()->value());
        else
            moveTo(position, true);
        return;
    }
    const bool inSelection = m_cursor.hasSelection() && position >= m_cursor.selectionStart() &&
        position <= m_cursor.selectionEnd() && point.x() < positionRect(rowRange(position).second).left();
    if (inSelection) {
        m_dragCandidate = true;
        return;
    }
    stopMouseSelection();
    moveTo(position, false);
}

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
    if (startPlace.row != endPlace.row || x < startPlace.x || x > endPlace.x)
        return;
    const int anchor = position < word.position ? word.end() : word.start();
    const int to = x - startPlace.x < endPlace.x - x ? start : end;
    m_cursor.setPosition(anchor);
    m_cursor.setPosition(to, Cursor::KeepAnchor);
    caretMoved();
    setPrimarySelection();
}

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
        m_dragCandidate = false;
        m_pressed = false;
        auto *drag = new QDrag(this);
        drag->setMimeData(createMimeDataFromSelection());
        const Cursor dragged = m_cursor;
        const Qt::DropAction action = drag->exec(m_readOnly ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction,
                                                 Qt::MoveAction);
        // A move into another widget takes the text away from here; a move within is done by the drop.
        if (action == Qt::MoveAction && drag->target() != this && drag->target() != viewport()) {
            Cursor gone(dragged);
            gone.removeSelectedText();
            ensureCursorVisible();
        }
        return;
    }
    const int position = positionAt(point);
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
    m_clickedWord = {first, end};
    m_tripleClickPoint = point;
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    caretMoved();
    setPrimarySelection();
}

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
        QMouseEvent move(QEvent::MouseMove, at, viewport()->mapTo(viewport()->window(), at), global, Qt::LeftButton,
            Qt::LeftButton, QGuiApplication::keyboardModifiers());
        mouseMoveEvent(&move);
        const int deltaY = std::max(at.y() - visible.top(), visible.bottom() - at.y()) - visible.height();
        const int deltaX = std::max(at.x() - visible.left(), visible.right() - at.x()) - visible.width();
        int delta = std::max(deltaX, deltaY);
        if (delta >= 0) {
            delta = std::max(delta, 7);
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

void TextView::inputMethodEvent(QInputMethodEvent *e)
{
    if (m_readOnly) {
        e->ignore();
        return;
    }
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
        if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (f.isValid())
                formats.append({a.start, a.length, f});
        }
    }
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
    switch (query) {
    case Qt::ImEnabled: return !m_readOnly;
    case Qt::ImCursorRectangle: return cursorRect().translated(viewport()->pos());
    case Qt::ImFont: return font();
    case Qt::ImCursorPosition: return inBlock - from;
    case Qt::ImAnchorPosition:
        return std::clamp(m_cursor.anchor() - block.position(), 0, block.length() - 1) - from;
    case Qt::ImSurroundingText:
        return m_doc->text(block.position() + from,
                           std::min(block.position() + block.length() - 1, m_cursor.position() + 512));
    case Qt::ImCurrentSelection:
        return m_cursor.selectionEnd() - m_cursor.selectionStart() <= 4096 ? m_cursor.selectedText() : QString();
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImReadOnly: return m_readOnly;
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TextView::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu menu(this);
    const bool selection = m_cursor.hasSelection();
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
    add(tr("Select All"), QKeySequence::SelectAll, m_doc->characterCount() > 1, &TextView::selectAll);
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
    const bool move = fromHere && !(e->modifiers() & Qt::ControlModifier);
    if (fromHere && position >= m_cursor.selectionStart() && position <= m_cursor.selectionEnd()) {
        // Dropped onto itself: nothing moves, and the selection becomes a caret at its end.
        moveTo(m_cursor.selectionEnd(), false);
        e->ignore();
        viewport()->update();
        return;
    }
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
        if (move)
            insertRuledText(text, TextSource::Drop);
        else
            insertUserText(text, TextSource::Drop);
        if (move) {
            dragged.adjust(position, 0, m_doc->characterCount() - before);
            const int caret = m_cursor.position();
            const int gone = dragged.selectionEnd() - dragged.selectionStart();
            dragged.removeSelectedText();
            m_cursor.setPosition(dragged.position() < caret ? caret - gone : caret);
        }
        edit.finish();
    }
    m_lastEdit = {};
    ensureCursorVisible();
    e->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
    e->accept();
    setFocus();
}

void TextView::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::FontChange) {
        m_layout.setFont(font());
        updateScrollBars();
        viewport()->update();
    } else if (e->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(e);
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
