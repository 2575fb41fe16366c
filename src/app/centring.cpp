#include "centring.h"

#include <algorithm>

namespace tess {

QPoint centredPosition(const QRect &desktop, const QSize &outer)
{
    // Integer halves rounded toward zero, then clamped at the desktop's left and top only.
    const int left = desktop.width() / 2 + desktop.left() - outer.width() / 2;
    const int top = desktop.height() / 2 + desktop.top() - outer.height() / 2;
    return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

} // namespace tess
