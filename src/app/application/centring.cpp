/*
 * Places windows by integer arithmetic on the rectangles passed in, keeping no state.
 */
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

QRect placeBeside(const QRect &screen, const QRect &main, const QRect &cover, const QSize &wanted, int minWidth)
{
    // QRect::right() is the last column inside, so this counts free columns: 1919 - 1199 leaves
    // 720.
    const int rightRoom = screen.right() - main.right();
    const int leftRoom = main.left() - screen.left();
    const bool right = rightRoom >= leftRoom;
    const int room = right ? rightRoom : leftRoom;
    // A window narrower than minWidth needs only its own width.
    if (room < std::min(wanted.width(), minWidth))
        return cover;
    const int width = std::min(wanted.width(), room);
    const int height = std::min(wanted.height(), screen.height());
    // The height cap above keeps the upper bound from falling below screen.top(), which std::clamp
    // requires.
    const int top = std::clamp(main.top(), screen.top(), screen.bottom() + 1 - height);
    return {right ? main.right() + 1 : main.left() - width, top, width, height};
}

} // namespace tess
