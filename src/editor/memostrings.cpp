#include "memostrings.h"

#include "documenttext.h"
#include "editortext.h"
#include "exceptions.h"
#include "memo.h"
#include "motion.h"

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
std::optional<QString> changedText(const QTextDocument *doc, const QString &text, qsizetype capacity, bool &quoted)
{
    DocumentText d = toDocumentText(text);
    if (d.editorLength > capacity)
        raiseTooLarge();
    quoted = quoted || d.quoted > 0;
    if (!d.cutAtNul && d.raw.size() == doc->characterCount() - 1 && d.raw == doc->toRawText())
        return std::nullopt;
    return std::move(d.raw);
}
} // namespace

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
    if (const std::optional<QString> raw = changedText(m_memo.document(), text, m_memo.capacity(), m_memo.m_quoted))
        m_memo.setPlainText(*raw);
}

void TMemoStrings::replaceText(const QString &text)
{
    QTextDocument *doc = m_memo.document();
    const std::optional<QString> raw = changedText(doc, text, m_memo.capacity(), m_memo.m_quoted);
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
    if (editorLength(doc) + d.editorLength + 2 > m_memo.capacity())
        raiseTooLarge();
    m_memo.m_quoted = m_memo.m_quoted || d.quoted > 0;
    const NoUndo noUndo(doc);
    cursor.insertText(piece);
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
