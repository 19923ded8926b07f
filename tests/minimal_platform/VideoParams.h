// Host video parameter records.
#pragma once

// Keeps video settings as small records behind getters and setters: stream encoding, the frame
// limit and the zoom and focus lock. VideoStreamModule hands out the first two kinds through
// reference parameters, beside an int result.
class AVStreamParam
{
  public:
    AVStreamParam();
    int getVideoEncoderType() const;
    void setVideoEncoderType(int type);
    int getVideoHeight() const;
    void setVideoHeight(int height);
};

class LimitedFramesWDRModeParam
{
  public:
    LimitedFramesWDRModeParam();
    int getLimitFramesModeId() const;
    void setLimitFramesModeId(int id);
    int getLimitWdr() const;
    void setLimitWdr(int limit);
};

class SensorZoomFocusParam
{
  public:
    SensorZoomFocusParam();
    SensorZoomFocusParam(const SensorZoomFocusParam& other);
    SensorZoomFocusParam& operator=(const SensorZoomFocusParam& other);
    bool getLockZoomFocusEnable() const;
    void setLockZoomFocusEnable(bool lock);
};
