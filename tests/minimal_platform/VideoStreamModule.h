// The host's video side: four operations in virtual slots 0-3.
#pragma once

#include <vector>

#include "VideoParams.h"

class VideoStreamModule
{
  public:
    virtual int getAVStreamParams(std::vector<AVStreamParam>& params) const = 0;
    virtual int notifySensorParam(int channel, int key, int value) const = 0;
    virtual int getLimitedFramesWDRModeParam(int channel, LimitedFramesWDRModeParam& param) const = 0;
    virtual bool isStreamBusy() const = 0;

  protected:
    ~VideoStreamModule();
};
