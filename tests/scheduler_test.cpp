// Scheme scheduler: window, day/night and licence-plate decisions of one cycle, and the running thread
// against host switches.
#include "ControllerHarness.h"
#include "KeyCodes.h"
#include "PeerFixture.h"
#include "SensorFixture.h"
#include "TestPeer.h"

#include "ISensorController.h"
#include "QeDeviceTime.h"
#include "VelmarTime.h"
#include "ispsim.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testsupport::SensorTest;

using testsupport::SentList;

namespace
{

// Entry 0 the scheme mode (1: time windows), 1..4 the window, then three ordinary keys.
const std::vector<u32> kKeys = {
    KEY_SCHEME_MODE,    KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN, KEY_SCHEME_END_HOUR,
    KEY_SCHEME_END_MIN, KEY_BRIGHTNESS,        KEY_SATURATION,       144};

struct Window {
    u32 startHour, startMin, endHour, endMin;
};
constexpr Window kNone = {5, 0, 5, 0}; // start equal to end: never holds

std::vector<u32> scheme(const Window& w, u32 brightness, u32 saturation, u32 dnMode)
{
    return {1, w.startHour, w.startMin, w.endHour, w.endMin, brightness, saturation, dnMode};
}

class SchedulerTest : public testsupport::PeerTest
{
  protected:
    // Four user schemes with these windows and the factory set.
    void make(const Window& w0, const Window& w1, const Window& w2, const Window& w3)
    {
        give(kKeys, std::vector<std::vector<u32>>{scheme(w0, 10, 20, 0), scheme(w1, 11, 20, 1),
                                                  scheme(w2, 12, 22, 0), scheme(w3, 13, 23, 0),
                                                  scheme(kNone, 40, 40, 0)});
    }
    // One cycle at this time; what it sent.
    SentList cycleAt(int hour, int minute)
    {
        QeDeviceTime::setFixedTime(hour, minute);
        ispsim::clearCalls();
        EXPECT_EQ(0, ctl->sensorThread());
        return testsupport::sentOn(0);
    }
};

TEST_F(SchedulerTest, JudgeFindsTheFirstWindowHoldingTheTime)
{
    struct Case {
        const char* name;
        Window w[4];
        int hour, minute;
        int scheme, schedule;
    };
    const Case cases[] = {
        {"inside", {kNone, {8, 0, 18, 0}, {18, 0, 23, 0}, kNone}, 12, 0, 1, 1},
        {"start is inside", {kNone, {8, 0, 18, 0}, {18, 0, 23, 0}, kNone}, 8, 0, 1, 1},
        {"end is outside", {kNone, {8, 0, 18, 0}, {18, 0, 23, 0}, kNone}, 18, 0, 2, 1},
        {"outside every window", {kNone, {8, 0, 18, 0}, {18, 0, 23, 0}, kNone}, 23, 0, 0, 0},
        {"minutes count", {kNone, {8, 30, 8, 45}, kNone, kNone}, 8, 44, 1, 1},
        {"overlap: lower index wins", {kNone, {8, 0, 18, 0}, {10, 0, 12, 0}, kNone}, 11, 0, 1, 1},
        {"window over midnight, late", {kNone, {22, 0, 6, 0}, kNone, kNone}, 23, 0, 0, 0},
        {"window over midnight, early", {kNone, {22, 0, 6, 0}, kNone, kNone}, 3, 0, 0, 0},
        {"scheme 0's own window", {{0, 0, 24, 0}, {8, 0, 18, 0}, kNone, kNone}, 12, 0, 0, 1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        make(tc.w[0], tc.w[1], tc.w[2], tc.w[3]);
        QeDeviceTime::setFixedTime(tc.hour, tc.minute);
        int nScheme = -5;
        int nSchedule = -5;
        EXPECT_EQ(0, ctl->judgeCurScheme(nScheme, nSchedule));
        EXPECT_EQ(tc.scheme, nScheme);
        EXPECT_EQ(tc.schedule, nSchedule);
    }

    // The windows are read from memory: an unsaved change counts.
    make(kNone, kNone, kNone, kNone);
    peer->setValue(3, KEY_SCHEME_START_HOUR, 11);
    peer->setValue(3, KEY_SCHEME_END_HOUR, 13);
    QeDeviceTime::setFixedTime(12, 0);
    int nScheme = -5;
    int nSchedule = -5;
    ctl->judgeCurScheme(nScheme, nSchedule);
    EXPECT_EQ(3, nScheme);
    EXPECT_EQ(1, nSchedule);
}

TEST_F(SchedulerTest, ArraysTooShortForAWindowHaveNone)
{
    give(std::vector<u32>{KEY_SCHEME_MODE, KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN},
         std::vector<std::vector<u32>>{{1, 0, 0}, {1, 0, 0}});
    QeDeviceTime::setFixedTime(12, 0);
    int nScheme = -5;
    int nSchedule = -5;
    EXPECT_EQ(0, ctl->judgeCurScheme(nScheme, nSchedule));
    EXPECT_EQ(0, nScheme);
    EXPECT_EQ(0, nSchedule);
}

TEST_F(SchedulerTest, TimeWindowModeSwitchesWithDifferencesOnly)
{
    make(kNone, {8, 0, 18, 0}, {18, 0, 23, 0}, kNone);
    Peer::setTimeScheme(*ctl, true);
    Peer::setCurScheme(*ctl, 0);

    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 11}, {KEY_DN_MODE, 1}}), cycleAt(12, 0));
    EXPECT_EQ(1, Peer::curScheme(*ctl));
    EXPECT_TRUE(cycleAt(12, 1).empty());
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 12}, {KEY_SATURATION, 22}, {KEY_DN_MODE, 0}}), cycleAt(18, 0));
    EXPECT_EQ(2, Peer::curScheme(*ctl));
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 10}, {KEY_SATURATION, 20}}), cycleAt(23, 0));
    EXPECT_EQ(0, Peer::curScheme(*ctl));
    EXPECT_TRUE(cycleAt(7, 59).empty());
    EXPECT_EQ(255, Peer::lastSchedule(*ctl));
    EXPECT_EQ(0, Peer::stateFlags(*ctl));
    EXPECT_TRUE(Peer::timeScheme(*ctl));
}

TEST_F(SchedulerTest, DayNightModeFollowsTheIspAndAFailedReadCountsAsDay)
{
    make(kNone, kNone, kNone, kNone);
    Peer::setDNScheme(*ctl, true);
    Peer::setCurScheme(*ctl, 0);
    // Time windows do not matter in day/night mode.
    peer->setValue(2, KEY_SCHEME_START_HOUR, 0);
    peer->setValue(2, KEY_SCHEME_END_HOUR, 24);

    ispsim::setDayNight(0, 1);
    const SentList night = cycleAt(12, 0);
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 11}}),
              night); // the day/night keys of scheme 1 are not sent in this mode
    EXPECT_EQ(1, Peer::curScheme(*ctl));
    EXPECT_TRUE(cycleAt(12, 1).empty());

    ispsim::failAlways(IA_CMD_DN_STATE, IA_CMD_OPT_GET, -1);
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 10}, {KEY_DN_MODE, 0}}), cycleAt(12, 2));
    EXPECT_EQ(0, Peer::curScheme(*ctl));
    EXPECT_TRUE(cycleAt(12, 3).empty());
    EXPECT_EQ(255, Peer::lastSchedule(*ctl));
}

TEST_F(SchedulerTest, ManualModeServesTheFieldOfViewRequestButNeverSwitches)
{
    testsupport::writeFile("/mnt/mtd/hd1/program/config/sync_fov.ini", "zoom1=900,focus1=300,\n");
    for (const bool dayNight : {true, false}) {
        SCOPED_TRACE(dayNight ? "day/night mode" : "time-window mode");
        make(kNone, {8, 0, 18, 0}, kNone, kNone);
        Peer::setDNScheme(*ctl, dayNight);
        Peer::setTimeScheme(*ctl, !dayNight);
        Peer::setCurScheme(*ctl, 0);
        Peer::setParamMode(*ctl, 0);
        ispsim::setDayNight(0, 1);
        ISensorController::m_nChanneldDosomething = 1;
        ISensorController::m_nPassKeycmd = 8104;

        testing::internal::CaptureStdout();
        EXPECT_EQ((SentList{{KEY_MZ_POSITION, 900}}), cycleAt(12, 0));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(-1, ISensorController::m_nChanneldDosomething.load());
        EXPECT_TRUE(cycleAt(12, 1).empty());
        EXPECT_EQ(0, Peer::curScheme(*ctl));
        EXPECT_TRUE(ispsim::calls(0, IA_CMD_OPT_GET).empty()); // not even the day/night state is read
    }
}

TEST_F(SchedulerTest, LicencePlateSequence)
{
    make(kNone, kNone, {10, 0, 16, 0}, {16, 0, 17, 0});
    Peer::setTimeScheme(*ctl, true);
    Peer::setLPRMode(*ctl, true);
    ASSERT_EQ(-1, Peer::curScheme(*ctl));
    ASSERT_EQ(255, Peer::lastSchedule(*ctl));

    // First decision inside scheme 2's window: all of scheme 2.
    ispsim::setDayNight(0, 0);
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 12}, {KEY_SATURATION, 22}, {KEY_DN_MODE, 0}}), cycleAt(12, 0));
    EXPECT_EQ(2, Peer::curScheme(*ctl));
    EXPECT_EQ(1, Peer::lastSchedule(*ctl));
    EXPECT_TRUE(cycleAt(12, 1).empty());

    // From window to window: only the differences.
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 13}, {KEY_SATURATION, 23}}), cycleAt(16, 0));
    EXPECT_EQ(3, Peer::curScheme(*ctl));
    EXPECT_EQ(1, Peer::lastSchedule(*ctl));

    // Leaving the windows at night: all of scheme 1 with the day/night mode 0.
    ispsim::setDayNight(0, 1);
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 11}, {KEY_SATURATION, 20}, {KEY_DN_MODE, 0}}), cycleAt(17, 0));
    EXPECT_EQ(1, Peer::curScheme(*ctl));
    EXPECT_EQ(0, Peer::lastSchedule(*ctl));
    EXPECT_EQ(1, peer->value(1, KEY_DN_MODE));
    EXPECT_TRUE(cycleAt(17, 30).empty());

    // Dawn: all of scheme 0.
    ispsim::setDayNight(0, 0);
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 10}, {KEY_SATURATION, 20}, {KEY_DN_MODE, 0}}), cycleAt(6, 0));
    EXPECT_EQ(0, Peer::curScheme(*ctl));
    EXPECT_TRUE(cycleAt(6, 1).empty());

    // Entering the windows again: all of scheme 2, although only some values differ.
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 12}, {KEY_SATURATION, 22}, {KEY_DN_MODE, 0}}), cycleAt(10, 0));
    EXPECT_EQ(2, Peer::curScheme(*ctl));
    EXPECT_EQ(1, Peer::lastSchedule(*ctl));
    EXPECT_EQ(0, Peer::stateFlags(*ctl));
}

TEST_F(SchedulerTest, LicencePlateFirstDecisionOutsideTheWindowsByDay)
{
    make(kNone, kNone, {10, 0, 16, 0}, kNone);
    Peer::setTimeScheme(*ctl, true);
    Peer::setLPRMode(*ctl, true);
    Peer::setCurScheme(*ctl, 0);
    ispsim::setDayNight(0, 0);
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 10}, {KEY_SATURATION, 20}, {KEY_DN_MODE, 0}}), cycleAt(8, 0));
    EXPECT_EQ(0, Peer::curScheme(*ctl));
    EXPECT_EQ(0, Peer::lastSchedule(*ctl));
    EXPECT_TRUE(cycleAt(8, 1).empty());
}

// While a switch, a reload or a reset runs the cycle neither switches nor moves m_nLastSchedule.
TEST_F(SchedulerTest, NoSwitchWhileABusyBitIsSet)
{
    struct Mode {
        const char* name;
        bool dayNight, time, lpr;
        int night;
        int hour;
    };
    const Mode modes[] = {
        {"day/night", true, false, false, 1, 12},
        {"time windows", false, true, false, 0, 12},
        {"licence plate inside a window", false, true, true, 0, 12},
        {"licence plate outside the windows", false, true, true, 1, 20},
    };
    for (const u8 bit : {STATE_SWITCHING, STATE_RELOADING, STATE_RESETTING}) {
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(m.name) + " bit " + std::to_string(bit));
            make(kNone, {8, 0, 18, 0}, kNone, kNone);
            Peer::setDNScheme(*ctl, m.dayNight);
            Peer::setTimeScheme(*ctl, m.time);
            Peer::setLPRMode(*ctl, m.lpr);
            Peer::setCurScheme(*ctl, 3);
            ispsim::setDayNight(0, m.night);
            Peer::setStateFlags(*ctl, bit);
            EXPECT_TRUE(cycleAt(m.hour, 0).empty());
            EXPECT_EQ(3, Peer::curScheme(*ctl));
            EXPECT_EQ(255, Peer::lastSchedule(*ctl));
            EXPECT_EQ(bit, Peer::stateFlags(*ctl));

            // Once the bit is clear the same cycle switches.
            Peer::setStateFlags(*ctl, 0);
            EXPECT_FALSE(cycleAt(m.hour, 0).empty());
            EXPECT_NE(3, Peer::curScheme(*ctl));
            EXPECT_EQ(0, Peer::stateFlags(*ctl));
        }
    }
}

// The running thread switches by day and night while a host selects schemes: the busy test and the
// claim of STATE_SWITCHING are one step, so the switches never interleave at the ISP.
TEST_F(SchedulerTest, HostAndSchedulerSwitchesNeverInterleave)
{
    // Plain keys, so that a switch is long enough for a second one to start inside it if it could.
    const std::vector<u32> keys = testsupport::schemeLayout({KEY_BRIGHTNESS,
                                                             KEY_SATURATION,
                                                             KEY_CONTRAST,
                                                             KEY_SHARPNESS,
                                                             KEY_METER_AREA,
                                                             KEY_MAX_GAIN,
                                                             KEY_FIX_GAIN,
                                                             KEY_IRIS_SWITCH,
                                                             KEY_IRIS_SPEED,
                                                             KEY_IRIS_POSITION,
                                                             KEY_WB_MODE,
                                                             KEY_R_GAIN,
                                                             KEY_B_GAIN,
                                                             KEY_DELAY,
                                                             KEY_IR_AUTO_STRG_NEAR,
                                                             KEY_IR_AUTO_STRG_MEDIUM,
                                                             KEY_IR_AUTO_STRG_FAR,
                                                             KEY_IR_ANTI_OVEREXP,
                                                             KEY_2D_NR_SWITCH,
                                                             KEY_2D_NR_MODE,
                                                             KEY_2D_NR_STRG_A,
                                                             KEY_2D_NR_STRG_M,
                                                             KEY_3D_NR_SWITCH,
                                                             KEY_3D_NR_MODE,
                                                             KEY_3D_NR_STRG_A,
                                                             KEY_3D_NR_STRG_M,
                                                             KEY_WDR_STRG,
                                                             KEY_HLC_SWITCH,
                                                             KEY_HLC_STRG,
                                                             KEY_BLC_SWITCH,
                                                             KEY_BLC_MODE,
                                                             KEY_BLC_STRG,
                                                             KEY_ANTI_SHAKE_STRG,
                                                             KEY_DEFLG_SWITCH,
                                                             KEY_DEFLG_STRG,
                                                             KEY_IN_OUT_SIDE,
                                                             KEY_AUTO_FOCUS_SENSITIVITY,
                                                             KEY_DIGITAL_ZOOM,
                                                             KEY_MZOOM_SPEED,
                                                             KEY_CAP_OFF_ADJ_STEP,
                                                             KEY_CAP_OFF_ADJ_H_MIN,
                                                             KEY_CAP_OFF_ADJ_H_MAX});
    constexpr u32 kFirst = 5;
    std::vector<std::vector<u32>> values;
    for (u32 s = 0; s < 5; ++s) {
        std::vector<u32> row = {2, 5, 0, 5, 0};
        for (u32 i = kFirst; i < keys.size(); ++i) {
            row.push_back(s * 100 + i);
        }
        values.push_back(row);
    }
    give(keys, values);
    Peer::setDNScheme(*ctl, true);
    Peer::setCurScheme(*ctl, 0);
    VelmarTime::setTimeScale(0.0001); // a cycle takes a tenth of a millisecond

    ASSERT_TRUE(Peer::thread(*ctl)->start());
    int hostSwitches = 0;
    for (int round = 0; round < 40; ++round) {
        ispsim::setDayNight(0, round % 2);
        const int nChoice = 2 + round % 2;
        EXPECT_TRUE(ctl->setParamScheme(nChoice));
        ++hostSwitches;
        // Wait, bounded, until the scheduler has taken over again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Peer::curScheme(*ctl) >= 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_LT(Peer::curScheme(*ctl), 2) << "round " << round;
    }
    Peer::stopThread(*ctl);
    VelmarTime::setTimeScale(0);

    // Every switch sends all ordinary keys of one scheme in array order, as one unbroken block.
    const SentList sent = testsupport::sentOn(0);
    const u32 nBlock = static_cast<u32>(keys.size()) - kFirst;
    ASSERT_EQ(0u, sent.size() % nBlock) << sent.size();
    int schedulerBlocks = 0;
    int hostBlocks = 0;
    for (size_t b = 0; b < sent.size(); b += nBlock) {
        const int nScheme = sent[b].value / 100;
        for (u32 i = 0; i < nBlock; ++i) {
            EXPECT_EQ(static_cast<int>(keys[kFirst + i]), sent[b + i].cmd) << "block at " << b;
            EXPECT_EQ(static_cast<int>(nScheme * 100 + kFirst + i), sent[b + i].value) << "block at " << b;
        }
        (nScheme >= 2 ? hostBlocks : schedulerBlocks)++;
    }
    EXPECT_EQ(hostSwitches, hostBlocks);
    EXPECT_GE(schedulerBlocks, hostSwitches);
    EXPECT_EQ(0, Peer::stateFlags(*ctl));
}

// The cycle begins with its one-second pause, before anything reaches the ISP; during a factory reset
// it skips the pause and still serves a field-of-view request. Seen through the waits it asks for.
TEST_F(SchedulerTest, CyclePausesOneSecondFirstUnlessAResetRuns)
{
    testsupport::writeFile("/mnt/mtd/hd1/program/config/sync_fov.ini", "zoom1=900,focus1=300,\n");
    struct Case {
        const char* name;
        u8 bits;
        bool pause;
    };
    const Case cases[] = {
        {"idle", 0, true},
        {"switch running", STATE_SWITCHING, true},
        {"reload running", STATE_RELOADING, true},
        {"reset running", STATE_RESETTING, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        make(kNone, kNone, kNone, kNone);
        Peer::setStateFlags(*ctl, tc.bits);
        ISensorController::m_nChanneldDosomething = 1;
        ISensorController::m_nPassKeycmd = 8104;
        struct Wait {
            long seconds, microseconds;
            size_t ispCallsBefore;
        };
        std::vector<Wait> waits;
        VelmarTime::setWaitHook([&waits](const VelmarTime& t) {
            waits.push_back({t.seconds(), t.microseconds(), ispsim::calls().size()});
        });
        testing::internal::CaptureStdout();
        const SentList sent = cycleAt(12, 0);
        testing::internal::GetCapturedStdout();
        VelmarTime::setWaitHook({});

        EXPECT_EQ((SentList{{KEY_MZ_POSITION, 900}}), sent) << "the request was not served";
        ASSERT_EQ(tc.pause ? 1u : 0u, waits.size());
        if (tc.pause) {
            EXPECT_EQ(1, waits[0].seconds);
            EXPECT_EQ(0, waits[0].microseconds);
            EXPECT_EQ(0u, waits[0].ispCallsBefore) << "the pause must come first";
        }
    }
}

// init runs one cycle of its own before it starts the thread: in an automatic scheme mode the due
// scheme is active when init returns. The thread's own cycles are held at their pause meanwhile, so
// only init's cycle can have switched.
TEST_F(SchedulerTest, InitsOwnCycleMakesTheDueSchemeActive)
{
    using lifetest::kLayout;
    using lifetest::withValues;
    constexpr Window kAllDay = {0, 0, 23, 59};
    struct Case {
        const char* name;
        u32 schemeMode;
        int night;
        std::vector<Window> windows; // schemes 0 to 3
        int expected;
    };
    const Case cases[] = {
        {"day/night mode at night", 2, 1, {kAllDay, kAllDay, kAllDay, kAllDay}, 1},
        {"time windows", 1, 0, {kNone, kNone, kAllDay, kAllDay}, 2},
    };
    const std::thread::id testThread = std::this_thread::get_id();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        testsupport::cleanRoot();
        lifetest::installKnownDevice();
        lifetest::writeVersion(8);
        for (int k = 0; k < 4; ++k) {
            const Window& w = tc.windows[static_cast<size_t>(k)];
            lifetest::writeRecords(lifetest::schemePath(1, k),
                                   withValues(kLayout, {{KEY_SCHEME_MODE, tc.schemeMode},
                                                        {KEY_SCHEME_START_HOUR, w.startHour},
                                                        {KEY_SCHEME_START_MIN, w.startMin},
                                                        {KEY_SCHEME_END_HOUR, w.endHour},
                                                        {KEY_SCHEME_END_MIN, w.endMin}}));
        }
        ispsim::reset();
        ispsim::setDayNight(0, tc.night);
        QeDeviceTime::setFixedTime(12, 0);

        std::atomic<bool> release{false};
        std::atomic<int> threadPauses{0};
        VelmarTime::setWaitHook([&](const VelmarTime& t) {
            if (std::this_thread::get_id() != testThread && t.seconds() == 1) {
                ++threadPauses;
                while (!release) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        {
            lifetest::Harness h;
            struct Release {
                std::atomic<bool>& flag;
                ~Release() { flag = true; }
            } releaseFirst{release}; // before the harness stops the thread
            ASSERT_TRUE(h.start());
            int scheme = -1;
            EXPECT_TRUE(h->getParamScheme(scheme));
            EXPECT_EQ(tc.expected, scheme);
            EXPECT_LE(threadPauses.load(), 1) << "the thread got past its first pause";
        }
        VelmarTime::setWaitHook({});
    }
}

// init's own cycle pauses one second before it decides, except inside a factory reset, which runs init
// on the caller's thread: seen through the waits asked for on that thread.
TEST_F(SchedulerTest, InitsOwnCyclePausesExceptInsideAFactoryReset)
{
    lifetest::installKnownDevice();
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<int> pauses{0};
    VelmarTime::setWaitHook([&](const VelmarTime& t) {
        if (std::this_thread::get_id() == testThread && t.seconds() == 1 && t.microseconds() == 0) {
            ++pauses;
        }
    });
    lifetest::Harness h;
    ASSERT_TRUE(h.start());
    EXPECT_EQ(1, pauses.load()) << "init";
    pauses = 0;
    EXPECT_TRUE(h->resetParameters());
    EXPECT_EQ(0, pauses.load()) << "init inside the factory reset";
    h->uinit();
    VelmarTime::setWaitHook({});
}

// Counts the scheduler's cycles through the one-second pause each begins with, and notes how many
// cycles had run when a condition first held at the start of one.
class CycleCounter
{
  public:
    explicit CycleCounter(std::function<bool()> reached)
    {
        VelmarTime::setWaitHook([this, reached](const VelmarTime& t) {
            if (t.seconds() != 1 || t.microseconds() != 0) {
                return; // a host's half-second step
            }
            const int nDone = m_nCycles++;
            if (m_nReachedAfter.load() < 0 && reached()) {
                m_nReachedAfter = nDone;
            }
        });
    }
    ~CycleCounter() { VelmarTime::setWaitHook({}); }
    CycleCounter(const CycleCounter&) = delete;
    CycleCounter& operator=(const CycleCounter&) = delete;

    int cycles() const { return m_nCycles; }
    int reachedAfter() const { return m_nReachedAfter; }

  private:
    std::atomic<int> m_nCycles{0};
    std::atomic<int> m_nReachedAfter{-1};
};

// A host thread that polls the controller in a loop must not keep a due switch from happening: in
// day/night mode at night the night scheme is active within two cycles whatever the host polls.
TEST_F(SchedulerTest, PollingHostDoesNotStarveADueSwitch)
{
    struct Host {
        const char* name;
        std::function<void(ISensorController&, int)> call;
    };
    // clang-format off
    const Host hosts[] = {
        {"getParamScheme", [](ISensorController& c, int) {
             int n = 0;
             c.getParamScheme(n);
         }},
        {"setParameter", [](ISensorController& c, int i) { c.setParameter(KEY_BRIGHTNESS, 50 + i % 2, true); }},
        {"getParameter", [](ISensorController& c, int) {
             int n = 0;
             c.getParameter(2353, n); // not recorded: read from the ISP
         }},
    };
    // clang-format on
    constexpr int kRuns = 5;
    constexpr int kBound = 2;
    constexpr int kGiveUpCycles = 5000;
    VelmarTime::setTimeScale(0.001); // a cycle of 1 ms
    for (const Host& host : hosts) {
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE(std::string(host.name) + " run " + std::to_string(run));
            make(kNone, kNone, kNone, kNone);
            Peer::setDNScheme(*ctl, true);
            Peer::setCurScheme(*ctl, 0);
            ispsim::setDayNight(0, 1);

            std::atomic<bool> stop{false};
            std::atomic<int> calls{0};
            std::thread poller([&] {
                for (int i = 0; !stop; ++i) {
                    host.call(*ctl, i);
                    ++calls;
                }
            });
            while (calls < 100) {
                std::this_thread::yield();
            }
            {
                CycleCounter counter([this] { return Peer::curScheme(*ctl) == 1; });
                ASSERT_TRUE(Peer::thread(*ctl)->start());
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (counter.reachedAfter() < 0 && counter.cycles() < kGiveUpCycles &&
                       std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                stop = true;
                poller.join();
                Peer::stopThread(*ctl);
                const int nCycles = counter.reachedAfter();
                RecordProperty(std::string(host.name) + "_" + std::to_string(run), nCycles);
                EXPECT_GE(nCycles, 1);
                EXPECT_LE(nCycles, kBound) << "the night scheme was active only after " << nCycles
                                           << " cycles (-1: not within " << counter.cycles() << ")";
            }
        }
    }
    VelmarTime::setTimeScale(0);
}

// A field-of-view request posted while channel 1's cycle takes the previous one is served by a later
// cycle, never lost: the request may not end up with its key set and no channel named.
TEST_F(SchedulerTest, FieldOfViewRequestPostedWhileOneIsTakenIsNotLost)
{
    ISensorController serving;
    ISensorController posting;
    posting.setChannelID(2);
    constexpr int kRounds = 100000;
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    std::thread cycle([&] {
        while (!stop) {
            serving.sensorThread(); // no table file: a served request moves nothing
            ++cycles;
        }
    });
    auto eventually = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return done();
    };
    int lost = 0;
    for (int round = 0; round < kRounds && lost == 0; ++round) {
        u32 value = 1;
        posting.doIoCrtl(8104, IA_CMD_OPT_SET, &value);
        // Post again the moment the cycle begins to take the first request (a tight spin: the
        // moment is short).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ISensorController::m_nPassKeycmd.load() != -1 &&
               ISensorController::m_nChanneldDosomething != -1) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "round " << round << ": never taken";
        }
        posting.doIoCrtl(8104, IA_CMD_OPT_SET, &value);
        const int nAfter = cycles + 2;
        ASSERT_TRUE(eventually([&] { return cycles >= nAfter; }));
        if (ISensorController::m_nPassKeycmd.load() != -1 ||
            ISensorController::m_nChanneldDosomething != -1) {
            ++lost;
            ADD_FAILURE() << "round " << round << ": request left with key "
                          << ISensorController::m_nPassKeycmd << " and channel "
                          << ISensorController::m_nChanneldDosomething;
        }
    }
    stop = true;
    cycle.join();
}

} // namespace
