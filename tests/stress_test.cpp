// Concurrency stress: two channels' controllers under host threads and a fast scheduler; the error
// log under threads.
#include "ISensorController.h"
#include "KeyCodes.h"
#include "KeyText.h"
#include "QeDeviceTime.h"
#include "SensorFile.h"
#include "SensorFixture.h"
#include "TestPeer.h"
#include "VelmarTime.h"
#include "ispsim.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using testsupport::hostPath;
using testsupport::readFile;

using Clock = std::chrono::steady_clock;

// Operations per host thread; SENSOR_STRESS_OPS overrides it (a longer soak).
int opsPerThread()
{
    const char* value = std::getenv("SENSOR_STRESS_OPS");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 3000;
}
constexpr int kThreadsPerController = 3;
constexpr unsigned kSeed = 20240611;
// A run that makes no progress for this long is taken for a deadlock; the whole run may take at
// most the second figure, well inside the ctest limit of 300 s, also under ThreadSanitizer.
constexpr int kStallSeconds = 60;
constexpr int kRunLimitSeconds = 240;

enum Op {
    kSet,
    kGet,
    kSetText,
    kGetText,
    kGetAll,
    kFlush,
    kScheme,
    kMode,
    kSchemeMode,
    kWindow,
    kRestore,
    kRestoreAe,
    kReload,
    kUiStyle,
    kTyped,
    kQuery,
    kReset,
    kOpSum
};
const char* const kOpNames[kOpSum] = {"setParameter",          "getParameter",     "setParameters(text)",
                                      "getParameters",         "getAllParameters", "flush",
                                      "setParamScheme",        "setParamMode",     "scheme mode",
                                      "time window",           "restore",          "restoreAeMode",
                                      "resetToLastParameters", "getUIStyleFile",   "typed setter",
                                      "scheme/mode query",     "resetParameters"};

// Keys the host threads set, with values each may take (ISP-ranged ones only allowed items).
struct KeyValues {
    int key;
    std::vector<int> values;
};
const std::vector<KeyValues> kSetKeys = {
    {KEY_BRIGHTNESS, {0, 25, 50, 75, 100}},
    {KEY_SATURATION, {10, 60}},
    {KEY_CONTRAST, {20, 70}},
    {KEY_SHARPNESS, {5, 55}},
    {KEY_HLC_SWITCH, {0, 1}},
    {KEY_HLC_STRG, {10, 90}},
    {KEY_BLC_SWITCH, {0, 1}},
    {KEY_BLC_STRG, {20, 80}},
    {KEY_2D_NR_SWITCH, {0, 1}},
    {KEY_2D_NR_MODE, {0, 1}},
    {KEY_3D_NR_SWITCH, {0, 1}},
    {KEY_3D_NR_STRG_A, {1, 99}},
    {KEY_DEFLG_SWITCH, {0, 1}},
    {KEY_DEFLG_STRG, {3, 30}},
    {KEY_WB_MODE, {0, 1, 2}},
    {KEY_DN_MODE, {0, 1, 2}},
    {KEY_DTN_THR, {30, 70}},
    {KEY_NTD_THR, {20, 60}},
    {KEY_DTN_H, {6, 7}},
    {KEY_NTD_H, {18, 19}},
    {KEY_IR_MODE, {0, 1, 2}},
    {KEY_IR_MANUAL_STRG_NEAR, {10, 40}},
    {KEY_IR_MANUAL_STRG_FAR, {5, 50}},
    {KEY_IR_MODE_INTELL, {0, 1}},
    {KEY_WHITE_SWITCH, {0, 1}},
    {KEY_LIGHT_TYPE, {0, 1, 2}},
    {KEY_WDR_MODE, {0, 1, 2}},
    {KEY_WDR_STRG, {10, 50}},
    {KEY_MAX_SHUTTER, {1, 25, 100}},
    {KEY_FIX_SHUTTER, {2, 30}},
    {KEY_MIRROR, {0, 1}},
    {KEY_BEAWAY, {0, 1}},
    {KEY_MIXSTREAM_THERMAL_TO_VISION_SYNC_FOV, {1}},
    {KEY_IRIS_UP, {1}},
    {KEY_ZOOM_IN, {1}},
    {KEY_LDC_SWITCH, {0, 1}},
    {KEY_METER_AREA, {0, 1, 2}},
};

// Keys no check may hold against the ISP: applied through other handlers, shared between schemes,
// twinned, moved by the field-of-view request, corrected in place, or never sent.
bool holdsIspValue(const ISensorController& c, const keycmd& row, const std::set<int>& dynamic)
{
    const int key = static_cast<int>(row.key);
    if (row.func != &ISensorController::doIaCmd || row.ia_cmd != row.key || dynamic.count(key) != 0) {
        return false;
    }
    if ((key >= 144 && key <= 154) || (key >= 160 && key <= 175) || (key >= 200 && key <= 205) ||
        key == KEY_MZ_POSITION) {
        return false;
    }
    return !(c.isThermal() && (key == 2384 || key == 8201 || key == 8217 || key == 2416));
}

struct Channel {
    int camera = 0;
    u32 schemes = 0;                   // user schemes, as init found them
    testsupport::RecordingVideo video; // outlives the controller, whose thread may still tell it things
    std::unique_ptr<ISensorController> controller;
};

// Per-thread progress, read by the watchdog.
struct Progress {
    std::atomic<int> done{0};
    std::atomic<int> op{-1};
};

class StressTest : public testsupport::SensorTest
{
  protected:
    void SetUp() override
    {
        testsupport::SensorTest::SetUp();
        testsupport::installSampleDevice("thermal");
        testsupport::writeFile("/mnt/mtd/hd1/program/config/sync_fov.ini", "zoom1=900,focus1=300,\n");
        ispsim::setLogLimit(20000);
    }
    void TearDown() override
    {
        ispsim::setLogLimit(ispsim::kDefaultLogLimit);
        testsupport::SensorTest::TearDown();
    }

    // Channel 1 started on the sample device with a fast scheduler and the clock at 08:00.
    static void startAtEight(ISensorController& c, const VideoStreamModule* video)
    {
        const std::vector<ModuleConfigure> list = testsupport::modules();
        ASSERT_FALSE(list.empty());
        VelmarTime::setTimeScale(0.001);
        QeDeviceTime::setFixedTime(8, 0);
        c.setChannelID(1);
        c.setVideoStreamModule(video);
        ASSERT_TRUE(c.init(list.front()));
        ASSERT_GE(c.schemeSum(), 2u);
    }
};

void setWindow(ISensorController& c, int startHour, int endHour)
{
    c.setParameter(KEY_SCHEME_START_HOUR, startHour, true);
    c.setParameter(KEY_SCHEME_START_MIN, 0, true);
    c.setParameter(KEY_SCHEME_END_HOUR, endHour, true);
    c.setParameter(KEY_SCHEME_END_MIN, 0, true);
}

// One host thread: a bounded, seeded mix of every locking operation.
void hostThread(Channel& ch, unsigned seed, int ops, Progress& progress,
                std::array<std::atomic<int>, kOpSum>& counts)
{
    ISensorController& c = *ch.controller;
    // Read once: a factory reset on another thread rebuilds the configuration that holds it.
    const int schemes = static_cast<int>(ch.schemes);
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int i = 0; i < ops; ++i) {
        // resetParameters now and then, the rest evenly.
        int op = pick(400) == 0 ? kReset : pick(kReset);
        progress.op = op;
        const KeyValues& kv = kSetKeys[static_cast<size_t>(pick(static_cast<int>(kSetKeys.size())))];
        const int value = kv.values[static_cast<size_t>(pick(static_cast<int>(kv.values.size())))];
        int out = 0;
        std::string text;
        switch (op) {
        case kSet:
            c.setParameter(kv.key, value, true);
            break;
        case kGet:
            c.getParameter(kv.key, out);
            break;
        case kSetText:
            c.setParameters(
                testsupport::pairs({{static_cast<u32>(kv.key), value}, {KEY_BRIGHTNESS, pick(101)}}), true);
            break;
        case kGetText:
            c.getParameters(testsupport::keys({KEY_BRIGHTNESS, static_cast<u32>(kv.key), KEY_SATURATION}),
                            text);
            break;
        case kGetAll:
            c.getAllParameters(text);
            break;
        case kFlush:
            c.flush();
            break;
        case kScheme:
            // User schemes only: a value set while the factory slot is active reaches the ISP but
            // no record, so no later switch could be held against the ISP (factory resets still
            // pass through that slot).
            c.setParamScheme(pick(schemes));
            break;
        case kMode:
            c.setParamMode(pick(4) == 0 ? 0 : 1);
            break;
        case kSchemeMode:
            c.setParameter(KEY_SCHEME_MODE, pick(3), true);
            break;
        case kWindow: {
            const int start = pick(23);
            setWindow(c, start, start + 1 + pick(23 - start));
            break;
        }
        case kRestore:
            c.restore(kv.key);
            break;
        case kRestoreAe:
            c.restoreAeMode();
            break;
        case kReload:
            c.resetToLastParameters();
            break;
        case kUiStyle:
            c.getUIStyleFile();
            break;
        case kTyped: {
            int v = value;
            switch (pick(8)) {
            case 0:
                c.setHLCSwitch(v);
                break;
            case 1:
                c.set2DMode(v);
                break;
            case 2:
                c.setWDRSwitch(v);
                break;
            case 3:
                c.setDNMode(pick(3));
                break;
            case 4:
                c.setMirrorMode(pick(2));
                break;
            case 5:
                c.setIRSwitch(pick(2));
                break;
            case 6:
                c.setWhiteSwitch(pick(2));
                break;
            default:
                pick(2) ? c.shutterUp() : c.shutterDown();
                break;
            }
            break;
        }
        case kQuery:
            c.getParamScheme(out);
            c.getParamMode(out);
            c.getDNMode(out);
            break;
        case kReset:
            c.resetParameters();
            break;
        default:
            break;
        }
        ++counts[static_cast<size_t>(op)];
        ++progress.done;
    }
    progress.op = -1;
}

// Ends the process with a message when the run stalls or overruns: a deadlock shows as this.
class Watchdog
{
  public:
    explicit Watchdog(std::vector<Progress>& progress) : m_progress(progress), m_thread([this] { watch(); })
    {
    }
    ~Watchdog()
    {
        m_stop = true;
        m_thread.join();
    }

  private:
    int total() const
    {
        int sum = 0;
        for (const Progress& p : m_progress) {
            sum += p.done;
        }
        return sum;
    }
    void watch()
    {
        const Clock::time_point start = Clock::now();
        Clock::time_point lastMove = start;
        int last = -1;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int now = total();
            if (now != last) {
                last = now;
                lastMove = Clock::now();
            }
            const bool stalled = Clock::now() - lastMove > std::chrono::seconds(kStallSeconds);
            const bool overrun = Clock::now() - start > std::chrono::seconds(kRunLimitSeconds);
            if (stalled || overrun) {
                std::fprintf(stderr, "stress: %s after %d operations; threads stand in:\n",
                             stalled ? "no progress for 60 s (deadlock?)" : "run limit passed", now);
                for (size_t i = 0; i < m_progress.size(); ++i) {
                    const int op = m_progress[i].op;
                    std::fprintf(stderr, "  thread %zu: %d done, in %s\n", i, m_progress[i].done.load(),
                                 op >= 0 ? kOpNames[op] : "(finished)");
                }
                std::abort();
            }
        }
    }

    std::vector<Progress>& m_progress;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The ISP's value of every key that reaches it plainly equals the active record.
void expectIspHoldsActiveRecord(const ISensorController& c, const std::string& when)
{
    std::set<int> dynamic;
    for (const ispsim::DynamicCmd& d : ispsim::dynamicCommands(c.cameraID() - 1)) {
        dynamic.insert(static_cast<int>(d.cmd));
    }
    const int scheme = Peer::curScheme(c);
    ASSERT_GE(scheme, 0) << when;
    const std::vector<KeyVal> record = Peer::array(c, static_cast<u32>(scheme));
    int checked = 0;
    for (int row = 0; row < c.keyCmdRows(); ++row) {
        const keycmd& entry = c.keyCmdMap()[row];
        if (!holdsIspValue(c, entry, dynamic)) {
            continue;
        }
        for (const KeyVal& kv : record) {
            if (kv.key == entry.key) {
                ++checked;
                EXPECT_EQ(ispsim::value(c.cameraID() - 1, static_cast<int>(entry.key)),
                          static_cast<int32_t>(kv.value))
                    << when << ": channel " << c.cameraID() << " scheme " << scheme << " key " << kv.key;
                break;
            }
        }
    }
    EXPECT_GT(checked, 5) << when << ": too few keys to compare on channel " << c.cameraID();
}

TEST_F(StressTest, HostThreadsAndSchedulerLeaveConsistentSchemes)
{
    const std::vector<ModuleConfigure> list = testsupport::modules();
    ASSERT_FALSE(list.empty()) << "the thermal sample device has no module entry";
    VelmarTime::setTimeScale(0.001); // a scheduler cycle of 1 ms, busy waits of 0.5 ms
    QeDeviceTime::setFixedTime(12, 0);

    std::vector<std::unique_ptr<Channel>> channels;
    for (int camera = 1; camera <= 2; ++camera) {
        auto ch = std::make_unique<Channel>();
        ch->camera = camera;
        ch->controller = std::make_unique<ISensorController>();
        ch->controller->setChannelID(camera);
        ch->controller->setVideoStreamModule(&ch->video);
        const ModuleConfigure& module = list[std::min(list.size(), static_cast<size_t>(camera)) - 1];
        ASSERT_TRUE(ch->controller->init(module));
        channels.push_back(std::move(ch));
    }
    ASSERT_TRUE(channels[1]->controller->isThermal())
        << "channel 2 of the thermal sample is the thermal sensor";

    // A valid time window per scheme, saved, then automatic choice: time windows on channel 1,
    // day and night on channel 2.
    for (auto& ch : channels) {
        ISensorController& c = *ch->controller;
        ASSERT_GE(c.schemeSum(), 2u);
        ch->schemes = c.schemeSum();
        ASSERT_TRUE(c.setParamMode(0));
        for (u32 k = 0; k < c.schemeSum(); ++k) {
            ASSERT_TRUE(c.setParamScheme(static_cast<int>(k)));
            setWindow(c, static_cast<int>(k * 24 / c.schemeSum()),
                      static_cast<int>((k + 1) * 24 / c.schemeSum()));
            EXPECT_EQ(c.flush(), 0);
        }
        ASSERT_TRUE(c.setParamScheme(0));
        EXPECT_EQ(c.setParameter(KEY_SCHEME_MODE, ch->camera == 1 ? 1 : 2, true), 0);
        ASSERT_TRUE(c.setParamMode(1));
    }

    const int ops = opsPerThread();
    std::vector<Progress> progress(channels.size() * kThreadsPerController);
    std::array<std::atomic<int>, kOpSum> counts{};
    std::atomic<bool> driverStop{false};
    std::atomic<int> flips{0};
    std::atomic<int> schemeChanges{0};
    const Clock::time_point start = Clock::now();
    {
        Watchdog watchdog(progress);
        // The outside world: day and night and the clock change under the controllers.
        std::thread driver([&] {
            std::mt19937 random(kSeed);
            std::vector<int> seen(channels.size(), -2);
            while (!driverStop) {
                for (size_t i = 0; i < channels.size(); ++i) {
                    const int now = Peer::curScheme(*channels[i]->controller);
                    schemeChanges += now != seen[i] ? 1 : 0;
                    seen[i] = now;
                }
                ispsim::setDayNight(0, static_cast<int>(random() % 2));
                ispsim::setDayNight(1, static_cast<int>(random() % 2));
                QeDeviceTime::setFixedTime(static_cast<int>(random() % 24), static_cast<int>(random() % 60));
                ++flips;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        std::vector<std::thread> hosts;
        for (size_t ch = 0; ch < channels.size(); ++ch) {
            for (int t = 0; t < kThreadsPerController; ++t) {
                const size_t index = ch * kThreadsPerController + static_cast<size_t>(t);
                hosts.emplace_back(hostThread, std::ref(*channels[ch]), kSeed + static_cast<unsigned>(index),
                                   ops, std::ref(progress[index]), std::ref(counts));
            }
        }
        for (std::thread& t : hosts) {
            t.join();
        }
        driverStop = true;
        driver.join();
        // Automatic choice off, then let any cycle that already decided finish its switch.
        for (auto& ch : channels) {
            EXPECT_TRUE(ch->controller->setParamMode(0));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    int total = 0;
    std::ostringstream mix;
    for (int op = 0; op < kOpSum; ++op) {
        total += counts[static_cast<size_t>(op)];
        mix << " " << kOpNames[op] << "=" << counts[static_cast<size_t>(op)];
    }
    std::printf("stress: %d operations on %zu controllers by %zu threads in %.2f s, %d day/night and clock "
                "changes, %d changes of the active scheme seen;%s\n",
                total, channels.size(), progress.size(), seconds, flips.load(), schemeChanges.load(),
                mix.str().c_str());
    EXPECT_EQ(total, ops * static_cast<int>(progress.size()));

    for (auto& ch : channels) {
        ISensorController& c = *ch->controller;
        const std::string name = "channel " + std::to_string(ch->camera);
        EXPECT_EQ(Peer::stateFlags(c), STATE_READY) << name << ": state bits left set";
        expectIspHoldsActiveRecord(c, name + " at the end");
        for (u32 k = 0; k < c.schemeSum(); ++k) {
            ASSERT_TRUE(c.setParamScheme(static_cast<int>(k)));
            expectIspHoldsActiveRecord(c, name + " after switching to scheme " + std::to_string(k));
            if (c.paramCheck() != 0) {
                setWindow(c, 1, 2); // a factory reset may have brought a window flush refuses
            }
            ASSERT_EQ(c.flush(), 0) << name << " scheme " << k;
            const std::string file =
                c.isThermal() ? "/mnt/mtd/code/config_file/sensor-thermal" + std::to_string(k) + ".cfg"
                              : "/mnt/mtd/code/config_file/sensor" + std::to_string(ch->camera) + "_" +
                                    std::to_string(k) + ".cfg";
            std::vector<KeyVal> loaded(c.keyValSum());
            u32 read = 0;
            EXPECT_EQ(keyValFromFile(file.c_str(), loaded.data(), c.keyValSum(), &read), 0);
            EXPECT_EQ(read, c.keyValSum()) << file << " does not load whole";
            const std::vector<KeyVal> record = Peer::array(c, k);
            const std::string bytes = readFile(file);
            EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(record.data()),
                                         record.size() * sizeof(KeyVal)))
                << file << " differs from its record after a flush";
        }
        EXPECT_EQ(Peer::stateFlags(c), STATE_READY) << name;
        c.uinit();
        EXPECT_FALSE(c.getSensorStatus());
    }
}

// Time-window mode with scheme 1 holding 10:00-14:00 and scheme 0 00:00-06:00, each with its own
// values; the other schemes' windows hold neither 08:00 nor 12:00.
void prepareTimeWindows(ISensorController& c, const std::vector<KeyVal>& scheme1,
                        const std::vector<KeyVal>& scheme0)
{
    ASSERT_TRUE(c.setParamMode(0));
    for (u32 k = 2; k < c.schemeSum(); ++k) {
        ASSERT_TRUE(c.setParamScheme(static_cast<int>(k)));
        setWindow(c, 20 + static_cast<int>(k % 4), 21 + static_cast<int>(k % 4));
    }
    ASSERT_TRUE(c.setParamScheme(1));
    setWindow(c, 10, 14);
    for (const KeyVal& kv : scheme1) {
        ASSERT_EQ(c.setParameter(static_cast<int>(kv.key), static_cast<int>(kv.value), true), 0);
    }
    ASSERT_TRUE(c.setParamScheme(0));
    setWindow(c, 0, 6);
    for (const KeyVal& kv : scheme0) {
        ASSERT_EQ(c.setParameter(static_cast<int>(kv.key), static_cast<int>(kv.value), true), 0);
    }
    ASSERT_EQ(c.setParameter(KEY_SCHEME_MODE, 1, true), 0);
    ASSERT_TRUE(c.setParamMode(1));
}

// A host's set that arrives while the scheduler switches schemes is applied and recorded in the
// scheme that is active afterwards: it is neither compared against the scheme being left (and so
// dropped while reported as done) nor overwritten by the switch.
TEST_F(StressTest, HostSetDuringASchedulerSwitchIsKept)
{
    testsupport::RecordingVideo video;
    ISensorController c;
    ASSERT_NO_FATAL_FAILURE(startAtEight(c, &video));

    // Scheme 1 (10:00-14:00) differs from scheme 0 in brightness and mirror; time-window mode.
    ASSERT_NO_FATAL_FAILURE(prepareTimeWindows(c, {{KEY_BRIGHTNESS, 60}, {KEY_MIRROR, 1}},
                                               {{KEY_BRIGHTNESS, 50}, {KEY_MIRROR, 0}}));

    // At 12:00 the scheduler switches to scheme 1 and stops at the mirror's notification.
    video.holdNotification(2384);
    QeDeviceTime::setFixedTime(12, 0);
    ASSERT_TRUE(video.waitHeld()) << "the scheduler did not switch to scheme 1";
    std::atomic<int> result{-99};
    std::thread host([&] { result = c.setParameter(KEY_BRIGHTNESS, 50, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    video.release();
    host.join();
    ASSERT_TRUE(c.setParamMode(0)); // waits for the switch to end

    int scheme = -1;
    ASSERT_TRUE(c.getParamScheme(scheme));
    EXPECT_EQ(scheme, 1);
    EXPECT_EQ(result, 0);
    int value = -1;
    EXPECT_TRUE(c.getParameter(KEY_BRIGHTNESS, value));
    EXPECT_EQ(value, 50) << "the host's brightness, set with success during the switch, was lost";
    EXPECT_EQ(ispsim::value(0, KEY_BRIGHTNESS), 50) << "the ISP does not hold the host's brightness";
    c.uinit();
}

// The other order: a scheduler switch that becomes due while a host's set is between its ISP call
// and its record must not start until the set has ended, or the set is recorded in the scheme the
// switch makes active while the ISP keeps that scheme's value.
TEST_F(StressTest, SchedulerSwitchWaitsForARunningHostSet)
{
    testsupport::RecordingVideo video;
    ISensorController c;
    ASSERT_NO_FATAL_FAILURE(startAtEight(c, &video));

    // Scheme 1 (10:00-14:00) holds WDR mode 2, scheme 0 mode 0; time-window mode.
    ASSERT_NO_FATAL_FAILURE(prepareTimeWindows(c, {{KEY_WDR_MODE, 2}}, {{KEY_WDR_MODE, 0}}));

    // The WDR handler tells the video side that the change has ended after the ISP call: the host's
    // set of mode 1 stops there, and then the clock reaches scheme 1's window.
    video.holdNotification(2370, 1);
    std::atomic<int> result{-99};
    std::thread host([&] { result = c.setParameter(2368, 1, true); });
    ASSERT_TRUE(video.waitHeld()) << "the WDR set did not reach the video side";
    QeDeviceTime::setFixedTime(12, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // about 100 scheduler cycles
    video.release();
    host.join();
    EXPECT_EQ(result, 0);
    const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
    int scheme = -1;
    while (c.getParamScheme(scheme) && scheme != 1 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(scheme, 1) << "the scheduler never switched to scheme 1";
    ASSERT_TRUE(c.setParamMode(0));

    u32 mode0 = 99;
    u32 mode1 = 99;
    for (const KeyVal& kv : Peer::array(c, 0)) {
        mode0 = kv.key == 2368 ? kv.value : mode0;
    }
    for (const KeyVal& kv : Peer::array(c, 1)) {
        mode1 = kv.key == 2368 ? kv.value : mode1;
    }
    const int32_t isp = ispsim::value(0, KEY_WDR_MODE);
    // Either the set came first (scheme 0 holds 1, the switch then applied scheme 1's 2) or the
    // switch did (scheme 1 holds 1 and so does the ISP).
    const bool setFirst = mode0 == 1 && mode1 == 2 && isp == 2;
    const bool switchFirst = mode1 == 1 && isp == 1;
    EXPECT_TRUE(setFirst || switchFirst)
        << "scheme 0 holds " << mode0 << ", scheme 1 (active) " << mode1 << ", the ISP " << isp;
    c.uinit();
}

// Reports from many threads at once: every line of the error log and its rotated copies is whole,
// and no file passes the size bound.
TEST_F(StressTest, ErrorLogKeepsWholeLinesAndItsBoundWhileRotating)
{
    constexpr int kThreads = 8;
    constexpr int kReports = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kReports; ++i) {
                // A missing file: one assertion report of three log entries.
                const std::string name = "/mnt/missing/t" + std::to_string(t) + "-" + std::to_string(i);
                getFileLen(name.c_str());
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }

    const std::regex whole(
        R"(\[sensor assert\] (file:SensorFile fun:getFileLen line:\d+|file\.open\(file_name\)   ~~~Assertion failed\.|file_name\(/mnt/missing/t\d-\d+\)))");
    const std::string log = "/mnt/mtd/log/SensorError.log";
    int lines = 0;
    for (const std::string& suffix :
         {std::string(), std::string(".1"), std::string(".2"), std::string(".3")}) {
        const std::string path = log + suffix;
        ASSERT_TRUE(testsupport::fileExists(path))
            << path << " missing after " << kThreads * kReports << " reports";
        const std::string text = readFile(path);
        EXPECT_LE(text.size(), 10240u) << path;
        ASSERT_FALSE(text.empty()) << path;
        EXPECT_EQ(text.back(), '\n') << path << " ends inside a line";
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            ++lines;
            EXPECT_TRUE(std::regex_match(line, whole)) << path << ": torn or mixed line \"" << line << "\"";
        }
    }
    EXPECT_FALSE(testsupport::fileExists(log + ".4")) << "more backups than the three kept";
    std::printf("error log: %d reports from %d threads; %d whole lines kept in 4 files\n",
                kThreads * kReports, kThreads, lines);
}

} // namespace
