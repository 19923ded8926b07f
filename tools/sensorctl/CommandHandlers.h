// The handlers and argument checks the command table names, one group per file.
#pragma once

#include "Commands.h"

#include <cstdio>

namespace ctl
{

// Parameters (ParamCommands.cpp)
int cmdGet(Context& ctx, const Args& args);
// Handlers and checks share one signature, Context and Args in and an int out, so they fit the
// same function pointer type. Changing it for one means changing it for all of them.
int cmdSet(Context& ctx, const Args& args);
// The commands all, flush, reload and reset have no check declared in this group; one that starts
// to take arguments needs a declaration added below.
int cmdAll(Context& ctx, const Args& args);
int cmdScheme(Context& ctx, const Args& args);
int cmdMode(Context& ctx, const Args& args);
int cmdFlush(Context& ctx, const Args& args);
int cmdReload(Context& ctx, const Args& args);
int cmdReset(Context& ctx, const Args& args);
int cmdRange(Context& ctx, const Args& args);
int cmdSensorCheck(Context& ctx, const Args& args);
// The words are const for checks and handlers alike, so neither can strip flags in place;
// withoutFlags returns a shortened copy for that.
int checkGet(Context& ctx, const Args& args);
int checkSet(Context& ctx, const Args& args);
int checkScheme(Context& ctx, const Args& args);
int checkMode(Context& ctx, const Args& args);
int checkRange(Context& ctx, const Args& args);
int checkSensorCheck(Context& ctx, const Args& args);

// What the device holds against what is saved (StateCommands.cpp)
int cmdControls(Context& ctx, const Args& args);
int cmdUnsaved(Context& ctx, const Args& args);
int cmdCheckFiles(Context& ctx, const Args& args);
int cmdWindows(Context& ctx, const Args& args);
// The one check in this group; the other three commands declare none.
int checkWindows(Context& ctx, const Args& args);

// Camera controls and the simulated world (ControlCommands.cpp)
int cmdZoom(Context& ctx, const Args& args);
int cmdFocus(Context& ctx, const Args& args);
int cmdIris(Context& ctx, const Args& args);
int cmdShutter(Context& ctx, const Args& args);
// Day and night have no check here, unlike the other commands of this group.
int cmdDay(Context& ctx, const Args& args);
int cmdNight(Context& ctx, const Args& args);
int cmdWait(Context& ctx, const Args& args);
int cmdClock(Context& ctx, const Args& args);
// The context is not const, so a check can report a refusal through ctx.out and return the
// resulting status, as readKey does.
int checkZoom(Context& ctx, const Args& args);
int checkFocus(Context& ctx, const Args& args);
int checkIris(Context& ctx, const Args& args);
int checkShutter(Context& ctx, const Args& args);
int checkWait(Context& ctx, const Args& args);
int checkClock(Context& ctx, const Args& args);

// Looking at the device (DeviceViewCommands.cpp)
int cmdInfo(Context& ctx, const Args& args);
int cmdKeys(Context& ctx, const Args& args);
int cmdStyle(Context& ctx, const Args& args);
int cmdFiles(Context& ctx, const Args& args);
int cmdIspLog(Context& ctx, const Args& args);
int cmdVideoLog(Context& ctx, const Args& args);
int cmdDump(Context& ctx, const Args& args);
int cmdDiff(Context& ctx, const Args& args);
int checkStyle(Context& ctx, const Args& args);
int checkIspLog(Context& ctx, const Args& args);
int checkDump(Context& ctx, const Args& args);
int checkDiff(Context& ctx, const Args& args);

// The session (SessionCommands.cpp, Demo.cpp)
// The manual page (man(7)) from the tables help prints, so the two never disagree.
void printManual(std::FILE* out);
// Unlike printManual, which needs just a stream and no Context, help runs as an ordinary command.
// As printManual returns nothing, its caller can notice a failed write only from the stream
// itself, for example with ferror.
int cmdHelp(Context& ctx, const Args& args);
int cmdChannel(Context& ctx, const Args& args);
int cmdTrace(Context& ctx, const Args& args);
int cmdShell(Context& ctx, const Args& args);
// Quit and demo are the two commands of this group without a check.
int cmdQuit(Context& ctx, const Args& args);
int cmdDemo(Context& ctx, const Args& args);
int checkHelp(Context& ctx, const Args& args);
int checkChannel(Context& ctx, const Args& args);
int checkTrace(Context& ctx, const Args& args);
int checkShell(Context& ctx, const Args& args);

} // namespace ctl
