// The handlers the command table names, one group per file.
#pragma once

#include "Commands.h"

namespace ctl
{

// Parameters (ParamCommands.cpp)
int cmdGet(Context& ctx, const Args& args);
int cmdSet(Context& ctx, const Args& args);
int cmdAll(Context& ctx, const Args& args);
int cmdScheme(Context& ctx, const Args& args);
int cmdMode(Context& ctx, const Args& args);
int cmdFlush(Context& ctx, const Args& args);
int cmdReload(Context& ctx, const Args& args);
int cmdReset(Context& ctx, const Args& args);
int cmdRange(Context& ctx, const Args& args);
int cmdCheck(Context& ctx, const Args& args);

// Camera controls and the simulated world (ControlCommands.cpp)
int cmdZoom(Context& ctx, const Args& args);
int cmdFocus(Context& ctx, const Args& args);
int cmdIris(Context& ctx, const Args& args);
int cmdShutter(Context& ctx, const Args& args);
int cmdDay(Context& ctx, const Args& args);
int cmdNight(Context& ctx, const Args& args);
int cmdWait(Context& ctx, const Args& args);
int cmdClock(Context& ctx, const Args& args);

// Looking at the device (DeviceViewCommands.cpp)
int cmdInfo(Context& ctx, const Args& args);
int cmdKeys(Context& ctx, const Args& args);
int cmdStyle(Context& ctx, const Args& args);
int cmdFiles(Context& ctx, const Args& args);
int cmdIspLog(Context& ctx, const Args& args);
int cmdVideoLog(Context& ctx, const Args& args);
int cmdDump(Context& ctx, const Args& args);
int cmdDiff(Context& ctx, const Args& args);

// The session (SessionCommands.cpp, Demo.cpp)
int cmdHelp(Context& ctx, const Args& args);
int cmdChannel(Context& ctx, const Args& args);
int cmdTrace(Context& ctx, const Args& args);
int cmdShell(Context& ctx, const Args& args);
int cmdQuit(Context& ctx, const Args& args);
int cmdDemo(Context& ctx, const Args& args);

} // namespace ctl
