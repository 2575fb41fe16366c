#include "memoupdate.h"

#include "memo.h"

#include <QTextCursor>
#include <QTextDocument>

namespace tess {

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

} // namespace tess
