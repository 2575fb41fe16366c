/*
 * Sets up a bare container widget that neither Tab nor clicks focus.
 */
#include "panel.h"

namespace tess {

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

} // namespace tess
