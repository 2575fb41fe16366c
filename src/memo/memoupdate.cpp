#include "memoupdate.h"

#include "memo.h"

namespace tess {

TMemoUpdate::TMemoUpdate(TMemoStrings &lines)
    : m_memo(lines.m_memo)
{
    // One transaction of the program's own: the view hears of the change once, at the end.
    m_memo.document()->buffer().startEdit(TextBuffer::Step::NoUndo);
}

TMemoUpdate::~TMemoUpdate()
{
    m_memo.document()->buffer().finishEdit();
}

} // namespace tess
