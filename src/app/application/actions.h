#pragma once
// The window's commands. Their keys are matched by the window itself, after the
// focused control (and the web page) had the chance to use them, so a shortcut never
// pre-empts the page; Qt's own shortcut machinery is not used for them.

#include <QAction>
#include <QList>

#include <cstdint>
#include <functional>

class QKeyEvent;

namespace tess {

// A key with its modifiers: the virtual-key code in the low byte, plus these bits.
using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// The shortcut value of a key press, or 0 when it forms none (AltGr held, a key
// without a virtual-key code).
TShortCut shortCutOf(const QKeyEvent &event);

// The handler is called directly, inside the application's guard: an error must never
// unwind through a Qt signal emission. triggered() only tells observers that it is about to run.
class TAction : public QAction
{
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    TAction(const QString &caption, TShortCut shortCut, QObject *parent);
    TShortCut shortCutValue() const { return m_shortCut; }

    void setOnExecute(Handler handler) { m_onExecute = std::move(handler); }

    // Runs the action's handler when the action is enabled, reporting what it raises in the
    // error box; true when it ran, whether or not it failed.
    bool execute();

private:
    TShortCut m_shortCut;
    Handler m_onExecute;
};

class TActionList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void add(TAction *action) { m_actions.append(action); }

    // Executes the first action whose shortcut matches; true when one executed.
    bool isShortCut(const QKeyEvent &event);

private:
    QList<TAction *> m_actions;
};

} // namespace tess
