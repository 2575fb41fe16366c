#include "memo.h"

#include "documenttext.h"
#include "editortext.h"
#include "exceptions.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
        // Qt also clears the undo stack here, so the user's earlier edits can't be undone after a
        // line operation.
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

// characterCount() includes the closing separator of the last block: "a" and "b" in two blocks
// give 4 - 1 + 2 - 1 = 4, the length of "a CR LF b".
qsizetype editorLength(const QTextDocument *doc)
{
    // Raw length plus one unit per block separator; the stand-ins' quotes are ignored.
    return doc->characterCount() - 1 + doc->blockCount() - 1;
}
} // namespace

TMemo::TMemo(QWidget *parent)
    : TextView(parent)
    , m_lines(*this)
{
    setTabChangesFocus(true);
    setLineWrapMode(NoWrap);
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
    const DocumentText d = toDocumentText(text);
    if (d.editorLength > memoCapacity)
        raiseTooLarge();
    QTextDocument *doc = m_memo.document();
    // Sizes are compared first, which spares building the raw text when they differ. Input cut at
    // a U+0000 is set even if the rest matches.
    if (!d.cutAtNul && d.raw.size() == doc->characterCount() - 1 && d.raw == doc->toRawText())
        return;
    m_memo.setPlainText(d.raw);
}

qsizetype TMemoStrings::length() const
{
    return editorLength(m_memo.document());
}

int TMemoStrings::count() const
{
    const QTextDocument *doc = m_memo.document();
    const int blocks = doc->blockCount();
    // A block's length includes its separator, so 1 means empty. An empty last block is no line:
    // an empty pane counts 0.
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
    // The 2 is the CR LF that comes with the new line.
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

// Closes the edit block while undo is still off, in reverse of the constructor's order. The pane
// must outlive this object.
TMemoUpdate::~TMemoUpdate()
{
    QTextDocument *doc = m_memo.document();
    QTextCursor(doc).endEditBlock();
    doc->setUndoRedoEnabled(m_undoWas);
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
