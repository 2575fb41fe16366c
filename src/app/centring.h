#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tess {

// Where a window of this outer size lies when centred on the desktop.
QPoint centredPosition(const QRect &desktop, const QSize &outer);

} // namespace tess
