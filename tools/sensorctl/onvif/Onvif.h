// sensorctl onvif: the ONVIF Device, Media and Imaging services over HTTP, against the running
// controllers, with WS-Discovery on request.
#pragma once

#include "Commands.h"

namespace ctl
{

int cmdOnvif(Context& ctx, const Args& args);
// Its arguments and the users file, before anything runs.
int checkOnvif(Context& ctx, const Args& args);

} // namespace ctl
