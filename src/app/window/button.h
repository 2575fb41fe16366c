#pragma once

#include <QPushButton>

namespace tess {

class TAction;

// A push button that takes caption, enabled state and visibility from its action.
class TButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TButton(QWidget *parent = nullptr);
    void setAction(TAction *action);
};

} // namespace tess
