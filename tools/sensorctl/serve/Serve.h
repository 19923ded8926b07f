// sensorctl serve: the settings page and its JSON API over HTTP, against the running controllers.
#pragma once

#include "Commands.h"

namespace ctl
{

int cmdServe(Context& ctx, const Args& args);
// Its arguments, before anything runs.
int checkServe(Context& ctx, const Args& args);

} // namespace ctl
