// Start-up, shut-down and factory reset of the controller against the sample device, observed
// through the simulated ISP, the fake video side, the files and the printed lines.
#include "ControllerHarness.h"
#include "TestPeer.h"

#include "ISensorController.h"
#include "KeyCodes.h"
#include "KeyText.h"
#include "SensorFixture.h"

#include "ModuleConfigure.h"
#include "ispsim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace lifetest;
using testsupport::fileExists;
using testsupport::hostPath;
using testsupport::item;
using testsupport::num;
using testsupport::pairs;
using testsupport::readFile;
using testsupport::setDebugFlags;

namespace
{

bool isIntercepted(u32 key)
{
    return std::count(testsupport::kRecordedOnly.begin(), testsupport::kRecordedOnly.end(), key) != 0;
}

// What the first switch of a fresh start must send for kLayout: every entry once, in order,
// except the keys the engine only records.
std::vector<KeyVal> sentOnFirstStart(const std::vector<KeyVal>& layout)
{
    std::vector<KeyVal> sent;
    for (const KeyVal& kv : layout) {
        if (!isIntercepted(kv.key)) {
            sent.push_back(kv);
        }
    }
    return sent;
}

std::vector<KeyVal> setsOf(int channel)
{
    std::vector<KeyVal> sent;
    for (const ispsim::Call& call : ispsim::sets(channel)) {
        sent.push_back({static_cast<u32>(call.cmd), static_cast<u32>(call.value)});
    }
    return sent;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The first start after a full start leaves files behind; the next start of the same channel
// then loads them.
class LifecycleTest : public KnownDeviceTest
{
};

class SampleDeviceTest : public testsupport::SensorTest
{
  protected:
    void SetUp() override
    {
        testsupport::SensorTest::SetUp();
        testsupport::installSampleDevice("ipc");
    }
};

} // namespace

// The sample device's own style and module list, as a host starts it: warning, removal, files
// created from the factory set, version 8, scheme 0 applied.
TEST_F(SampleDeviceTest, FirstStartCreatesSchemeFilesFromFactorySet)
{
    setDebugFlags("4\n");
    writeRecords(schemePath(1, 3), {{1, 1}}); // stale: the removal must take it
    writeRecords(schemePath(2, 0), {{1, 1}}); // another channel's file stays

    std::vector<ModuleConfigure> modules;
    ASSERT_TRUE(testsupport::readModules(modules)) << "the sample machine file or module list does not parse";
    ASSERT_FALSE(modules.empty()) << "the sample module list has no entry for the sample machine";

    Harness h;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(h->init(modules.front()));
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(contains(out, "check the sensor version,   local(0) --> libvesper.so(8)")) << out;
    EXPECT_TRUE(h->getSensorStatus());
    const std::vector<KeyVal> factory = Peer::factory(*h);
    ASSERT_GT(factory.size(), 5u);
    EXPECT_EQ(factory.size(), h->keyValSum());
    EXPECT_TRUE(Peer::factoryIsLastArray(*h));
    ASSERT_GE(h->schemeSum(), 1u);
    for (u32 k = 0; k < h->schemeSum(); ++k) {
        EXPECT_EQ(readRecords(schemePath(1, k)), factory) << "scheme " << k;
        EXPECT_EQ(Peer::array(*h, k), factory) << "scheme " << k;
    }
    EXPECT_EQ(readRecords(schemePath(2, 0)).size(), 1u);
    EXPECT_EQ(readFile(kVersionFile), std::string("\x08\0\0\0", 4));
    for (const KeyVal& kv : factory) {
        if (kv.key == KEY_SCHEME_MODE) {
            EXPECT_EQ(kv.value, 0u) << "the fixed scheme mode is stored in the factory set";
        }
    }
    int nScheme = -1;
    EXPECT_TRUE(h->getParamScheme(nScheme));
    EXPECT_EQ(nScheme, 0);
    EXPECT_FALSE(Peer::timeScheme(*h));
    EXPECT_FALSE(Peer::dnScheme(*h));

    // Every entry whose row sends the key itself reached the ISP once, with its factory value.
    const keycmd* map = h->keyCmdMap();
    ASSERT_NE(map, nullptr);
    const std::vector<KeyVal> sent = setsOf(0);
    int nChecked = 0;
    for (const KeyVal& kv : factory) {
        for (int r = 0; r < h->keyCmdRows(); ++r) {
            if (map[r].key == kv.key && map[r].ia_cmd == kv.key &&
                map[r].func == &ISensorController::doIaCmd) {
                EXPECT_EQ(std::count(sent.begin(), sent.end(), kv), 1) << "key " << kv.key;
                ++nChecked;
                break;
            }
        }
    }
    EXPECT_GT(nChecked, 0);
}

TEST_F(LifecycleTest, FirstStartSendsEveryEntryOfSchemeZeroOnce)
{
    Harness h;
    ASSERT_TRUE(h.start());
    EXPECT_EQ(Peer::factory(*h), kLayout);
    EXPECT_EQ(h->schemeSum(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(readRecords(schemePath(1, k)), kLayout) << "scheme " << k;
    }
    EXPECT_EQ(setsOf(0), sentOnFirstStart(kLayout));
    EXPECT_EQ(h->keyCmdRows(), kKeyCmdRows);
}

// Every scheme, 4 and up included: an old-layout file left beside the new ones would be taken by
// key at every start after.
TEST_F(LifecycleTest, StoredVersion7RebuildsEveryScheme)
{
    setDebugFlags("4\n");
    writeVersion(7);
    const std::vector<KeyVal> marked = withValues(kLayout, {{KEY_BRIGHTNESS, 77}});
    for (int k = 0; k < 6; ++k) {
        writeRecords(schemePath(1, k), marked);
    }
    Harness h;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(h.start("(max_scheme=6)(lensId=1)"));
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(contains(out, "local(7) --> libvesper.so(8)")) << out;
    ASSERT_EQ(h->schemeSum(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(readRecords(schemePath(1, k)), kLayout) << "scheme " << k;
        EXPECT_EQ(Peer::array(*h, k), kLayout) << "scheme " << k;
    }
    EXPECT_EQ(readFile(kVersionFile), std::string("\x08\0\0\0", 4));
}

TEST_F(LifecycleTest, FlushedValueIsBackAfterRestart)
{
    Harness h;
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h->setParameters(pairs({{KEY_BRIGHTNESS, 77}}), true), 0);
    EXPECT_EQ(h->flush(), 0);
    h->uinit();
    ispsim::clearCalls();

    testing::internal::CaptureStdout();
    ASSERT_TRUE(h.start());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(contains(out, "check the sensor version")) << "version 8 was stored by the first start";
    EXPECT_EQ(readPairs(*h, {KEY_BRIGHTNESS}), pairs({{KEY_BRIGHTNESS, 77}}));
    EXPECT_EQ(setsOf(0), sentOnFirstStart(withValues(kLayout, {{KEY_BRIGHTNESS, 77}})));
}

struct LprCase {
    const char* name;
    int deviceType;
    const char* detail;
    bool lpr;
};

TEST_F(LifecycleTest, LicencePlateSchemeFile)
{
    // The style's scheme mode 5 (neither time nor day/night) shows where the fixed mode 0 is
    // stored: outside licence-plate mode in the factory set and so in every new file.
    std::string style = kStyle;
    const std::string mode0 = item(KEY_SCHEME_MODE, 0);
    style.replace(style.find(mode0), mode0.size(), item(KEY_SCHEME_MODE, 5));
    const std::vector<KeyVal> styleSet = withValues(kLayout, {{KEY_SCHEME_MODE, 5}});
    const std::vector<KeyVal> lprScheme = withValues(styleSet, {{KEY_DN_MODE, 0},
                                                                {KEY_MAX_SHUTTER, 18},
                                                                {KEY_METER_AREA, 1},
                                                                {KEY_IR_MODE, 2},
                                                                {KEY_IR_MANUAL_STRG_NEAR, 40}});
    const LprCase cases[] = {
        {"lpr with lens", 8, "(lensId=3)", true},
        {"lpr without any detail", 8, "", true},
        {"lpr with isInfrared=1", 8, "(isInfrared=1)(lensId=3)", false},
        {"lpr with isInfrared=0", 8, "(lensId=3)(isInfrared=0)", false},
        {"ordinary camera", 1, "(lensId=3)", false},
    };
    for (const LprCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::cleanRoot();
        installKnownDevice();
        installStyle(style);
        writeMachine(c.deviceType);
        ispsim::reset();
        Harness h;
        ASSERT_TRUE(h.start(c.detail));
        EXPECT_EQ(h->isLPRMode(), c.lpr);
        const std::vector<KeyVal>& factory = c.lpr ? styleSet : kLayout;
        for (int k = 0; k < 4; ++k) {
            const std::vector<KeyVal>& expected = (c.lpr && k == 1) ? lprScheme : factory;
            EXPECT_EQ(readRecords(schemePath(1, k)), expected) << "scheme " << k;
            // Applying scheme 0's mode writes it, normalised to 0, into the other schemes' records.
            EXPECT_EQ(Peer::array(*h, k), k == 0 ? expected : withValues(expected, {{KEY_SCHEME_MODE, 0}}))
                << "scheme " << k;
        }
        EXPECT_EQ(Peer::factory(*h), factory);
        EXPECT_FALSE(Peer::timeScheme(*h));
        EXPECT_FALSE(Peer::dnScheme(*h));
    }
}

struct DetailCase {
    const char* detail;
    bool lens;
    bool limitedIr;
};

TEST_F(LifecycleTest, DetailTokensSetLensAndIrPower)
{
    const DetailCase cases[] = {
        {"(lensId=3)", true, false},
        {"(sensor=2)(lensId= 12)", true, false},
        {"lensId=5)", true, false},
        {"(lensId=0)", false, false},
        {"", false, false},
        {"(lens=3)", false, false},
        {"(lensId)", false, false},
        {"(lensId=3", false, false},
        {"(lensId=x3)", false, false},
        {"(isInfrared=17)(lensId=3)", true, true},
        {"(isInfrared=1)(lensId=3)", true, false},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.detail);
        Harness h;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(h.start(c.detail));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(h->hasLens(), c.lens);
        EXPECT_EQ(Peer::limitedIrPower(*h), c.limitedIr);
        EXPECT_EQ(contains(out, "#### m_bisLimitedIrPower is true!\n"), c.limitedIr);
    }
}

struct BeawayCase {
    const char* name;
    const char* model;
    std::vector<std::pair<int, int>> streams; // encoder type, height
    bool offered;
};

TEST_F(LifecycleTest, BeawayOfferFlagFromStreams)
{
    const BeawayCase cases[] = {
        {"small stream of encoder 1", "Hi3516AV200", {{1, 240}}, false},
        {"height 255 is small", "Hi3516AV200", {{1, 255}}, false},
        {"height 256", "Hi3516AV200", {{1, 256}}, true},
        {"thermal model", "Hi3516AV200Thermal", {{1, 100}}, false},
        {"other encoder", "Hi3516AV200", {{2, 240}}, true},
        {"second stream small", "Hi3516AV200", {{1, 1080}, {1, 240}}, false},
        {"other model", "Hi3516EV300", {{1, 240}}, true},
        {"no streams", "Hi3516AV200", {}, true},
    };
    for (const BeawayCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeMachine(1, c.model);
        setshowBeawayFalg(false); // init offers it anew
        Harness h;
        std::vector<AVStreamParam> streams;
        for (const auto& s : c.streams) {
            AVStreamParam p;
            p.setVideoEncoderType(s.first);
            p.setVideoHeight(s.second);
            streams.push_back(p);
        }
        h.video.setStreams(streams);
        ASSERT_TRUE(h.start());
        bool bOffered = !c.offered;
        EXPECT_TRUE(h->getShowBeawayFalg(bOffered));
        EXPECT_EQ(bOffered, c.offered);
    }
}

TEST_F(LifecycleTest, WithoutVideoSideBothFlagsStayOffered)
{
    writeMachine(1, "Hi3516AV200");
    setshowBeawayFalg(false);
    Harness h;
    h->setVideoStreamModule(nullptr);
    h->setShowWDRFalg(false);
    ASSERT_TRUE(h.start());
    bool bFlag = false;
    h->getShowBeawayFalg(bFlag);
    EXPECT_TRUE(bFlag);
    h->getShowWDRFalg(bFlag);
    EXPECT_TRUE(bFlag);
}

struct WdrCase {
    int modeId;
    int limit;
    bool offered;
};

TEST_F(LifecycleTest, WdrOfferFlagFromVideoRecordReachesNextStart)
{
    const WdrCase cases[] = {{0, 1, false}, {1, 1, true}, {0, 0, true}};
    for (const WdrCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.modeId) + "/" + std::to_string(c.limit));
        testsupport::cleanRoot();
        installKnownDevice();
        Harness h;
        LimitedFramesWDRModeParam objLimit;
        objLimit.setLimitFramesModeId(c.modeId);
        objLimit.setLimitWdr(c.limit);
        h.video.setWdrLimit(objLimit);
        ASSERT_TRUE(h.start());
        bool bOffered = !c.offered;
        EXPECT_TRUE(h->getShowWDRFalg(bOffered));
        EXPECT_EQ(bOffered, c.offered);
        EXPECT_EQ(Peer::factory(*h), kLayout) << "the first start builds with the flag set";

        // The reset's start builds the factory set with the flag the first start left: while WDR
        // is not offered the style keeps its element 10.
        ASSERT_TRUE(h->resetParameters());
        std::vector<KeyVal> expected = kLayout;
        if (!c.offered) {
            expected.insert(expected.begin() + kAfterEmpty1, KeyVal{KEY_EMPTY1, 7});
        }
        EXPECT_EQ(Peer::factory(*h), expected);
        EXPECT_EQ(Peer::array(*h, 0), expected);
    }
}

TEST_F(LifecycleTest, UinitReleasesOnceAndKeepsDerivedFlags)
{
    writeMachine(8);
    Harness h;
    h->uinit(); // never started: nothing to do
    EXPECT_FALSE(h->getSensorStatus());
    EXPECT_TRUE(Peer::released(*h));

    ASSERT_TRUE(h.start("(lensId=0)"));
    EXPECT_TRUE(h->getSensorStatus());
    EXPECT_TRUE(h->isLPRMode());
    EXPECT_FALSE(h->hasLens());
    h->uinit();
    EXPECT_FALSE(h->getSensorStatus());
    EXPECT_TRUE(Peer::released(*h));
    EXPECT_EQ(Peer::curScheme(*h), -1);
    EXPECT_EQ(Peer::paramMode(*h), 1);
    h->uinit();
    EXPECT_FALSE(h->getSensorStatus());

    // Licence-plate mode is only ever set and the lens only ever cleared.
    ASSERT_TRUE(h.start("(isInfrared=1)(lensId=3)"));
    EXPECT_TRUE(h->isLPRMode());
    EXPECT_FALSE(h->hasLens());
}

TEST_F(LifecycleTest, ResetParametersAppliesFactorySetWhileHostCallsWait)
{
    Harness h;
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h->setParameters(pairs({{KEY_BRIGHTNESS, 77}, {KEY_DEFLG_STRG, 33}}), true), 0);
    ASSERT_EQ(h->flush(), 0);
    ASSERT_TRUE(h->setParamMode(0));
    ASSERT_EQ(readRecords(schemePath(1, 0)),
              withValues(kLayout, {{KEY_BRIGHTNESS, 77}, {KEY_DEFLG_STRG, 33}}));
    ispsim::clearCalls();

    std::atomic<bool> bDone{false};
    std::atomic<int> nHostCalls{0};
    std::thread host([&] {
        while (!bDone) {
            int nValue = 0;
            h->getParameter(KEY_BRIGHTNESS, nValue);
            std::string text;
            h->getAllParameters(text);
            int nScheme = 0;
            h->getParamScheme(nScheme);
            h->getSensorStatus();
            ++nHostCalls;
        }
    });
    EXPECT_TRUE(h->resetParameters());
    bDone = true;
    host.join();
    EXPECT_GT(nHostCalls.load(), 0);

    // The switch to the factory set sends only what differs from scheme 0, first of all.
    const std::vector<KeyVal> sent = setsOf(0);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], (KeyVal{KEY_BRIGHTNESS, 50}));
    EXPECT_EQ(sent[1], (KeyVal{KEY_DEFLG_STRG, 30}));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(readRecords(schemePath(1, k)), kLayout) << "scheme " << k;
    }
    int nScheme = -1;
    int nMode = -1;
    EXPECT_TRUE(h->getParamScheme(nScheme));
    EXPECT_TRUE(h->getParamMode(nMode));
    EXPECT_EQ(nScheme, 0);
    EXPECT_EQ(nMode, 1);
    EXPECT_TRUE(h->getSensorStatus());
    EXPECT_EQ(readPairs(*h, {KEY_BRIGHTNESS, KEY_DEFLG_STRG}),
              pairs({{KEY_BRIGHTNESS, 50}, {KEY_DEFLG_STRG, 30}}));
}

// Six user schemes, each saved with the user's brightness 77.
void storeSixUserSchemes()
{
    const std::vector<KeyVal> user = withValues(kLayout, {{KEY_BRIGHTNESS, 77}});
    for (int k = 0; k < 6; ++k) {
        writeRecords(schemePath(1, k), user);
    }
    writeVersion(8);
}

constexpr char kSixSchemes[] = "(max_scheme=6)(lensId=1)";
constexpr char kResetMark[] = "/mnt/mtd/code/config_file/sensor1.reset";

// Every scheme returns to the factory set, in its file, in memory and after a restart.
TEST_F(LifecycleTest, FactoryResetReturnsEveryOfSixSchemes)
{
    storeSixUserSchemes();
    {
        Harness h;
        ASSERT_TRUE(h.start(kSixSchemes));
        ASSERT_EQ(Peer::array(*h, 5), withValues(kLayout, {{KEY_BRIGHTNESS, 77}}));
        ASSERT_TRUE(h->resetParameters());
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(readRecords(schemePath(1, k)), kLayout) << "scheme " << k;
            EXPECT_EQ(Peer::array(*h, k), kLayout) << "scheme " << k;
        }
        EXPECT_FALSE(fileExists(kResetMark));
    }
    Harness restarted;
    ASSERT_TRUE(restarted.start(kSixSchemes));
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(Peer::array(*restarted, k), kLayout) << "scheme " << k << " after the restart";
    }
}

// The states a power cut can leave during a reset's removal, replayed: the mark saved, then the
// shell's removal stopped after any number of files. The next start completes the reset, once.
TEST_F(LifecycleTest, ResetCutOffDuringItsRemovalIsCompletedAtTheNextStart)
{
    for (int removed = 0; removed <= 6; ++removed) {
        SCOPED_TRACE("files removed before the cut: " + std::to_string(removed));
        storeSixUserSchemes();
        testsupport::writeFile(kResetMark, "factory reset pending\n");
        for (int k = 0; k < removed; ++k) {
            testsupport::removeFile(schemePath(1, k));
        }
        testsupport::removeFile(devicepaths::kErrorLog);
        {
            Harness h;
            ASSERT_TRUE(h.start(kSixSchemes));
            for (int k = 0; k < 6; ++k) {
                EXPECT_EQ(readRecords(schemePath(1, k)), kLayout) << "scheme " << k;
                EXPECT_EQ(Peer::array(*h, k), kLayout) << "scheme " << k;
            }
            EXPECT_FALSE(fileExists(kResetMark));
            EXPECT_TRUE(
                contains(readFile(devicepaths::kErrorLog), "factory reset of channel 1 was interrupted"));
            // A value saved after the completed reset stays.
            ASSERT_EQ(h->setParameter(KEY_BRIGHTNESS, 61, true), 0);
            ASSERT_EQ(h->flush(), 0);
        }
        Harness again;
        ASSERT_TRUE(again.start(kSixSchemes));
        EXPECT_EQ(Peer::array(*again, 0), withValues(kLayout, {{KEY_BRIGHTNESS, 61}}));
    }
}

TEST_F(LifecycleTest, ResetAtHighDebugLevelTakesModuleFromModuleList)
{
    Harness h;
    ASSERT_TRUE(h->init(module("(lensId=1)", 4321)));
    EXPECT_EQ(h->getSensorType(), 4321);
    setDebugFlags("6\n");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(h->resetParameters());
    testing::internal::GetCapturedStdout();
    setDebugFlags("");
    EXPECT_EQ(h->getSensorType(), 55) << "the list's module for Hi3516EV300 / C1";

    // At the default level the channel's own configuration is used again.
    h->uinit();
    ASSERT_TRUE(h->init(module("(lensId=1)", 4321)));
    EXPECT_TRUE(h->resetParameters());
    EXPECT_EQ(h->getSensorType(), 4321);

    // A machine the list does not know: the channel's own configuration, with a warning.
    writeMachine(1, "NoSuchModel", "NoSuchCode");
    setDebugFlags("6\n");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(h->resetParameters());
    const std::string out = testing::internal::GetCapturedStdout();
    setDebugFlags("");
    EXPECT_EQ(h->getSensorType(), 4321);
    EXPECT_TRUE(contains(out, "no module for hardware model(NoSuchModel)")) << out;
}

TEST_F(LifecycleTest, ShortOrUnreadableSchemeFileIsCompletedFromFactorySet)
{
    setDebugFlags("4\n");
    writeVersion(8);
    std::vector<KeyVal> shortFile = withValues(kLayout, {{KEY_SCHEME_END_HOUR, 20}});
    shortFile.resize(4);
    writeRecords(schemePath(1, 0), shortFile);
    ASSERT_EQ(mkdir(hostPath(schemePath(1, 1)).c_str(), 0755), 0); // exists, cannot be read as a file
    testsupport::writeFile(schemePath(1, 2), "");

    Harness h;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(h.start());
    const std::string out = testing::internal::GetCapturedStdout();

    std::vector<KeyVal> expected = kLayout;
    expected[3].value = 20;
    EXPECT_EQ(Peer::array(*h, 0), expected);
    EXPECT_EQ(Peer::array(*h, 1), kLayout);
    EXPECT_EQ(Peer::array(*h, 2), kLayout);
    EXPECT_EQ(Peer::array(*h, 3), kLayout) << "created from the factory set";
    EXPECT_TRUE(contains(out, "gave 4 of 29 records")) << out;
    EXPECT_TRUE(contains(out, "gave 0 of 29 records")) << out;
    EXPECT_FALSE(contains(out, "another layout")) << out;
    EXPECT_EQ(h->paramCheck(), 0) << "scheme 0's window 00:00-20:59";
}

// A second channel whose files survived an upgrade: the first channel's start already stored
// version 8, so nothing removes the old-layout files and they are taken by key.
TEST_F(LifecycleTest, OtherLayoutFileIsTakenByKey)
{
    setDebugFlags("4\n");
    Harness first(1);
    ASSERT_TRUE(first.start());

    // The old layout: other order, the window at other positions, key 163 missing, two keys the
    // layout does not have; longer than the layout.
    std::vector<KeyVal> oldLayout(kLayout.rbegin(), kLayout.rend());
    for (KeyVal& kv : oldLayout) {
        kv.value += 100;
    }
    oldLayout.erase(std::remove_if(oldLayout.begin(), oldLayout.end(),
                                   [](const KeyVal& kv) { return kv.key == KEY_IR_MANUAL_STRG_NEAR; }),
                    oldLayout.end());
    oldLayout.push_back({KEY_PANO_SAVE, 5});
    oldLayout.push_back({KEY_PANO_RESET, 6});
    oldLayout.push_back({KEY_PANO_PREVIEW, 7});
    writeRecords(schemePath(2, 0), oldLayout);
    // Same keys in another order, shorter than the layout.
    std::vector<KeyVal> shortOld(kLayout.begin() + 1, kLayout.begin() + 5);
    shortOld.push_back({KEY_SCHEME_MODE, 0});
    writeRecords(schemePath(2, 1),
                 withValues(shortOld, {{KEY_SCHEME_START_HOUR, 8}, {KEY_SCHEME_END_HOUR, 18}}));

    Harness second(2);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(second.start());
    const std::string out = testing::internal::GetCapturedStdout();

    std::vector<KeyVal> expected0 = kLayout;
    for (KeyVal& kv : expected0) {
        kv.value += kv.key == 163 ? 0 : 100;
    }
    EXPECT_EQ(Peer::array(*second, 0), expected0);
    EXPECT_EQ(Peer::array(*second, 1),
              withValues(kLayout, {{KEY_SCHEME_START_HOUR, 8}, {KEY_SCHEME_END_HOUR, 18}}));
    EXPECT_TRUE(contains(out, "another layout")) << out;
    EXPECT_TRUE(contains(out, "1 of 29 keys from the factory set")) << out;
    EXPECT_FALSE(contains(out, "check the sensor version"));
}

TEST_F(LifecycleTest, VersionThatCannotBeStoredIsReportedAndStartGoesOn)
{
    ASSERT_EQ(mkdir(hostPath(kVersionFile).c_str(), 0755), 0);
    setDebugFlags("6\n");
    Harness h;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(h.start());
    const std::string out = testing::internal::GetCapturedStdout();
    setDebugFlags("");
    EXPECT_TRUE(contains(out, "SNS_SUCCESS == setVersion(m_nVersion)   ~~~Assertion failed.")) << out;
    EXPECT_TRUE(contains(out, "m_nVersion(8)\n")) << out;
    EXPECT_TRUE(contains(readFile("/mnt/mtd/log/SensorError.log"), "SNS_SUCCESS == setVersion(m_nVersion)"));
    EXPECT_TRUE(contains(out, "ISensorController::initSensor  success\n")) << out;
    EXPECT_TRUE(h->getSensorStatus());
    EXPECT_EQ(Peer::array(*h, 0), kLayout);
}

namespace
{

// kStyle with one element's value replaced, or an element added at the end of the image tab.
std::string styleWith(const std::string& from, const std::string& to)
{
    std::string style = kStyle;
    style.replace(style.find(from), from.size(), to);
    return style;
}

// How many scheduler cycles have read the day/night state on ISP channel 0 so far.
size_t dayNightReads()
{
    size_t reads = 0;
    for (const ispsim::Call& call : ispsim::calls(0, IA_CMD_OPT_GET)) {
        reads += call.cmd == 153 ? 1 : 0;
    }
    return reads;
}

} // namespace

// In day/night mode the restart inside a factory reset makes no switch of its own (no scheme is
// active after its uinit); the reset records scheme 0 as active without applying it, so the
// scheduler, which finds scheme 0 due by day, has nothing to send afterwards either.
TEST_F(LifecycleTest, FactoryResetReturnsToSchemeZeroWithoutApplyingIt)
{
    // A licence-plate camera keeps the style's scheme mode (2, day/night) in scheme 0's new file.
    installStyle(styleWith(item(KEY_SCHEME_MODE, 0), item(KEY_SCHEME_MODE, SCHEME_MODE_DAY_NIGHT)));
    writeMachine(8);
    Harness h;
    ASSERT_TRUE(h.start("(lensId=3)"));
    ASSERT_TRUE(Peer::dnScheme(*h));
    ASSERT_TRUE(h->setParamMode(0));
    ASSERT_TRUE(h->setParamScheme(2));
    int nScheme = -1;
    ASSERT_TRUE(h->getParamScheme(nScheme));
    ASSERT_EQ(nScheme, 2);
    ispsim::clearCalls();

    EXPECT_TRUE(h->resetParameters());
    EXPECT_TRUE(h->getParamScheme(nScheme));
    EXPECT_EQ(nScheme, 0);
    int nMode = -1;
    EXPECT_TRUE(h->getParamMode(nMode));
    EXPECT_EQ(nMode, 1);
    EXPECT_TRUE(Peer::dnScheme(*h)) << "the restart kept the day/night mode";

    // Let the restarted thread decide a few times (each decision reads the day/night state).
    const size_t nBefore = dayNightReads();
    for (int i = 0; i < 10000 && dayNightReads() < nBefore + 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(dayNightReads(), nBefore + 3) << "the scheduler thread did not run";
    EXPECT_TRUE(h->getParamScheme(nScheme));
    EXPECT_EQ(nScheme, 0);
    EXPECT_EQ(setsOf(0), std::vector<KeyVal>{}) << "scheme 0 was recorded as active, not applied";
}

// A style naming a record command (2816 carries the dynamic-parameter record) must not cut the
// switches short at that pair: the key stays out of the layout, with a report.
TEST_F(LifecycleTest, RecordKeyInTheStyleStaysOutOfTheLayout)
{
    installStyle(
        styleWith(item(KEY_BRIGHTNESS, 50), item(KEY_BRIGHTNESS, 50) + item(IA_CMD_SENSOR_CHECK, 1)));
    setDebugFlags("4\n");
    Harness h;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(h.start());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "style parameter " + num(IA_CMD_SENSOR_CHECK) + " left out of the layout"))
        << out;
    EXPECT_EQ(Peer::factory(*h), kLayout);
    EXPECT_EQ(setsOf(0), sentOnFirstStart(kLayout)) << "the first switch stopped early";
}

// uinit leaves a one-shot pass for the shutter adjustment: the next start's switch sends it once,
// while the first start and every later bulk apply hold it back.
TEST_F(LifecycleTest, UinitLetsTheNextStartSendTheShutterAdjustmentOnce)
{
    installStyle(styleWith(item(KEY_BEAWAY, 0), item(KEY_BEAWAY, 0) + item(KEY_SHUTTER_ADJUST, 3)));
    auto shutterSets = [] {
        std::vector<KeyVal> sent;
        for (const KeyVal& kv : setsOf(0)) {
            if (kv.key == KEY_SHUTTER_ADJUST) {
                sent.push_back(kv);
            }
        }
        return sent;
    };
    Harness h;
    ASSERT_TRUE(h.start());
    ASSERT_EQ(Peer::array(*h, 0).back(), (KeyVal{KEY_SHUTTER_ADJUST, 3}));
    EXPECT_EQ(shutterSets(), std::vector<KeyVal>{}) << "no pass on the first start";
    EXPECT_FALSE(setsOf(0).empty()) << "the first start did send scheme 0";

    h->uinit();
    ispsim::clearCalls();
    ASSERT_TRUE(h.start());
    EXPECT_EQ(shutterSets(), (std::vector<KeyVal>{{KEY_SHUTTER_ADJUST, 3}}));

    // The pass is used up: a reload (a bulk apply) of the stored 3 after an unsaved 5 holds it back.
    ASSERT_EQ(h->setParameter(KEY_SHUTTER_ADJUST, 5, true), 0);
    ispsim::clearCalls();
    EXPECT_TRUE(h->resetToLastParameters());
    EXPECT_EQ(shutterSets(), std::vector<KeyVal>{});
    EXPECT_EQ(Peer::array(*h, 0).back(), (KeyVal{KEY_SHUTTER_ADJUST, 3}))
        << "recorded from the file all the same";
}

// A style of 157 to 160 parameter elements gives one layout at every start: the factory set's bound is
// the size of the key-command array, not the map's row count, which only exists after the first start.
TEST_F(LifecycleTest, FactorySetBoundIsTheSameAtEveryStart)
{
    struct Case {
        int elements;
        u32 kept;
    };
    for (const Case& tc : {Case{158, 158}, Case{160, 160}, Case{163, 160}}) {
        SCOPED_TRACE(std::to_string(tc.elements) + " elements");
        testsupport::cleanRoot();
        installKnownDevice();
        std::string style = "<style>\n  <tab key=\"scheme\">";
        for (u32 key = KEY_SCHEME_MODE; key <= KEY_SCHEME_END_MIN; ++key) {
            style += item(key, 0);
        }
        style += "</tab>\n  <tab key=\"many\">";
        for (int i = 5; i < tc.elements; ++i) {
            style += "<item id=\"" + std::to_string(20000 + i) + "\" value=\"1\"/>";
        }
        style += "</tab>\n</style>\n";
        installStyle(style);
        ispsim::reset();

        Harness h;
        ASSERT_TRUE(h.start());
        EXPECT_EQ(h->keyValSum(), tc.kept) << "first start";
        const std::vector<KeyVal> written = readRecords(schemePath(1, 0));
        EXPECT_EQ(written.size(), tc.kept);
        h->uinit();
        ASSERT_TRUE(h.start());
        EXPECT_EQ(h->keyValSum(), tc.kept) << "second start";
        EXPECT_EQ(Peer::array(*h, 0), written) << "the first start's file no longer fits";
    }
}

// A factory reset of a controller that is not started (never, or no longer) leaves it stopped: no
// files removed, nothing sent, the thread not started; it is reported and returns false.
TEST_F(LifecycleTest, ResetParametersOfAStoppedControllerDoesNothing)
{
    for (const bool bStartedBefore : {false, true}) {
        SCOPED_TRACE(bStartedBefore ? "after uinit" : "never started");
        testsupport::cleanRoot();
        installKnownDevice();
        const std::vector<KeyVal> kept = withValues(kLayout, {{KEY_BRIGHTNESS, 77}});
        Harness h;
        if (bStartedBefore) {
            ASSERT_TRUE(h.start());
            h->uinit();
        }
        writeRecords(schemePath(1, 0), kept);
        testsupport::removeFile("/mnt/mtd/log/SensorError.log");
        ispsim::clearCalls();

        EXPECT_FALSE(h->resetParameters());
        EXPECT_FALSE(h->getSensorStatus());
        EXPECT_EQ(readRecords(schemePath(1, 0)), kept);
        EXPECT_TRUE(ispsim::calls().empty());
        EXPECT_EQ(Peer::curScheme(*h), -1);
        EXPECT_TRUE(Peer::released(*h));
        EXPECT_TRUE(contains(readFile("/mnt/mtd/log/SensorError.log"), "factory reset of channel 1 refused"));
    }
}

// Start-up removes the temporary files that saves killed before their rename left beside this
// channel's scheme files and the version file; they are never taken for a scheme. Another
// channel's leftover is not this start's to remove.
TEST_F(LifecycleTest, StartRemovesLeftoversOfInterruptedSaves)
{
    const std::vector<KeyVal> saved = withValues(kLayout, {{KEY_BRIGHTNESS, 77}});
    const std::vector<KeyVal> halfWritten = withValues(kLayout, {{KEY_BRIGHTNESS, 99}});
    writeVersion(8);
    writeRecords(schemePath(1, 0), saved);
    writeRecords(schemePath(1, 0) + ".tmp", halfWritten);
    writeRecords(schemePath(1, 2) + ".tmp", halfWritten);
    testsupport::writeFile(std::string(kVersionFile) + ".tmp", "\x07");
    writeRecords(schemePath(2, 0) + ".tmp", halfWritten);

    Harness h;
    ASSERT_TRUE(h.start());
    EXPECT_FALSE(fileExists(schemePath(1, 0) + ".tmp"));
    EXPECT_FALSE(fileExists(schemePath(1, 2) + ".tmp"));
    EXPECT_FALSE(fileExists(std::string(kVersionFile) + ".tmp"));
    EXPECT_TRUE(fileExists(schemePath(2, 0) + ".tmp"));
    EXPECT_EQ(Peer::array(*h, 0), saved);
    EXPECT_EQ(Peer::array(*h, 2), kLayout);
    EXPECT_EQ(readRecords(schemePath(1, 2)), kLayout);
}

// A start's key-command map is one for every controller; a map a controller built itself is its
// own block, which a start releases (ASan sees a leak or a double release).
TEST_F(LifecycleTest, StartedControllersShareOneKeyCommandMap)
{
    Harness a(1);
    Harness b(2);
    b->buildKeyCmdMap();
    const keycmd* own = b->keyCmdMap();
    ASSERT_TRUE(a.start());
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, a->keyCmdMap());
    EXPECT_EQ(std::memcmp(own, a->keyCmdMap(), sizeof(keycmd) * kKeyCmdCapacity), 0);
    ASSERT_TRUE(b.start());
    EXPECT_EQ(a->keyCmdMap(), b->keyCmdMap());
    EXPECT_EQ(b->keyCmdRows(), kKeyCmdRows);

    // Stopping one leaves the other's map in service.
    a->uinit();
    EXPECT_EQ(a->keyCmdMap(), nullptr);
    ispsim::clearCalls();
    EXPECT_EQ(b->setParameters(pairs({{KEY_BRIGHTNESS, 77}}), true), 0);
    EXPECT_EQ(setsOf(1), (std::vector<KeyVal>{{KEY_BRIGHTNESS, 77}}));
}
