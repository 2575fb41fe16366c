/*
 * Makes a button mirror an action's state and execute it on a click.
 */
#include "button.h"

#include "actions.h"

namespace tess {

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

void TButton::setAction(TAction *action)
{
    auto sync = [this, action] {
        setText(action->text());
        setEnabled(action->isEnabled());
        setVisible(action->isVisible());
    };
    // Copies the present state, since the signal tells only of later changes.
    sync();
    connect(action, &QAction::changed, this, sync);
    connect(this, &QPushButton::clicked, action, [action] { action->execute(); });
}

} // namespace tess
