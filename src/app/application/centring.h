#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tess {

// Where a window of this outer size lies when centred on the desktop.
QPoint centredPosition(const QRect &desktop, const QSize &outer);

// Where a second window of outer size `wanted` goes on the screen's available area: beside the
// main window's outer frame, right of it or else left, where the room takes it whole or at least
// `minWidth` of it; else over `cover`, the part of the main window it may hide.
QRect placeBeside(const QRect &screen, const QRect &main, const QRect &cover, const QSize &wanted, int minWidth);

} // namespace tess
