#pragma once

#include <QMargins>

class QWindow;

namespace tess {

// The frame a window manager will draw around this window, asked for before the window is
// first mapped; none without a window manager (or one that does not say).
QMargins expectedFrameExtents(QWindow *window);

} // namespace tess
