// How sensorctl ends on a signal: the debug flag file is put back first. Inside the shell, Ctrl-C
// stops the running command instead of the shell.
#pragma once

namespace ctl
{

// SIGINT, SIGTERM, SIGHUP and SIGPIPE restore the debug flag file, then end the process as the
// signal would.
void installSignalHandlers();
// While on, SIGINT only marks an interrupt, which the running command notices.
void setShellMode(bool on);
bool interrupted();
void clearInterrupt();

} // namespace ctl
