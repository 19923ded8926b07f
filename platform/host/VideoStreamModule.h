// The host's video side as the controller sees it: exactly these four operations, in this order.
#pragma once

#include <vector>

#include "VideoParams.h"

class VideoStreamModule
{
  public:
    virtual ~VideoStreamModule() = default;
    virtual int getAVStreamParams(std::vector<AVStreamParam>& params) const = 0;
    virtual int notifySensorParam(int channel, int key, int value) const = 0;
    virtual int getLimitedFramesWDRModeParam(int channel, LimitedFramesWDRModeParam& param) const = 0;
    virtual bool isStreamBusy() const = 0;
};
