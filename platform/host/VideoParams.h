// Host records exchanged with the video side: stream parameters, WDR frame limits, lens lock.
#pragma once

// Element type of the vector that VideoStreamModule::getAVStreamParams takes; the setters store
// any int unchecked, and both fields read 0 until set.
class AVStreamParam
{
  public:
    int getVideoEncoderType() const { return m_nEncoderType; }
    void setVideoEncoderType(int type) { m_nEncoderType = type; }
    int getVideoHeight() const { return m_nHeight; }
    void setVideoHeight(int height) { m_nHeight = height; }

  private:
    int m_nEncoderType = 0;
    int m_nHeight = 0;
};

// Handed by reference to VideoStreamModule::getLimitedFramesWDRModeParam, one channel per call.
class LimitedFramesWDRModeParam
{
  public:
    int getLimitFramesModeId() const { return m_nModeId; }
    void setLimitFramesModeId(int id) { m_nModeId = id; }
    int getLimitWdr() const { return m_nLimitWdr; }
    void setLimitWdr(int limit) { m_nLimitWdr = limit; }

  private:
    // Starts at -1 rather than 0, so an untouched record stays distinct from one set to id 0.
    int m_nModeId = -1;
    int m_nLimitWdr = 0;
};

class SensorZoomFocusParam
{
  public:
    bool getLockZoomFocusEnable() const { return m_bLock; }
    void setLockZoomFocusEnable(bool lock) { m_bLock = lock; }

  private:
    // A new record reads as unlocked until the setter is called.
    bool m_bLock = false;
};
