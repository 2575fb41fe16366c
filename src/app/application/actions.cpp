#include "actions.h"

#include "application.h"

#include <QKeyEvent>

namespace tess {

namespace {

int virtualKeyOf(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key; // same codes as the ASCII upper-case letters and digits
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

} // namespace

TShortCut shortCutOf(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    // AltGr (the third keyboard level) never forms a shortcut.
    if (mods & Qt::GroupSwitchModifier || event.key() == Qt::Key_AltGr)
        return 0;
    // Only Shift, Ctrl and Alt go into the value: a key pressed with the Windows key
    // (Meta) counts as the key alone.
    const int vk = virtualKeyOf(event.key());
    if (vk == 0)
        return 0;
    TShortCut value = static_cast<TShortCut>(vk);
    if (mods & Qt::ShiftModifier)
        value |= scShift;
    if (mods & Qt::ControlModifier)
        value |= scCtrl;
    if (mods & Qt::AltModifier)
        value |= scAlt;
    return value;
}

TAction::TAction(const QString &caption, TShortCut shortCut, QObject *parent)
    : QAction(caption, parent)
    , m_shortCut(shortCut)
{
}

bool TAction::execute()
{
    if (!isEnabled())
        return false;
    trigger();
    if (m_onExecute)
        Application::guard(this, m_onExecute);
    return true;
}

bool TActionList::isShortCut(const QKeyEvent &event)
{
    const TShortCut value = shortCutOf(event);
    if (value == 0)
        return false;
    for (TAction *action : std::as_const(m_actions)) {
        if (action->shortCutValue() == value)
            return action->execute();
    }
    return false;
}

} // namespace tess
