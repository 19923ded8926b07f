// UI resource accessors: the dynamic style with the video side's busy wait, and the file names.
#include "ControllerHarness.h"
#include "TestPeer.h"

#include "ISensorController.h"
#include "KeyCodes.h"
#include "KeyText.h"
#include "SensorFixture.h"

#include "ispsim.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

using namespace lifetest;

namespace
{

class UiResourcesTest : public KnownDeviceTest
{
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The attributes of the known style's brightness element, as the built style must carry them.
const std::string kBrightnessItem = "id=\"" + testsupport::num(KEY_BRIGHTNESS) + "\" value=\"50\"";

// The video side is detached after start, so the style request has nobody to ask. The harness's
// recorder must therefore still count zero busy queries at the end.
TEST_F(UiResourcesTest, StyleWithoutVideoSideIsBuiltAtOnce)
{
    Harness h;
    ASSERT_TRUE(h.start());
    h->setVideoStreamModule(nullptr);
    const std::string style = h->getUIStyleFile();
    EXPECT_TRUE(contains(style, kBrightnessItem)) << style;
    EXPECT_FALSE(contains(style, "id=\"10\"")) << "removed while WDR is offered";
    EXPECT_EQ(h.video.busyQueries(), 0);
}

// One row of the busy test: how many times the video side answers busy before it reports free, and
// how many questions the style request is then expected to ask.
struct BusyCase {
    int busyAnswers;
    int queries;
};

TEST_F(UiResourcesTest, BusyVideoSideIsAskedAtMostThirtyTimes)
{
    Harness h;
    ASSERT_TRUE(h.start());
    // With n busy answers, question n + 1 gets the free one: 3 busy answers take 4 questions, and
    // 29 take 30. From 30 on the limit cuts in: 30 and 1000 both stop after 30 questions without
    // ever hearing free.
    const BusyCase cases[] = {{0, 1}, {3, 4}, {29, 30}, {30, 30}, {1000, 30}};
    for (const BusyCase& c : cases) {
        SCOPED_TRACE(c.busyAnswers);
        // The recorder is shared by all cases, so its count has to start from zero for each row.
        h.video.clear();
        h.video.setBusyAnswers(c.busyAnswers);
        const std::string style = h->getUIStyleFile();
        EXPECT_EQ(h.video.busyQueries(), c.queries);
        EXPECT_TRUE(contains(style, kBrightnessItem)) << "built anyway";
        // Busy answers can be left over, as in the last row, where 1000 were set and 30 used.
        // Dropping them keeps later calls from waiting.
        h.video.setBusyAnswers(0);
    }
}

TEST_F(UiResourcesTest, BusyWaitHoldsNoLock)
{
    Harness h;
    ASSERT_TRUE(h.start());
    // Declared after the harness, so it is destroyed first; the controller must be given another
    // video module before this scope ends.
    testsupport::RecordingVideo video;
    video.holdBusyQuery();
    h->setVideoStreamModule(&video);
    std::future<std::string> style = std::async(std::launch::async, [&h] { return h->getUIStyleFile(); });
    if (!video.waitHeld()) {
        // A future from std::async waits for its task in its destructor. Without this release the
        // early return made by FAIL could hang on a style request that is held later.
        video.release();
        FAIL() << "the style request did not ask whether the streams are busy";
    }
    // A locked operation completes while the style request is still waiting for the video side.
    std::future<bool> scheme = std::async(std::launch::async, [&h] {
        // Starts at -1 so that the comparison with 0 passes only if the call really wrote the
        // scheme number.
        int nScheme = -1;
        return h->getParamScheme(nScheme) && nScheme == 0;
    });
    // Twenty seconds is an upper bound, not a delay: wait_for returns as soon as the scheme
    // request finishes.
    const bool bDone = scheme.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Has to come before style.get(), which would otherwise block forever on the held query. The
    // outcome is already stored in bDone, so releasing cannot change it.
    video.release();
    EXPECT_TRUE(bDone) << "getParamScheme waited for the style request's busy wait";
    EXPECT_TRUE(contains(style.get(), "id=\"" + testsupport::num(KEY_BRIGHTNESS) + "\""));
    if (bDone) {
        EXPECT_TRUE(scheme.get());
    }
    // Puts the harness's own recorder back, since the local one is gone before the harness is torn
    // down.
    h->setVideoStreamModule(&h.video);
}

TEST_F(UiResourcesTest, StyleFollowsTheIspRanges)
{
    Harness h;
    ASSERT_TRUE(h.start());
    const std::string before = h->getUIStyleFile();
    EXPECT_TRUE(contains(before, "id=\"2368\" value=\"0\"")) << before;

    std::vector<ispsim::DynamicCmd> cmds = ispsim::defaultDynamicCommands();
    for (ispsim::DynamicCmd& cmd : cmds) {
        if (cmd.cmd == 2368) {
            // The new default, 1, lies in the new item list, and the old value 0 does not, so the
            // second style can be told from the first by its value attribute.
            cmd.def = 1;
            cmd.items = {1, 2};
        }
    }
    ispsim::setDynamicCommands(0, cmds);
    // Asked again without a restart: the text must be built from the current ISP ranges, not kept
    // from the first request.
    const std::string after = h->getUIStyleFile();
    EXPECT_NE(after, before);
    EXPECT_TRUE(contains(after, "id=\"2368\" value=\"1\"")) << after;
}

TEST_F(UiResourcesTest, NothingBeforeInitOrAfterUinit)
{
    Harness h;
    EXPECT_EQ(h->getUIStyleFile(), "");
    EXPECT_EQ(h->getUICommonFile(1), "");
    EXPECT_EQ(h->getUILanguageFile(1), "");
    ASSERT_TRUE(h.start());
    EXPECT_NE(h->getUIStyleFile(), "");
    h->uinit();
    EXPECT_EQ(h->getUIStyleFile(), "");
    EXPECT_EQ(h->getUICommonFile(1), "");
}

TEST_F(UiResourcesTest, FileNamesFromTheResourceTable)
{
    Harness h;
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h->getUICommonFile(3), "") << "the library leaves the table empty";
    EXPECT_EQ(h->getUILanguageFile(3), "");

    // The table's texts belong to the entries (released by uinit); the array is this test's.
    std::vector<UIResourceEntry> table(2);
    std::memset(table.data(), 0, table.size() * sizeof(UIResourceEntry));
    table[0].nId = 3;
    // The texts are heap copies because uinit releases them; a string literal here could not be
    // freed.
    table[0].szCommonFile = strdup("common3.xml");
    table[0].szLanguageFile = strdup("lang3.xml");
    table[1].nId = 5;
    table[1].szCommonFile = strdup("common5.xml");
    table[1].szLanguageFile = nullptr;
    SysConfig& conf = ISensorControllerTestPeer::sysConf(*h);
    // The controller now points into the vector's storage, so the table must not grow or go away
    // while the controller may still use it.
    conf.pstUIResource = table.data();
    conf.nUIResourceSum = static_cast<u32>(table.size());

    EXPECT_EQ(h->getUICommonFile(5), "common5.xml");
    // Id 5 does exist, so its null name gives an empty string and not the first entry's lang3.xml;
    // the fallback is for unknown ids.
    EXPECT_EQ(h->getUILanguageFile(5), "") << "a null name";
    EXPECT_EQ(h->getUICommonFile(3), "common3.xml");
    EXPECT_EQ(h->getUILanguageFile(3), "lang3.xml");
    EXPECT_EQ(h->getUICommonFile(9), "common3.xml") << "no such id: the first entry";
    EXPECT_EQ(h->getUILanguageFile(-1), "lang3.xml");
    // Called explicitly because the table is destroyed before the harness, and uinit still has to
    // reach the entries to release their texts.
    h->uinit();
}

} // namespace
