/*
 * Turns menu picks, zoom keys and Ctrl+wheel into changes of the editor pane's stored record. Each
 * change writes the record first and then goes through changed(), which applies it to the pane and
 * runs the callback. The object is a child of the memo and keeps the memo and the binding by
 * reference, so the binding has to stay alive as long as it is used here.
 */
#include "panesettings.h"

#include "editordefaults.h"
#include "memo.h"
#include "memobinding.h"
#include "memoproperties.h"

#include <QKeyEvent>
#include <QMenu>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tess {

namespace {
constexpr int smallestPoints = 4;
constexpr int largestPoints = 96;
} // namespace

PaneSettings::PaneSettings(TMemo &memo, MemoBinding &binding, std::function<void()> changed)
    : QObject(&memo)
    , m_memo(memo)
    , m_binding(binding)
    , m_changed(std::move(changed))
{
    connect(&memo, &TMemo::contextMenuAboutToShow, this, &PaneSettings::addTo);
    memo.viewport()->installEventFilter(this);
}

bool PaneSettings::wrapsLongLines() const
{
    const MemoRecord &r = m_binding.record();
    return r.wordWrap && r.scrollBars != TScrollStyle::ssHorizontal && r.scrollBars != TScrollStyle::ssBoth;
}

void PaneSettings::setWrapLongLines(bool wrap)
{
    // Wrap shows only while no horizontal scroll bar is on; off gives the creation look's
    // bars back.
    MemoRecord &r = m_binding.record();
    if (wrap) {
        r.wordWrap = true;
        r.scrollBars = TScrollStyle::ssVertical;
    } else {
        r.scrollBars = TScrollStyle::ssBoth;
    }
    changed();
}

void PaneSettings::setTabTypesATab(bool types)
{
    m_binding.record().wantTabs = types;
    changed();
}

void PaneSettings::zoom(int steps)
{
    MemoRecord &r = m_binding.record();
    const int ppi = m_memo.logicalDpiY();
    std::int32_t height = 0;
    if (steps == 0) {
        // The default height is worked out afresh from the creation look at the pane's present
        // resolution.
        MemoRecord fresh;
        applyCreationLook(fresh, ppi);
        height = fresh.font.height;
    } else {
        const QFont shown = m_memo.font();
        const int pixels = shown.pixelSize() > 0 ? shown.pixelSize() : int(std::lround(shown.pointSizeF() * ppi / 72));
        // Steps count whole points, not pixels. At 96 dpi, 11 pixels are 8.25 and so 8 points; one
        // step up is 9 points, and 9 * 96 / 72 gives a height of -12.
        const int points = int(std::lround(pixels * 72.0 / ppi));
        height = -mulDiv(std::clamp(points + steps, smallestPoints, largestPoints), ppi, 72);
    }
    // A record still on the parent's font goes on even with the same height, because the flag has
    // to be cleared.
    if (height == r.font.height && !r.parentFont)
        return;
    r.parentFont = false;
    r.font.height = height;
    changed();
}

void PaneSettings::changed()
{
    m_binding.apply(false);
    m_memo.ensureCursorVisible();
    if (m_changed)
        m_changed();
}

bool PaneSettings::handleKey(const QKeyEvent &event)
{
    if (m_memo.window()->focusWidget() != &m_memo)
        return false;
    // Plus needs Shift on many keyboards and keypad keys carry a modifier of their own, so neither
    // counts; Ctrl together with Alt is left alone.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::ControlModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoom(1); return true;
    case Qt::Key_Minus: zoom(-1); return true;
    case Qt::Key_0: zoom(0); return true;
    default: return false;
    }
}

bool PaneSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A notch is 120; touchpads send less at a time.
            m_wheel += wheel->angleDelta().y();
            // Division and remainder round toward zero, so a leftover keeps its sign: three moves
            // of 50 make one step and leave 30. Zero steps must not reach zoom, where 0 means the
            // default size.
            const int steps = m_wheel / 120;
            m_wheel %= 120;
            if (steps != 0)
                zoom(steps);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PaneSettings::addTo(QMenu *menu)
{
    menu->addSeparator();
    QAction *wrap = menu->addAction(QStringLiteral("Wrap long lines"));
    wrap->setCheckable(true);
    // Set before toggled is connected, so that building the menu does not change the record.
    wrap->setChecked(wrapsLongLines());
    connect(wrap, &QAction::toggled, this, &PaneSettings::setWrapLongLines);
    QAction *tab = menu->addAction(QStringLiteral("Tab types a tab"));
    tab->setCheckable(true);
    tab->setChecked(m_binding.record().wantTabs);
    connect(tab, &QAction::toggled, this, &PaneSettings::setTabTypesATab);
    QAction *larger = menu->addAction(QStringLiteral("Larger text"), this, [this] { zoom(1); });
    larger->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    QAction *smaller = menu->addAction(QStringLiteral("Smaller text"), this, [this] { zoom(-1); });
    smaller->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    QAction *normal = menu->addAction(QStringLiteral("Default text size"), this, [this] { zoom(0); });
    normal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
}

} // namespace tess
