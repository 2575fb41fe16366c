#include "webengineguard.h"

#include "exceptions.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

namespace tess {

void checkWebEngineCanStart()
{
    // The engine's sandbox refuses to run as root and exits the whole process.
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
        qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"))
        return;
    throw EOleSysError(QStringLiteral("The web engine cannot run as root with its sandbox on. Start Tessaline "
                                      "as a normal user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without "
                                      "the sandbox"),
                       -1);
}

} // namespace tess
