// Tests of the feature handlers: the order of video and ISP calls, what the engine would record,
// the results when either side refuses, and the day/night records built from the active scheme.
#include "TestPeer.h"

#include "KeyCodes.h"
#include "SensorFixture.h"
#include "ispsim.h"

#include <cstring>
#include <string>
#include <vector>

using testsupport::Notification;

namespace
{

// Video side that notes, for each notification, how many ISP calls came before it, so a test can
// read video and ISP calls as one timeline.
class TimelineVideo : public testsupport::RecordingVideo
{
  public:
    // Notes the current ISP call count, then hands over to the recording base. The two lists grow
    // together, so entry i of m_ispCallsBefore belongs to entry i of notifications(), which is the
    // pairing timeline() relies on.
    int notifySensorParam(int channel, int key, int value) const override
    {
        m_ispCallsBefore.push_back(ispsim::calls().size());
        return RecordingVideo::notifySensorParam(channel, key, value);
    }
    // Clears both lists together to keep their indexes paired. The noted counts are positions in
    // the simulator's call list, so a test that clears one side between cases has to clear the
    // other as well.
    void reset()
    {
        clear();
        m_ispCallsBefore.clear();
    }
    // "video ch:key=value" and "isp cmd=value" (SET) / "isp get cmd" entries in call order.
    std::vector<std::string> timeline() const
    {
        const std::vector<ispsim::Call> calls = ispsim::calls();
        const std::vector<Notification> notes = notifications();
        std::vector<std::string> out;
        size_t isp = 0;
        // The cursor isp moves only forward and is shared by every call of the lambda, so each ISP
        // call is printed once. For a WDR change the noted counts are {0, 0, 1} with one ISP call:
        // two video entries come first, then the ISP entry, then the third video entry.
        auto addIsp = [&](size_t upTo) {
            for (; isp < upTo && isp < calls.size(); ++isp) {
                const ispsim::Call& call = calls[isp];
                out.push_back("isp " + std::to_string(call.cmd) + "=" + std::to_string(call.value) +
                              (call.result != 0 ? " failed" : ""));
            }
        };
        for (size_t i = 0; i < notes.size(); ++i) {
            addIsp(m_ispCallsBefore[i]);
            out.push_back("video " + std::to_string(notes[i].channel) + ":" + std::to_string(notes[i].key) +
                          "=" + std::to_string(notes[i].value));
        }
        // Adds the ISP calls made after the last notification. Without it the mirror case, video
        // first and ISP second, would lose its "isp 2384=3" entry.
        addIsp(calls.size());
        return out;
    }

  private:
    // Mutable because the overridden notification method is const and still has to note the count.
    mutable std::vector<size_t> m_ispCallsBefore;
};

using Timeline = std::vector<std::string>;

// Gives each test a new controller with a known scheme 0 and the timeline video attached. Tests
// that need another device type or a second controller build their own.
class FeatureHandlersTest : public testsupport::SensorTest
{
  protected:
    void SetUp() override
    {
        SensorTest::SetUp();
        c = std::make_unique<ISensorController>();
        // The pairs leave out keys 146 and 150 on purpose, so the day/night tests can show that an
        // absent key becomes 0 in the ISP record.
        peer = std::make_unique<Peer>(*c, 4,
                                      std::vector<KeyVal>{{KEY_SCHEME_MODE, 0},
                                                          {KEY_SCHEME_START_HOUR, 0},
                                                          {KEY_SCHEME_START_MIN, 0},
                                                          {KEY_SCHEME_END_HOUR, 23},
                                                          {KEY_SCHEME_END_MIN, 0},
                                                          {KEY_DTN_THR, 70},
                                                          {KEY_DN_SENSITIVITY, 3},
                                                          {KEY_DTN_H, 6},
                                                          {KEY_NTD_H, 18},
                                                          {KEY_NTD_M, 0},
                                                          {KEY_WDR_MODE, 0}});
        // The controller is given the address of a fixture member, so TearDown destroys the
        // controller while the video object still exists.
        c->setVideoStreamModule(&video);
    }
    void TearDown() override
    {
        // The peer was built on a reference to the controller and therefore goes first; the base
        // fixture is torn down last.
        peer.reset();
        c.reset();
        SensorTest::TearDown();
    }

    TimelineVideo video;
    std::unique_ptr<ISensorController> c;
    std::unique_ptr<Peer> peer;
};

// One row of the table: what each side is told to answer, and what must come out. result is the
// handler's return value, while storedValue is what it leaves behind the value pointer; the two
// are checked separately.
struct HandlerCase {
    const char* name;
    KeyCmdFunc handler;
    u32 key;
    u32 value;
    // Returned by the video side for every notification of the row, so a handler that sends three
    // of them is refused three times.
    int videoResult;
    int ispFailure; // 0: the ISP accepts
    bool wdrOffered;
    bool beawayOffered;
    int result;
    u32 storedValue; // the value the engine would record
    Timeline timeline;
};

// Pins down which side decides the return value. doHwdr and doImageAdjust return the video result
// and drop an ISP failure; doDIS, doMirror and doBeaway return the ISP result and drop a video
// refusal; doIaCmd_PanoTuning and test_debugParam make no ISP call and return 0 even when video
// refuses. In no row does a refusal shorten the sequence of calls.
TEST_F(FeatureHandlersTest, HandlersTalkToVideoAndIspInOrder)
{
    // A WDR change is bracketed by 2370=0 and 2370=1, and the closing 1 must be sent even after a
    // failure. In "mirror isp refuses" video answers 6 and the ISP -5, and the -5 is returned. The
    // two "not offered" rows expect success, a stored 0 and no call to either side.
    const HandlerCase cases[] = {
        {"wdr not offered", &ISensorController::doHwdr, 2368, 2, 0, 0, false, true, 0, 0, {}},
        {"wdr",
         &ISensorController::doHwdr,
         2368,
         2,
         0,
         0,
         true,
         true,
         0,
         2,
         {"video 1:2370=0", "video 1:2368=2", "isp 2368=2", "video 1:2370=1"}},
        {"wdr isp refuses",
         &ISensorController::doHwdr,
         2368,
         2,
         0,
         -3,
         true,
         true,
         0,
         2,
         {"video 1:2370=0", "video 1:2368=2", "isp 2368=2 failed", "video 1:2370=1"}},
        {"wdr video refuses",
         &ISensorController::doHwdr,
         2368,
         1,
         9,
         0,
         true,
         true,
         9,
         1,
         {"video 1:2370=0", "video 1:2368=1", "isp 2368=1", "video 1:2370=1"}},
        {"image adjust",
         &ISensorController::doImageAdjust,
         2436,
         7,
         0,
         0,
         true,
         true,
         0,
         7,
         {"isp 2436=7", "video 1:2436=7"}},
        {"image adjust isp refuses",
         &ISensorController::doImageAdjust,
         2439,
         7,
         0,
         -3,
         true,
         true,
         0,
         7,
         {"isp 2439=7 failed", "video 1:2439=7"}},
        {"image adjust video refuses",
         &ISensorController::doImageAdjust,
         2432,
         1,
         6,
         0,
         true,
         true,
         6,
         1,
         {"isp 2432=1", "video 1:2432=1"}},
        {"stabiliser",
         &ISensorController::doDIS,
         2416,
         1,
         0,
         0,
         true,
         true,
         0,
         1,
         {"video 1:2416=1", "isp 2416=1"}},
        {"stabiliser video refuses",
         &ISensorController::doDIS,
         2416,
         1,
         6,
         0,
         true,
         true,
         0,
         1,
         {"video 1:2416=1", "isp 2416=1"}},
        {"stabiliser isp refuses",
         &ISensorController::doDIS,
         2416,
         1,
         0,
         -3,
         true,
         true,
         -3,
         1,
         {"video 1:2416=1", "isp 2416=1 failed"}},
        {"panorama yaw",
         &ISensorController::doIaCmd_PanoTuning,
         9102,
         5,
         0,
         0,
         true,
         true,
         0,
         5,
         {"video 1:9102=5"}},
        {"panorama video refuses",
         &ISensorController::doIaCmd_PanoTuning,
         8100,
         5,
         6,
         0,
         true,
         true,
         0,
         5,
         {"video 1:8100=5"}},
        {"mirror",
         &ISensorController::doMirror,
         2384,
         3,
         0,
         0,
         true,
         true,
         0,
         3,
         {"video 1:2384=3", "isp 2384=3"}},
        {"mirror isp refuses",
         &ISensorController::doMirror,
         2384,
         3,
         6,
         -5,
         true,
         true,
         -5,
         3,
         {"video 1:2384=3", "isp 2384=3 failed"}},
        {"beaway not offered", &ISensorController::doBeaway, 2385, 1, 0, 0, true, false, 0, 0, {}},
        {"beaway",
         &ISensorController::doBeaway,
         2385,
         1,
         0,
         0,
         true,
         true,
         0,
         1,
         {"video 1:2385=1", "isp 2385=1"}},
        {"beaway video refuses",
         &ISensorController::doBeaway,
         2385,
         1,
         6,
         0,
         true,
         true,
         0,
         1,
         {"video 1:2385=1", "isp 2385=1"}},
        {"beaway isp refuses",
         &ISensorController::doBeaway,
         2385,
         1,
         0,
         -2,
         true,
         true,
         -2,
         1,
         {"video 1:2385=1", "isp 2385=1 failed"}},
        {"test key", &ISensorController::test_debugParam, 190, 9, 0, 0, true, true, 0, 9, {"video 1:190=9"}},
        {"test key video refuses",
         &ISensorController::test_debugParam,
         193,
         9,
         6,
         0,
         true,
         true,
         0,
         9,
         {"video 1:193=9"}},
    };
    for (const HandlerCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Must come before failAlways below: it also drops the failure armed by the previous row,
        // or "wdr video refuses" would inherit the -3 of the row above it.
        ispsim::reset();
        video.reset();
        video.setNotifyResult(tc.videoResult);
        if (tc.ispFailure != 0) {
            ispsim::failAlways(static_cast<int>(tc.key), IA_CMD_OPT_SET, tc.ispFailure);
        }
        Peer::setShowWdr(*c, tc.wdrOffered);
        // This flag belongs to the process and not to the controller, so every row sets it instead
        // of trusting what an earlier row left.
        setshowBeawayFalg(tc.beawayOffered);
        // A copy, because a handler may write through the pointer; doHwdr turns 2 into 0 when WDR
        // is not offered.
        u32 value = tc.value;
        EXPECT_EQ((c.get()->*tc.handler)(tc.key, IA_CMD_OPT_SET, &value), tc.result);
        EXPECT_EQ(value, tc.storedValue);
        EXPECT_EQ(video.timeline(), tc.timeline);
    }
}

// With no video module a notification counts as accepted. Handlers that return the video result or
// ignore both sides then give 0 although the ISP refuses everything, while the three that return
// the ISP result still give -3.
TEST_F(FeatureHandlersTest, WithoutAVideoSideNotificationsSucceed)
{
    c->setVideoStreamModule(nullptr);
    EXPECT_EQ(c->notifyToVideo(2368, 1), 0);
    // Command -1 stands for every command here: the rows below use different keys and all meet the
    // same failure.
    ispsim::failAlways(-1, IA_CMD_OPT_SET, -3);
    const struct {
        KeyCmdFunc handler;
        u32 key;
        int result;
    } cases[] = {
        {&ISensorController::doHwdr, 2368, 0},
        {&ISensorController::doImageAdjust, 2436, 0},
        {&ISensorController::doIaCmd_PanoTuning, 9001, 0},
        {&ISensorController::doDIS, 2416, -3},
        {&ISensorController::doMirror, 2384, -3},
        {&ISensorController::doBeaway, 2385, -3},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.key);
        u32 value = 1;
        EXPECT_EQ((c.get()->*tc.handler)(tc.key, IA_CMD_OPT_SET, &value), tc.result);
    }
}

// The channel set on the controller is the one passed to video; the table above sees 1 because it
// leaves the channel alone.
TEST_F(FeatureHandlersTest, NotificationsNameTheCameraChannel)
{
    c->setChannelID(3);
    EXPECT_EQ(c->notifyToVideo(9102, 4), 0);
    EXPECT_EQ(video.notifications(), (std::vector<Notification>{{3, 9102, 4}}));
}

// On this device type the camera is served as channel 2 yet video is still told channel 1. The
// fixture's controller was built before the ini file was written, so the test builds its own
// afterwards.
TEST_F(FeatureHandlersTest, SingleThermalMachineNotifiesChannelOne)
{
    testsupport::writeFile("/mnt/mtd/code/factory_setting/machineinfo.ini", "deviceType=13\n");
    ISensorController thermal;
    thermal.setChannelID(1); // served as channel 2
    thermal.setVideoStreamModule(&video);
    video.reset();
    u32 value = 1;
    EXPECT_EQ(thermal.doMirror(2384, IA_CMD_OPT_SET, &value), 0);
    EXPECT_EQ(video.timeline(), (Timeline{"video 1:2384=1", "isp 2384=1"}));
    // Served channel 2 minus 1 gives ISP channel 1, hence sets(1) where the other tests look at
    // sets(0).
    EXPECT_EQ(ispsim::sets(1).size(), 1u) << "the ISP channel is still camera id - 1";
}

// record holds the whole ISP payload as 32-bit words, including the fields the handler had to
// fetch from the scheme.
struct DayNightCase {
    const char* name;
    KeyCmdFunc handler;
    u32 key;
    u32 value;
    std::vector<u32> record;
};

// Copies the payload instead of casting the byte buffer, which need not be aligned for u32. The
// division drops an incomplete last word; a 16-byte time record gives four words.
std::vector<u32> recordWords(const ispsim::Call& call)
{
    std::vector<u32> words(call.bytes.size() / sizeof(u32));
    std::memcpy(words.data(), call.bytes.data(), words.size() * sizeof(u32));
    return words;
}

// Changing one key sends a full record: the new value goes into its own field and the rest comes
// from the active scheme. The threshold record is ordered 145, 146, 154 and the time record 149,
// 150, 151, 152. Key 146 with 30 gives {70, 30, 3}; the next row has 0 in the middle again, so the
// handler did not store the 30 in the scheme itself.
TEST_F(FeatureHandlersTest, DayNightRecordsComeFromTheActiveScheme)
{
    // Active record: 145=70, 154=3, 149=6, 151=18, 152=0; 146 and 150 absent.
    const DayNightCase cases[] = {
        {"night-to-day threshold", &ISensorController::doDNThr, 146, 30, {70, 30, 3}},
        {"day-to-night threshold", &ISensorController::doDNThr, 145, 80, {80, 0, 3}},
        {"sensitivity", &ISensorController::doDNThr, 154, 4, {70, 0, 4}},
        {"day-to-night minute", &ISensorController::doDNTime, 150, 15, {6, 15, 18, 0}},
        {"night-to-day hour", &ISensorController::doDNTime, 151, 7, {6, 0, 7, 0}},
        {"night-to-day minute", &ISensorController::doDNTime, 152, 45, {6, 0, 18, 45}},
    };
    for (const DayNightCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        ispsim::clearCalls();
        u32 value = tc.value;
        EXPECT_EQ((c.get()->*tc.handler)(tc.key, IA_CMD_OPT_SET, &value), 0);
        const std::vector<ispsim::Call> sets = ispsim::sets(0);
        ASSERT_EQ(sets.size(), 1u);
        // The command is the key that changed, although the payload carries its neighbours too.
        EXPECT_EQ(sets[0].cmd, static_cast<int>(tc.key));
        EXPECT_EQ(recordWords(sets[0]), tc.record);
        EXPECT_EQ(value, tc.value);
    }
}

// Scheme 2 gets one value before it becomes active and one after, and both must appear in the
// record. Scheme 0 would have given 70 and 3 instead of 55 and 1.
TEST_F(FeatureHandlersTest, DayNightRecordsFollowTheActiveSchemeAndTrace)
{
    peer->setValue(2, KEY_DTN_THR, 55);
    Peer::setCurScheme(*c, 2);
    peer->setValue(2, KEY_DN_SENSITIVITY, 1);
    testsupport::setDebugFlags("6\n");
    u32 value = 20;
    testing::internal::CaptureStdout();
    EXPECT_EQ(c->doDNThr(146, IA_CMD_OPT_SET, &value), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(recordWords(ispsim::sets(0).at(0)), (std::vector<u32>{55, 20, 1}));
    EXPECT_NE(
        out.find(
            "m_nCurScheme(2) dn_thr_st.d2n_thr(55) dn_thr_st.n2d_thr(20)  dn_thr_st.dn_sensitivity(1)\n"),
        std::string::npos)
        << out;
}

// doDNTime does not reject a key it has no field for: the value lands in n2d_min, and the unknown
// key is still used as the ISP command.
TEST_F(FeatureHandlersTest, OtherTimeKeyCountsAsTheLastField)
{
    testsupport::setDebugFlags("6\n");
    u32 value = 45;
    testing::internal::CaptureStdout();
    EXPECT_EQ(c->doDNTime(999, IA_CMD_OPT_SET, &value), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("m_nCurScheme(0) dn_time_st.d2n_hour(6) dn_time_st.d2n_min(0) dn_time_st.n2d_hour(18) "
                       "dn_time_st.n2d_min(45) \n"),
              std::string::npos)
        << out;
    EXPECT_EQ(ispsim::sets(0).at(0).cmd, 999);
}

// The same ISP failure gives -3 in normal operation and 0 while STATE_RELOADING is set, but only
// in doDNThr; doDNTime passes its -4 on in both states.
TEST_F(FeatureHandlersTest, FailingThresholdIsIgnoredOnlyDuringAReload)
{
    ispsim::failAlways(KEY_NTD_THR, IA_CMD_OPT_SET, -3);
    u32 value = 30;
    EXPECT_EQ(c->doDNThr(146, IA_CMD_OPT_SET, &value), -3);
    c->setState(STATE_RELOADING);
    EXPECT_EQ(c->doDNThr(146, IA_CMD_OPT_SET, &value), 0);
    c->clearState(STATE_RELOADING);
    ispsim::failAlways(KEY_DTN_M, IA_CMD_OPT_SET, -4);
    c->setState(STATE_RELOADING);
    EXPECT_EQ(c->doDNTime(150, IA_CMD_OPT_SET, &value), -4) << "the time record has no reload exception";
}

TEST_F(FeatureHandlersTest, EngineRecordsWhatTheHandlerStored)
{
    // The WDR handler writes 0 into the pair when WDR is not offered; the engine records that.
    Peer::setShowWdr(*c, false);
    // The engine hands the handler this very pair, so the handler's 0 shows up in the caller's
    // array as well as in the cached scheme.
    KeyVal kv{KEY_WDR_MODE, 2};
    EXPECT_EQ(c->setParameters(&kv, 1, true), 0);
    EXPECT_EQ(kv.value, 0u);
    EXPECT_EQ(peer->value(0, KEY_WDR_MODE), 0u);
    EXPECT_TRUE(ispsim::calls().empty());
    EXPECT_TRUE(video.notifications().empty());
}

// A refused key is reported as its negated number, here -2368, and not as the -4 that video gave.
// Keys before it stay applied and keys after it are not tried. The WDR mode still reaches the ISP,
// because doHwdr makes that call despite the refusal.
TEST_F(FeatureHandlersTest, RefusingVideoStopsTheEngineAtTheWdrKey)
{
    video.setNotifyResult(-4);
    KeyVal pairs[] = {{KEY_BRIGHTNESS, 10}, {KEY_WDR_MODE, 1}, {KEY_SHARPNESS, 10}};
    EXPECT_EQ(c->setParameters(pairs, 3, false), -2368);
    EXPECT_EQ(ispsim::sets(0).size(), 2u) << "brightness and the WDR mode, not the sharpness";
}

TEST_F(FeatureHandlersTest, BeawayFlagIsOneForTheProcess)
{
    setshowBeawayFalg(false);
    EXPECT_FALSE(getshowBeawayFalg());
    EXPECT_FALSE(g_bShoWBeawayFalg);
    // This controller is never told about the flag, yet its handler obeys it and stores 0.
    ISensorController other;
    u32 value = 1;
    EXPECT_EQ(other.doBeaway(2385, IA_CMD_OPT_SET, &value), 0);
    EXPECT_EQ(value, 0u);
    setshowBeawayFalg(true);
    EXPECT_TRUE(getshowBeawayFalg());
}

// The null check has to come before any side effect, so both call lists must stay empty. Key 145
// serves all handlers, as none of them should get as far as looking at it.
TEST_F(FeatureHandlersTest, NullValueIsRefused)
{
    const KeyCmdFunc handlers[] = {&ISensorController::doHwdr,         &ISensorController::doImageAdjust,
                                   &ISensorController::doDIS,          &ISensorController::doIaCmd_PanoTuning,
                                   &ISensorController::doMirror,       &ISensorController::doBeaway,
                                   &ISensorController::doDNThr,        &ISensorController::doDNTime,
                                   &ISensorController::test_debugParam};
    for (KeyCmdFunc handler : handlers) {
        EXPECT_EQ((c.get()->*handler)(145, IA_CMD_OPT_SET, nullptr), -1);
    }
    EXPECT_TRUE(ispsim::calls().empty());
    EXPECT_TRUE(video.notifications().empty());
}

} // namespace
