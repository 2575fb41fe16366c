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

#include <optional>

namespace tess {

namespace {
constexpr QChar blockSeparator(0x2029);

// Line operations are the program's edits, not the user's: they leave no undo steps
// behind (a state file may add 100 000 lines).
class NoUndo
{
public:
    explicit NoUndo(QTextDocument *doc) : m_doc(doc), m_was(doc->isUndoRedoEnabled())
    {
        m_doc->setUndoRedoEnabled(false);
    }
    ~NoUndo() { m_doc->setUndoRedoEnabled(m_was); }
    NoUndo(const NoUndo &) = delete;
    NoUndo &operator=(const NoUndo &) = delete;

private:
    QTextDocument *m_doc;
    bool m_was;
};

[[noreturn]] void raiseTooLarge()
{
    throw EInvalidOperation(QString::fromUtf16(msg::MemoTooLarge));
}

qsizetype editorLength(const QTextDocument *doc)
{
    // Raw length plus one unit per block separator; the stand-ins' quotes are ignored.
    return doc->characterCount() - 1 + doc->blockCount() - 1;
}

// The normalised form of text for the pane, or nothing when the pane holds it already.
std::optional<QString> changedText(const QTextDocument *doc, const QString &text)
{
    DocumentText d = toDocumentText(text);
    if (d.editorLength > memoCapacity)
        raiseTooLarge();
    if (!d.cutAtNul && d.raw.size() == doc->characterCount() - 1 && d.raw == doc->toRawText())
        return std::nullopt;
    return std::move(d.raw);
}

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
        return toDocumentText(userInput(text, m_lines.length(), replaced, m_input.charCase, m_input.maxLength)).raw;
    });
}

QString TMemoStrings::text() const
{
    const QTextDocument *doc = m_memo.document();
    return fromDocumentText(doc->toRawText(), doc->blockCount() - 1);
}

QByteArray TMemoStrings::toBytes(const CodePage &codePage) const
{
    const QTextDocument *doc = m_memo.document();
    return documentTextToBytes(doc->toRawText(), codePage, doc->blockCount() - 1);
}

void TMemoStrings::setText(const QString &text)
{
    if (const std::optional<QString> raw = changedText(m_memo.document(), text))
        m_memo.setPlainText(*raw);
}

void TMemoStrings::replaceText(const QString &text)
{
    QTextDocument *doc = m_memo.document();
    const std::optional<QString> raw = changedText(doc, text);
    if (!raw)
        return;
    // The edit block starts where the replacement does, so undo adds no caret step; inside
    // it the cursor does not lay out the whole (possibly megabyte) line.
    const editor::QuietCursorScope quiet(doc);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    cursor.insertText(*raw); // one edit block: one undo step
    // The caret and the view go to the start, as after setText.
    m_memo.setTextCursor(QTextCursor(doc));
}

qsizetype TMemoStrings::length() const
{
    return editorLength(m_memo.document());
}

int TMemoStrings::count() const
{
    const QTextDocument *doc = m_memo.document();
    const int blocks = doc->blockCount();
    return doc->lastBlock().length() == 1 ? blocks - 1 : blocks;
}

QString TMemoStrings::strings(int index) const
{
    const QTextBlock block = m_memo.document()->findBlockByNumber(index);
    return block.isValid() ? fromDocumentText(block.text()) : QString();
}

void TMemoStrings::insert(int index, const QString &line)
{
    if (index < 0)
        return;
    QTextDocument *doc = m_memo.document();
    const DocumentText d = toDocumentText(line);
    const int blocks = doc->blockCount();
    const editor::QuietCursorScope quiet(doc);
    QTextCursor cursor(doc);
    QString piece;
    if (index < blocks) {
        cursor.setPosition(doc->findBlockByNumber(index).position());
        piece = d.raw + blockSeparator;
    } else if (index == blocks && doc->lastBlock().length() > 1) {
        cursor.movePosition(QTextCursor::End);
        piece = blockSeparator + d.raw;
    } else {
        return;
    }
    if (editorLength(doc) + d.editorLength + 2 > memoCapacity)
        raiseTooLarge();
    const NoUndo noUndo(doc);
    cursor.insertText(piece);
}

TMemoUpdate::TMemoUpdate(TMemoStrings &lines)
    : m_memo(lines.m_memo)
    , m_undoWas(m_memo.document()->isUndoRedoEnabled())
{
    QTextDocument *doc = m_memo.document();
    doc->setUndoRedoEnabled(false);
    // Document-wide: every cursor's edit joins the block, and the layout hears of the
    // change once, at the end.
    QTextCursor(doc).beginEditBlock();
}

TMemoUpdate::~TMemoUpdate()
{
    QTextDocument *doc = m_memo.document();
    QTextCursor(doc).endEditBlock();
    doc->setUndoRedoEnabled(m_undoWas);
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

int TMemoStrings::add(const QString &line)
{
    const int n = count();
    insert(n, line);
    return n;
}

void TMemoStrings::clear()
{
    m_memo.clear();
}

} // namespace tess
