#include "memo.h"

#include "documenttext.h"
#include "editortext.h"
#include "exceptions.h"
#include "motion.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
    // Typed, pasted, dropped and composed text all pass the pane's input rules.
    setUserTextRule([this](const QString &text, editor::TextSource) {
        const QTextCursor cursor = textCursor();
        const qsizetype replaced =
            editorLengthOf(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
        const qsizetype limit = m_input.maxLength > 0 ? std::min(m_input.maxLength, m_capacity) : m_capacity;
        DocumentText d = toDocumentText(userInput(text, m_lines.length(), replaced, m_input.charCase, limit));
        m_quoted = m_quoted || d.quoted > 0;
        return std::move(d.raw);
    });
}

bool TMemo::insertUserText(QStringView text)
{
    return TextView::insertUserText(text.toString(), editor::TextSource::Typed);
}

qsizetype TMemo::editorLengthOf(int position, int length) const
{
    if (length <= 0)
        return 0;
    return fromDocumentText(editor::documentText(*document(), position, position + length)).size();
}

namespace {
// A unit of the editor text is one of the document's, except a quoted stand-in, which takes two.
constexpr QChar quote(0xFDEF);
} // namespace

int TMemo::positionOf(TextPlace place) const
{
    const QTextDocument *doc = document();
    const QTextBlock block = doc->findBlockByNumber(std::clamp(place.line, 0, doc->blockCount() - 1));
    if (!m_quoted)
        return block.position() + int(std::clamp<qsizetype>(place.column, 0, block.length() - 1));
    const QString raw = block.text();
    const qsizetype column = std::clamp<qsizetype>(place.column, 0, raw.size());
    if (!QStringView(raw).first(column).contains(quote))
        return block.position() + int(column);
    qsizetype units = 0;
    for (qsizetype seen = 0; units < raw.size() && seen < place.column; ++seen)
        units += raw.at(units) == quote ? 2 : 1;
    return block.position() + int(std::min(units, raw.size()));
}

TextPlace TMemo::placeOf(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!m_quoted)
        return {block.blockNumber(), std::clamp(position - block.position(), 0, block.length() - 1)};
    const QString raw = block.text();
    const qsizetype units = std::clamp<qsizetype>(position - block.position(), 0, raw.size());
    if (!QStringView(raw).first(units).contains(quote))
        return {block.blockNumber(), units};
    qsizetype column = 0;
    for (qsizetype i = 0; i < units; ++column)
        i += raw.at(i) == quote ? 2 : 1;
    return {block.blockNumber(), column};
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
    QTextDocument *doc = document();
    QTextCursor cursor(doc);
    {
        const editor::QuietCursorScope quiet(doc);
        cursor.setPosition(positionOf(anchor));
        cursor.setPosition(positionOf(caret), QTextCursor::KeepAnchor);
    }
    setTextCursor(cursor);
}

void TMemo::replaceRange(TextPlace from, TextPlace to, QStringView text)
{
    QTextDocument *doc = document();
    const DocumentText d = toDocumentText(text);
    int first = positionOf(from);
    int last = positionOf(to);
    if (last < first)
        std::swap(first, last);
    // Measuring what goes is worth it only near the limit.
    if (m_lines.length() + d.editorLength > memoCapacity &&
        m_lines.length() - editorLengthOf(first, last - first) + d.editorLength > memoCapacity)
        throw EInvalidOperation(QString::fromUtf16(msg::MemoTooLarge));
    m_quoted = m_quoted || d.quoted > 0;
    QTextCursor cursor(doc);
    {
        // As in replacing the whole text: one edit block, so one undo step, and the cursor
        // does not lay out a long line on its way.
        const editor::QuietCursorScope quiet(doc);
        cursor.setPosition(first);
        cursor.setPosition(last, QTextCursor::KeepAnchor);
        cursor.insertText(d.raw);
    }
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
    // The editor text itself, not the document's stand-ins for U+2029 and the frame markers
    // (nor a space for U+00A0, as the document's own plain text has it); LF breaks, as other
    // programs here expect them.
    auto *mime = new QMimeData;
    QString text = fromDocumentText(textCursor().selectedText());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mime->setText(text);
    return mime;
}

} // namespace tess
