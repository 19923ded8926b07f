// How sensorctl ends on a signal: the debug flag file is put back first.
#include "Signals.h"

#include "DeviceRoot.h"

#include <csignal>
#include <pthread.h>

namespace ctl
{

namespace
{

volatile sig_atomic_t g_bShell = 0;
volatile sig_atomic_t g_bInterrupted = 0;

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// The asynchronous ones of those, and the line editor's (SIGPIPE stays with the thread that writes).
const int kMainThreadSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

void onSignal(int signal)
{
    if (signal == SIGINT && g_bShell) {
        g_bInterrupted = 1;
        return;
    }
    restoreDebugFlagsNow();
    // Ends the process as the signal would have, so the caller sees the real cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void installSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read at the shell's prompt returns, so Ctrl-C is seen there too.
    action.sa_flags = 0;
    for (int signal : kEndingSignals) {
        sigaction(signal, &action, nullptr);
    }
}

void setShellMode(bool on)
{
    g_bShell = on ? 1 : 0;
}

bool interrupted()
{
    return g_bInterrupted != 0;
}

void clearInterrupt()
{
    g_bInterrupted = 0;
}

SignalsStayOnMainThread::SignalsStayOnMainThread()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : kMainThreadSignals) {
        sigaddset(&blocked, signal);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, &m_previous);
}

SignalsStayOnMainThread::~SignalsStayOnMainThread()
{
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

} // namespace ctl
