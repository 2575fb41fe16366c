#include "renderprocess.h"

#include <csignal>
#include <sys/types.h>

namespace tess {

bool terminateRenderProcess(qint64 pid)
{
    // A page in an endless loop ignores everything but SIGKILL.
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

} // namespace tess
