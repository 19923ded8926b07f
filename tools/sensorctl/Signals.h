// How sensorctl ends on a signal: the debug flag file is put back first. Inside the shell, Ctrl-C
// stops the running command instead of the shell.
#pragma once

#include <csignal>

namespace ctl
{

// SIGINT, SIGTERM, SIGHUP and SIGPIPE restore the debug flag file, then end the process as the
// signal would.
void installSignalHandlers();
// While on, SIGINT only marks an interrupt, which the running command notices.
void setShellMode(bool on);
bool interrupted();
void clearInterrupt();

// While one lives, the threads the calling thread starts begin with the signals above and the ones
// the shell's line editor handles blocked, so that the main thread takes them all: the editor's
// handler uses state that is valid only while the main thread edits, and a Ctrl-C at the prompt
// must interrupt the main thread's read.
class SignalsStayOnMainThread
{
  public:
    SignalsStayOnMainThread();
    ~SignalsStayOnMainThread();
    SignalsStayOnMainThread(const SignalsStayOnMainThread&) = delete;
    SignalsStayOnMainThread& operator=(const SignalsStayOnMainThread&) = delete;

  private:
    sigset_t m_previous;
};

} // namespace ctl
