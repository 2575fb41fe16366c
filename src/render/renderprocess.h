#pragma once

#include <QtGlobal>

namespace tess {

// Ends a render process that no longer answers. True if it was told to end.
bool terminateRenderProcess(qint64 pid);

} // namespace tess
