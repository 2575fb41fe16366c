#pragma once
// Ending with the desktop session: when the session ends (log-off, shut-down, or
// SIGTERM/SIGHUP sent by the session), the program ends at once with exit code 0,
// without running the main window's close handler.

class QObject;

namespace tess {

void endWithSession(QObject *context);

} // namespace tess
