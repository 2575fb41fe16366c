#pragma once
// The editor text's limits.

#include <QtGlobal>

namespace tess {

// The most UTF-16 units the editor pane takes. The widget needs about 60 ms and 9 MB
// for each million units it is given: at this size about 4 s and 600 MB, the longest
// wait worth making a user sit through, and room for a 50 MB page.
inline constexpr qsizetype memoCapacity = qsizetype{64} * 1024 * 1024;

} // namespace tess
