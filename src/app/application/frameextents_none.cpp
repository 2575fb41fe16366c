/*
 * Gives zero margins whatever window is passed, without examining it.
 */
#include "frameextents.h"

namespace tess {

QMargins expectedFrameExtents(QWindow *)
{
    return {};
}

} // namespace tess
