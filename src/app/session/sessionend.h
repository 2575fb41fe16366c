#pragma once
// Ending with the desktop session: when the session ends (log-off, shut-down, or
// SIGTERM/SIGHUP sent by the session) or the terminal interrupts the program (SIGINT,
// SIGQUIT), the editor pane is written to the state file if it changed since its last
// write, and the program ends at once with exit code 0, without running the main
// window's close handler. The session manager is asked never to start the program again
// by itself.

namespace tess {

class AutoSave;

// autoSave does the writing; what is set up here lasts as long as it does.
void endWithSession(AutoSave &autoSave);

} // namespace tess
