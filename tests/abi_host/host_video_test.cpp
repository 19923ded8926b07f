// A host's video side with exactly the four operations (no base, no destructor) handed to a
// controller: each call of the library lands on the operation it names.
#include "ControllerHarness.h"
#include "ISensorController.h"
#include "SensorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Written as a host writes it from the four operations alone.
class HostVideo
{
  public:
    virtual int getAVStreamParams(std::vector<AVStreamParam>& params) const
    {
        calls.push_back("getAVStreamParams");
        params.clear();
        return 0;
    }
    virtual int notifySensorParam(int channel, int key, int value) const
    {
        calls.push_back("notifySensorParam " + std::to_string(channel) + " " + std::to_string(key) + " " +
                        std::to_string(value));
        return 0;
    }
    virtual int getLimitedFramesWDRModeParam(int channel, LimitedFramesWDRModeParam& param) const
    {
        calls.push_back("getLimitedFramesWDRModeParam " + std::to_string(channel));
        param.setLimitFramesModeId(-1);
        return 0;
    }
    virtual bool isStreamBusy() const
    {
        calls.push_back("isStreamBusy");
        return false;
    }

    mutable std::vector<std::string> calls;
};

using HostVideoTest = testsupport::SensorTest;

TEST_F(HostVideoTest, EachCallLandsOnTheOperationItNames)
{
    lifetest::installKnownDevice();
    HostVideo video;
    ISensorController controller;
    controller.setChannelID(1);
    // The host's object has the layout of the interface: four operations in slots 0-3.
    controller.setVideoStreamModule(reinterpret_cast<const VideoStreamModule*>(&video));
    ASSERT_TRUE(controller.init(lifetest::module("(lensId=1)")));
    // Applying scheme 0 notifies the video side of the keys it follows; the stream list and the
    // WDR limit are asked for last.
    ASSERT_GE(video.calls.size(), 2u);
    for (size_t i = 0; i + 2 < video.calls.size(); ++i) {
        EXPECT_EQ(video.calls[i].rfind("notifySensorParam 1 ", 0), 0u) << video.calls[i];
    }
    EXPECT_EQ(video.calls[video.calls.size() - 2], "getAVStreamParams");
    EXPECT_EQ(video.calls.back(), "getLimitedFramesWDRModeParam 1");

    video.calls.clear();
    EXPECT_EQ(controller.notifyToVideo(2370, 5), 0);
    controller.getUIStyleFile();
    EXPECT_EQ(video.calls, (std::vector<std::string>{"notifySensorParam 1 2370 5", "isStreamBusy"}));
    controller.uinit();
}

} // namespace
