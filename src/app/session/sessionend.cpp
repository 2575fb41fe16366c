#include "sessionend.h"

#include "autosave.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tess {

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// Restored sessions would start a second copy beside one started by other means.
void neverRestart(QSessionManager &manager)
{
    manager.setRestartHint(QSessionManager::RestartNever);
}

} // namespace

void endWithSession(AutoSave &autoSave)
{
    AutoSave *context = &autoSave;
    // Asked whether it may end, the program says yes without asking the user, and keeps
    // the text: the session may end it without a close.
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, context, [context](QSessionManager &manager) {
        neverRestart(manager);
        context->saveNow();
    });
    QObject::connect(qGuiApp, &QGuiApplication::saveStateRequest, context, &neverRestart);

    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [context] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        context->saveNow();
        QCoreApplication::exit(0);
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    // Ctrl+C and Ctrl+\ in the terminal, unless the shell that started the program in the
    // background told it to ignore them. SIGUSR1 keeps its default: ignoring it would pass
    // on to the web engine's helper processes.
    for (const int terminalSignal : {SIGINT, SIGQUIT}) {
        struct sigaction old = {};
        if (::sigaction(terminalSignal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(terminalSignal, &sa, nullptr);
    }
}

} // namespace tess
