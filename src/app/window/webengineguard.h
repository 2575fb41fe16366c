#pragma once

namespace tess {

// Raises an error when the web engine would refuse to start, so that the failure is
// reported instead of the engine ending the process without a word.
void checkWebEngineCanStart();

} // namespace tess
