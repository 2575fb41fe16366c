#pragma once
// The editor pane's stored settings a user changes in the program: word wrap and Tab from
// the pane's context menu, the font size with Ctrl+wheel, Ctrl++, Ctrl+- and Ctrl+0. Each
// goes into the pane's record at once, is shown, and is written with the rest of the state.

#include <QObject>

#include <functional>

class QKeyEvent;
class QMenu;

namespace tess {

class MemoBinding;
class TMemo;

class PaneSettings : public QObject
{
    Q_OBJECT
public:
    // changed runs after each change of the record.
    PaneSettings(TMemo &memo, MemoBinding &binding, std::function<void()> changed);

    // Acts on a zoom key the pane left unused while it has the focus; true when it did.
    bool handleKey(const QKeyEvent &event);

    bool wrapsLongLines() const;
    void setWrapLongLines(bool wrap);
    void setTabTypesATab(bool types);
    // steps points larger (negative: smaller); 0 goes back to the size a first run has.
    void zoom(int steps);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addTo(QMenu *menu);
    void changed();

    TMemo &m_memo;
    MemoBinding &m_binding;
    std::function<void()> m_changed;
    int m_wheel = 0; // eighths of a degree not yet turned into a step
};

} // namespace tess
