// The host's video side as the controller sees it: exactly these four operations, in this order.
#pragma once

#include <vector>

#include "VideoParams.h"

// A host's class with just these four operations (no destructor, no base) is called correctly:
// nothing virtual comes before them, so they sit in virtual slots 0-3. The destructor is protected
// and not virtual: the controller only borrows the object and never deletes it through this type.
class VideoStreamModule
{
  public:
    virtual int getAVStreamParams(std::vector<AVStreamParam>& params) const = 0;
    virtual int notifySensorParam(int channel, int key, int value) const = 0;
    virtual int getLimitedFramesWDRModeParam(int channel, LimitedFramesWDRModeParam& param) const = 0;
    virtual bool isStreamBusy() const = 0;

  protected:
    VideoStreamModule() = default;
    VideoStreamModule(const VideoStreamModule&) = default;
    VideoStreamModule& operator=(const VideoStreamModule&) = default;
    ~VideoStreamModule() = default;
};
