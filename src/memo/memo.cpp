#include "memo.h"

#include "editortext.h"
#include "exceptions.h"

#include <QKeyEvent>
#include <QMimeData>

namespace tess {

namespace {
// What the edit control itself would type for this key: its rule for acceptable input.
bool typesText(const QKeyEvent &event)
{
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t')
        return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}
} // namespace

TMemo::TMemo(QWidget *parent)
    : TextView(parent)
    , m_lines(*this)
{
    setTabChangesFocus(true);
    setLineWrapMode(NoWrap);
    // Typed, pasted, dropped, composed and accessibility text all pass the pane's input rules.
    setUserTextRule([this](const QString &text, editor::TextSource, const editor::Cursor &cursor) {
        const qsizetype replaced = editorLengthOf(cursor.selectionStart(), cursor.selectionEnd());
        const qsizetype limit = m_input.maxLength > 0 ? std::min(m_input.maxLength, m_capacity) : m_capacity;
        return userInput(text, m_lines.length(), replaced, m_input.charCase, limit);
    });
}

bool TMemo::insertUserText(QStringView text)
{
    return TextView::insertUserText(text.toString(), editor::TextSource::Typed);
}

qsizetype TMemo::editorLengthOf(int from, int to) const
{
    if (to <= from)
        return 0;
    const editor::Document &doc = *document();
    return to - from + (doc.cursorAt(to).line - doc.cursorAt(from).line);
}

int TMemo::positionOf(TextPlace place) const
{
    return document()->positionOf(document()->lines().clamp({place.line, place.column}));
}

TextPlace TMemo::placeOf(int position) const
{
    const TextCursor c = document()->cursorAt(position);
    return {int(c.line), c.column};
}

TextPlace TMemo::caretPlace() const
{
    return placeOf(textCursor().position());
}

TextPlace TMemo::anchorPlace() const
{
    return placeOf(textCursor().anchor());
}

void TMemo::select(TextPlace anchor, TextPlace caret)
{
    editor::Cursor cursor(document());
    cursor.setPosition(positionOf(anchor));
    cursor.setPosition(positionOf(caret), editor::Cursor::KeepAnchor);
    setTextCursor(cursor);
}

void TMemo::replaceRange(TextPlace from, TextPlace to, QStringView text)
{
    const QStringView cut = cutAtNul(text);
    const qsizetype added = editorLength(cut);
    int first = positionOf(from);
    int last = positionOf(to);
    if (last < first)
        std::swap(first, last);
    if (m_lines.length() - editorLengthOf(first, last) + added > memoCapacity)
        throw EInvalidOperation(QString::fromUtf16(msg::MemoTooLarge));
    editor::Cursor cursor(document());
    cursor.setPosition(first);
    cursor.setPosition(last, editor::Cursor::KeepAnchor);
    cursor.insertText(cut.toString()); // one undo step
    setTextCursor(cursor);
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    // F1-F12 belong to the window (F5 renders). Passed on, the widget would only repaint
    // its caret, and a repaint of a window holding the web view costs tens of milliseconds
    // on the GUI thread, right while the render's load has to get going. Higher function
    // keys stay with the widget: X11 binds some of them to undo and the clipboard.
    if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F12 && event->text().isEmpty()) {
        event->ignore();
        return;
    }
    if (isReadOnly()) {
        TextView::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter, Shift+Enter, Ctrl+Enter, on the keypad too, all break the line with CR LF (the
        // widget itself would type U+2028 for Shift+Enter). With Alt and the like the original
        // types nothing; without WantReturns only Ctrl+Enter breaks the line.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const bool control = mods & Qt::ControlModifier;
        if ((mods & ~(Qt::ShiftModifier | Qt::ControlModifier)) || (!control && !m_input.wantReturns)) {
            event->ignore();
            return;
        }
        insertUserText(u"\r\n");
        event->accept();
        return;
    }
    if (typesText(*event)) {
        insertUserText(event->text());
        event->accept();
        return;
    }
    TextView::keyPressEvent(event);
}

QMimeData *TMemo::createMimeDataFromSelection() const
{
    // The editor text itself (a U+00A0 stays one, where a plain text edit hands on a space);
    // LF breaks, as other programs here expect them.
    auto *mime = new QMimeData;
    QString text = textCursor().selectedText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mime->setText(text);
    return mime;
}

} // namespace tess
