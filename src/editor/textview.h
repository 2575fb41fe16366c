#pragma once
// A plain-text view over the editor's text buffer that lays out and draws only the rows and,
// in long lines, the chunks on screen: a key costs the same in a line of a megabyte as in a
// short one. Offers the part of QPlainTextEdit's interface the program uses.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include "document.h"
#include "viewlayout.h"

#include <algorithm>
#include <functional>

class QMenu;
class QMimeData;

namespace tess::editor {

enum class TextSource { Typed, Paste, Drop, InputMethod, Accessibility };

class TextView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum LineWrapMode { NoWrap, WidgetWidth };
    // What text a user enters over replaced's selection becomes before it is inserted; an empty
    // result inserts nothing.
    using UserTextRule = std::function<QString(const QString &text, TextSource source, const Cursor &replaced)>;

    explicit TextView(QWidget *parent = nullptr);
    ~TextView() override;

    enum MoveOperation {
        Start,
        End,
        StartOfBlock,
        EndOfBlock,
        StartOfLine,
        EndOfLine,
        Left,
        Right,
        WordLeft,
        WordRight,
        Up,
        Down,
        NextPage,
        PreviousPage
    };

    Document *document() const { return m_doc; }
    Cursor textCursor() const { return m_cursor; }
    void setTextCursor(const Cursor &cursor);
    void moveCursor(MoveOperation operation, Cursor::MoveMode mode = Cursor::MoveAnchor);
    // Replaces the text; no undo step, caret at the start.
    void setPlainText(const QString &text);
    void setLines(TextLines lines);
    QString toPlainText() const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setTabChangesFocus(bool changes) { m_tabChangesFocus = changes; }
    bool tabChangesFocus() const { return m_tabChangesFocus; }
    void setLineWrapMode(LineWrapMode mode);
    LineWrapMode lineWrapMode() const { return m_wrapMode; }

    // Typed keys, paste, drop and the input method's committed text all come in here.
    // False when the rule left nothing to insert.
    bool insertUserText(const QString &text, TextSource source);
    void setUserTextRule(UserTextRule rule) { m_rule = std::move(rule); }
    // The rule's text for entering text over replaced's selection: the one check of every way in.
    QString ruledText(const QString &text, TextSource source, const Cursor &replaced) const
    {
        return m_rule ? m_rule(text, source, replaced) : text;
    }

    // The caret, and where it would stand at position, in viewport coordinates.
    QRect cursorRect() const;
    QRect positionRect(int position) const;
    void ensureCursorVisible();
    // Scrolls the caret's row to the middle of the view, as far as the text reaches.
    void centerCursor();
    // Document position under a viewport point.
    int positionAt(const QPoint &point) const;
    // First and last caret position of the row on screen that holds position; a row that
    // wraps ends one before the next row's first, where the caret still shows on this row.
    std::pair<int, int> rowRange(int position) const;

public Q_SLOTS:
    void clear();
    void selectAll();
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();

Q_SIGNALS:
    void textChanged();
    void cursorPositionChanged();
    // The pane's context menu, built, before it shows: more can be added to it.
    void contextMenuAboutToShow(QMenu *menu);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    // What copy, cut and drag hand on.
    virtual QMimeData *createMimeDataFromSelection() const;

private:
    static constexpr int margin = 4;
    // Inserts text the user text rule has already passed.
    bool insertRuledText(const QString &text, TextSource source);
    struct RowPlace
    {
        int row; // in the whole document
        qreal x;
    };

    void contentsChanged(int from, int removed, int added);
    void updateScrollBars();
    // Drawing may correct the rows of lines it laid out; the scroll bars follow after it.
    void scrollBarsAfterPaint();
    void textOptionMayHaveChanged();
    int topRow() const;
    int topInset() const;
    int visibleRows() const;
    int firstRowOf(const Block &block) const;
    RowPlace rowPlace(int position) const;
    int positionAtRow(int row, qreal x) const;
    void moveTo(int position, bool select, bool keepDesiredX = false);
    // Anchor and caret in one step, the view scrolled to the caret.
    void setSelection(int anchor, int position);
    void setPrimarySelection();
    void page(int sign, bool select);
    // Dragging on after a double- or triple-click: by words and by whole lines.
    void extendByWords(int position, qreal x);
    void extendByLines(int position);
    void stopMouseSelection();
    // Left and Right (and the word moves) go backwards in the text in a right-to-left line.
    MoveOperation inLineDirection(MoveOperation operation) const;
    bool navigate(QKeyEvent *event);
    bool edit(QKeyEvent *event);
    enum class EditKind { Other, Typing, Inserted, Backspace, Delete };
    struct LastEdit
    {
        EditKind kind = EditKind::Other;
        int position = -1;
        int undoSteps = -1;
    };
    void editGroup(EditKind kind, const std::function<void()> &change);
    void deleteTo(int position, EditKind kind);
    void caretMoved();
    void restartBlink();
    void paintBlock(QPainter &painter, const Block &block, qreal top, int firstRow, int lastRow, const QRect &clip);

    Document *m_doc;
    // A cache: lines are laid out when a place in them is first asked for, so the view's
    // const queries (where is this position, what is under that point) fill it.
    mutable ViewLayout m_layout;
    Cursor m_cursor;
    // Set while the view edits through m_cursor, which then places itself.
    bool m_ownEdit = false;
    UserTextRule m_rule;
    LineWrapMode m_wrapMode = NoWrap;
    bool m_readOnly = false;
    bool m_tabChangesFocus = false;
    qreal m_desiredX = -1;
    bool m_caretOn = true;
    QBasicTimer m_blink;
    QBasicTimer m_tripleClick;
    QBasicTimer m_autoScroll;
    QPoint m_pressPoint;
    QPoint m_tripleClickPoint;
    bool m_dragCandidate = false;
    bool m_pressed = false;
    // The word a double-click selected and the line a triple-click did, as anchor and caret;
    // a drag or Shift+click goes on from them.
    struct Span
    {
        int anchor = 0;
        int position = 0;
        bool isSet() const { return anchor != position; }
        int start() const { return std::min(anchor, position); }
        int end() const { return std::max(anchor, position); }
    };
    Span m_clickedWord;
    Span m_clickedLine;
    // The caret's place on screen when paging began: pages in a row keep it.
    int m_pageY = -1;
    bool m_paging = false;
    int m_dropPosition = -1;
    int m_lastPosition = 0;
    int m_lastAnchor = 0;
    int m_alignment = 0;
    qreal m_tabStop = 0;
    QString m_preedit;
    LastEdit m_lastEdit;
    // The direction of the line last asked about, until the next edit: finding it can read a
    // whole line, and a held arrow key asks for every step.
    mutable int m_directionBlock = -1;
    mutable bool m_directionRtl = false;
    bool m_scrollBarsPending = false;
};

} // namespace tess::editor
