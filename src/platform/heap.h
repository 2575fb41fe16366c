#pragma once

namespace tess {

// Hands the heap's free pages back to the system. After many small blocks were freed (the
// lines of a big state file, read one string each), the C library keeps their pages for
// later use otherwise, and the program would hold that memory all session.
void releaseFreeHeap();

} // namespace tess
