/*
 * Lets screen readers read, select and edit the text of a TextView. Offsets are document positions
 * from 0 to characterCount(), and those a reader passes in are clamped to that range before use.
 * Questions about the text at, before or after an offset find their range in boundaries() and
 * return it through textIn(). Caret and selection changes go through the view's setTextCursor(),
 * which scrolls and announces them, while inserting, deleting and replacing all end in
 * replaceText(). Text and caret are read from the view on each call, so there is no copy to keep
 * up to date.
 */
#include "textviewaccessible.h"

#include "motion.h"
#include "textview.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tess::editor {

namespace {
// How far either side of an offset a sentence is looked for: a line can be megabytes long.
constexpr int sentenceReach = 2048;

// Qt asks with the object's class name and then with those of its base classes, so a class derived
// from TextView is matched too. A null result leaves the object to other factories.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String(TextView::staticMetaObject.className()) && object && object->isWidgetType())
        return new TextViewAccessible(static_cast<TextView *>(object));
    return nullptr;
}
} // namespace

void installAccessibleFactory()
{
    QAccessible::installFactory(factory);
}

TextViewAccessible::TextViewAccessible(TextView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

TextView *TextViewAccessible::view() const
{
    return static_cast<TextView *>(widget());
}

void *TextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result is a bare void pointer, and each base interface can sit at a different address in
    // the object, so the cast to the exact interface has to happen here.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TextViewAccessible::text(QAccessible::Text t) const
{
    // A reader that asks for the value gets the whole text, not a shortened one.
    if (t == QAccessible::Value)
        return text(0, characterCount());
    return QAccessibleWidget::text(t);
}

QAccessible::State TextViewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.editable = !view()->isReadOnly();
    s.readOnly = view()->isReadOnly();
    s.selectableText = true;
    return s;
}

void TextViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const Cursor c = view()->textCursor();
    // For an index other than 0, or with nothing selected, both offsets stay at the 0 set above.
    if (selectionIndex != 0 || !c.hasSelection())
        return;
    *startOffset = c.selectionStart();
    *endOffset = c.selectionEnd();
}

int TextViewAccessible::selectionCount() const
{
    return view()->textCursor().hasSelection() ? 1 : 0;
}

void TextViewAccessible::addSelection(int startOffset, int endOffset)
{
    // The view has one selection, so adding one replaces it.
    setSelection(0, startOffset, endOffset);
}

void TextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    Cursor c = view()->textCursor();
    c.clearSelection();
    view()->setTextCursor(c);
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int last = characterCount();
    Cursor c = view()->textCursor();
    // startOffset becomes the anchor and endOffset the caret, so a start behind the end makes a
    // backward selection.
    c.setPosition(std::clamp(startOffset, 0, last));
    c.setPosition(std::clamp(endOffset, 0, last), Cursor::KeepAnchor);
    view()->setTextCursor(c);
}

int TextViewAccessible::cursorPosition() const
{
    return view()->textCursor().position();
}

void TextViewAccessible::setCursorPosition(int position)
{
    Cursor c = view()->textCursor();
    // Moves the anchor along, which drops a selection.
    c.setPosition(std::clamp(position, 0, characterCount()));
    view()->setTextCursor(c);
}

QString TextViewAccessible::text(int startOffset, int endOffset) const
{
    // Lines end in a newline, as a plain text edit reports them: one unit each, as the
    // offsets count them.
    const int last = characterCount();
    return view()->document()->text(std::clamp(startOffset, 0, last), std::clamp(endOffset, 0, last));
}

std::pair<int, int> TextViewAccessible::boundaries(int offset, QAccessible::TextBoundaryType type) const
{
    const Document &doc = *view()->document();
    const int last = characterCount();
    offset = std::clamp(offset, 0, last);
    const Block block = doc.findBlock(offset);
    const int blockStart = block.position();
    // A block's length counts its break: "ab" and a newline at 0 have length 3, and the line ends
    // at 2.
    const int blockEnd = blockStart + block.length() - 1;
    switch (type) {
    // At the end of the text this is an empty range.
    case QAccessible::CharBoundary: return {offset, std::min(last, nextCharacter(doc, offset))};
    case QAccessible::WordBoundary: return wordAround(doc, offset);
    case QAccessible::LineBoundary: {
        // For a wrapped row of positions 0 to 9, rowRange() gives 9 as the last caret place, and
        // the range must end at 10 to include that character. In the last row of a line the end is
        // already blockEnd.
        auto [first, end] = view()->rowRange(offset);
        if (end < blockEnd)
            ++end; // the row wraps: its last character belongs to it
        return {first, end};
    }
    case QAccessible::ParagraphBoundary: return {blockStart, blockEnd};
    case QAccessible::SentenceBoundary: {
        // Offset 5000 in a line from 0 to 10000 reads only 2952 to 7048. A sentence that reaches
        // further is cut at those limits.
        const int from = std::max(blockStart, offset - sentenceReach);
        const int to = std::min(blockEnd, offset + sentenceReach);
        const QString piece = doc.text(from, to);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, piece);
        const qsizetype local = offset - from;
        // At the end of a line, the sentence that ends there.
        const bool atEnd = local == piece.size();
        finder.setPosition(local);
        const qsizetype end = atEnd ? local : finder.toNextBoundary();
        // Looking for the end has moved the finder, so it goes back before the search for the
        // start.
        finder.setPosition(local);
        // An offset right on a boundary begins its sentence, except at the end of the piece, where
        // the search goes back to the sentence that ends there.
        const qsizetype start = finder.isAtBoundary() && !atEnd ? local : finder.toPreviousBoundary();
        // The finder gives -1 where it finds no boundary; the start then falls back to the piece's
        // start and the end to its end. An empty line gives an empty range.
        return {from + int(std::max<qsizetype>(0, start)), end < 0 ? to : from + int(end)};
    }
    case QAccessible::NoBoundary: break;
    }
    return {0, last};
}

QString TextViewAccessible::textIn(std::pair<int, int> range, int *startOffset, int *endOffset) const
{
    *startOffset = range.first;
    *endOffset = range.second;
    return text(range.first, range.second);
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                         int *endOffset) const
{
    return textIn(boundaries(offset, boundaryType), startOffset, endOffset);
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                             int *endOffset) const
{
    const int first = boundaries(offset, boundaryType).first;
    if (first <= 0 || boundaryType == QAccessible::NoBoundary)
        return textIn({0, 0}, startOffset, endOffset);
    // The position just before this unit lies in the previous one or on its break. In "ab",
    // newline, "cd", offset 4 has its paragraph at 3; position 2 then gives 0 to 2, the text "ab".
    return textIn(boundaries(first - 1, boundaryType), startOffset, endOffset);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                            int *endOffset) const
{
    const int last = characterCount();
    // In "ab", newline, "cd", the paragraph at offset 1 is 0 to 2. The break at 2 moves the next
    // start to 3, which gives "cd". A wrapped row has no break at its end, so the next row starts
    // right there. For the other types, offset + 1 makes sure of a step forward even when the
    // range here is empty.
    const std::pair<int, int> here = boundaries(offset, boundaryType);
    // A line or paragraph ends before its break: the next one starts after it.
    const int next = boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::ParagraphBoundary
                         ? here.second + (view()->document()->characterAt(here.second) == QChar::ParagraphSeparator)
                         : std::max(here.second, offset + 1);
    // With nothing after this unit, the answer is an empty range at the end of the text.
    if (next > last || here.second >= last || boundaryType == QAccessible::NoBoundary)
        return textIn({last, last}, startOffset, endOffset);
    return textIn(boundaries(next, boundaryType), startOffset, endOffset);
}

int TextViewAccessible::characterCount() const
{
    // Leaves out the position after the last caret place, as toPlainText() does.
    return view()->document()->characterCount() - 1;
}

QRect TextViewAccessible::characterRect(int offset) const
{
    TextView *v = view();
    QRect r = v->positionRect(std::clamp(offset, 0, characterCount()));
    // positionRect() describes a caret, so the width is set to that of an average character, and
    // to at least one pixel.
    r.setWidth(std::max(1, v->fontMetrics().averageCharWidth()));
    return QRect(v->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int TextViewAccessible::offsetAtPoint(const QPoint &point) const
{
    TextView *v = view();
    // The view works in viewport coordinates and readers in screen ones, the reverse of
    // characterRect().
    return v->positionAt(v->viewport()->mapFromGlobal(point));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(endIndex);
    // Scrolling comes from setTextCursor(), so the caret moves to startIndex too and a selection
    // is dropped.
    setCursorPosition(startIndex);
}

QString TextViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    // The text has no formatting to report: one run without attributes covers all of it.
    return QString();
}

void TextViewAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TextViewAccessible::insertText(int offset, const QString &text)
{
    // An empty range at offset replaces nothing, so the text is only inserted.
    replaceText(offset, offset, text);
}

void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // Checked here once for deleting, inserting and replacing.
    if (view()->isReadOnly())
        return;
    const int last = characterCount();
    // A cursor of its own leaves the user's caret out of the edit; the view then shifts that caret
    // in contentsChanged(), as m_ownEdit is not set.
    Cursor c(view()->document());
    c.setPosition(std::clamp(startOffset, 0, last));
    c.setPosition(std::clamp(endOffset, 0, last), Cursor::KeepAnchor);
    // A reader's edit passes the rule typing passes (length limit, letter case, line breaks).
    const QString ruled = text.isEmpty() ? text : view()->ruledText(text, TextSource::Accessibility, c);
    // When the rule turns down all of the text, the range stays as it was instead of being
    // deleted. An empty text from the caller is a deletion and goes on without asking the rule.
    if (!text.isEmpty() && ruled.isEmpty())
        return;
    c.insertText(ruled);
}

} // namespace tess::editor
