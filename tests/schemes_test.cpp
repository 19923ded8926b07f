// Scheme switches, host selection of scheme and mode, restores and reloads, seen at the simulated ISP.
#include "KeyCodes.h"
#include "PeerFixture.h"
#include "SensorFixture.h"
#include "TestPeer.h"

#include "ISensorController.h"
#include "ispsim.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using testsupport::SensorTest;

using testsupport::SentList;

namespace
{

// Entry 0 the scheme mode, 1..4 the window, then ordinary keys and the day/night mode.
const std::vector<u32> kKeys =
    testsupport::schemeLayout({KEY_BRIGHTNESS, KEY_SATURATION, KEY_CONTRAST, KEY_DN_MODE, KEY_EXPOSE_MODE,
                               KEY_AUTO_FOCUS_MODE, KEY_MAX_SHUTTER});
const std::vector<std::vector<u32>> kValues = {
    {0, 0, 0, 0, 0, 50, 60, 70, 0, 0, 1, 25}, // scheme 0
    {0, 0, 0, 0, 0, 50, 61, 70, 1, 0, 1, 25}, // scheme 1: saturation and day/night mode differ
    {0, 0, 0, 0, 0, 55, 60, 71, 2, 1, 1, 30}, // scheme 2
    {0, 0, 0, 0, 0, 50, 60, 70, 0, 0, 1, 25}, // scheme 3: same as scheme 0
    {0, 0, 0, 0, 0, 40, 40, 40, 0, 0, 0, 25}, // factory set
};
const SentList kScheme0All = {{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, 60}, {KEY_CONTRAST, 70},
                              {KEY_DN_MODE, 0},     {KEY_EXPOSE_MODE, 0}, {KEY_AUTO_FOCUS_MODE, 1},
                              {KEY_MAX_SHUTTER, 25}};
const char kScheme0File[] = "/mnt/mtd/code/config_file/sensor1_0.cfg";

// A scheme file's bytes: one (key, value) record per entry.
std::string fileOf(const std::vector<u32>& values, const std::vector<u32>& keys = kKeys)
{
    std::string bytes;
    for (size_t i = 0; i < keys.size(); ++i) {
        const u32 pair[2] = {keys[i], values[i]};
        bytes.append(reinterpret_cast<const char*>(pair), sizeof(pair));
    }
    return bytes;
}

class SchemesTest : public testsupport::PeerTest
{
  protected:
    void SetUp() override
    {
        SensorTest::SetUp();
        give(kKeys, kValues);
    }
    // Makes scheme s active as a direct switch would and forgets what it sent.
    void activate(int s)
    {
        ASSERT_EQ(0, ctl->switch_to(s, false));
        ispsim::clearCalls();
    }
};

TEST_F(SchemesTest, FirstSwitchSendsEveryEntryThenOnlyDifferences)
{
    EXPECT_EQ(0, ctl->switch_to(0, false));
    EXPECT_EQ(kScheme0All, testsupport::sentOn(0));
    EXPECT_EQ(0, Peer::curScheme(*ctl));
    EXPECT_EQ(-1, Peer::lastScheme(*ctl));
    EXPECT_EQ(0, Peer::stateFlags(*ctl) & STATE_SWITCHING);

    ispsim::clearCalls();
    EXPECT_EQ(0, ctl->switch_to(1, false));
    EXPECT_EQ((SentList{{KEY_SATURATION, 61}, {KEY_DN_MODE, 1}}), testsupport::sentOn(0));
    EXPECT_EQ(1, Peer::curScheme(*ctl));
    EXPECT_EQ(0, Peer::lastScheme(*ctl));

    ispsim::clearCalls();
    EXPECT_EQ(0, ctl->switch_to(1, false));
    EXPECT_TRUE(testsupport::sentOn(0).empty());

    // Only differences were recorded: every array still holds its own values.
    for (u32 s = 0; s < kValues.size(); ++s) {
        for (size_t i = 0; i < kKeys.size(); ++i) {
            EXPECT_EQ(kValues[s][i], peer->value(s, kKeys[i])) << "scheme " << s << " key " << kKeys[i];
        }
    }
}

TEST_F(SchemesTest, SwitchWithAllSendsEveryEntryAndRecordsNothing)
{
    activate(0);
    EXPECT_EQ(0, ctl->switch_to(3, true));
    EXPECT_EQ(kScheme0All, testsupport::sentOn(0)); // scheme 3 equals scheme 0, yet all of it is sent
    EXPECT_EQ(3, Peer::curScheme(*ctl));
}

TEST_F(SchemesTest, SwitchToFactorySlotAndOutOfRangeIndex)
{
    activate(0);
    EXPECT_EQ(0, ctl->switch_to(4, false));
    EXPECT_EQ(
        (SentList{{KEY_BRIGHTNESS, 40}, {KEY_SATURATION, 40}, {KEY_CONTRAST, 40}, {KEY_AUTO_FOCUS_MODE, 0}}),
        testsupport::sentOn(0));
    EXPECT_EQ(4, Peer::curScheme(*ctl));

    // Beyond the factory slot there is no array: refused, reported, nothing changes.
    ispsim::clearCalls();
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, ctl->switch_to(5, false));
    EXPECT_EQ(-1, ctl->switch_to(-1, true));
    EXPECT_EQ(-1, ctl->LPR_switch_to(5));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("p_nScheme(5)"));
    EXPECT_NE(std::string::npos, out.find("p_nScheme(-1)"));
    EXPECT_TRUE(testsupport::sentOn(0).empty());
    EXPECT_EQ(4, Peer::curScheme(*ctl));
    EXPECT_EQ(0, Peer::stateFlags(*ctl) & STATE_SWITCHING);
}

TEST_F(SchemesTest, SwitchFailingPartWayIsReportedAndKeepsTheNewScheme)
{
    activate(1);
    ispsim::failNext(KEY_DN_MODE, IA_CMD_OPT_SET, -1, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ctl->switch_to(2, false));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], "
                                          "m_nKeyValSum, true)   ~~~Assertion failed."))
        << out;
    EXPECT_NE(std::string::npos, out.find("m_nCurScheme(2) m_nKeyValSum(12)")) << out;
    // SentList up to the failing entry, nothing after it.
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 55}, {KEY_SATURATION, 60}, {KEY_CONTRAST, 71}, {KEY_DN_MODE, 2}}),
              testsupport::sentOn(0));
    EXPECT_EQ(2, Peer::curScheme(*ctl));
    EXPECT_EQ(0, Peer::stateFlags(*ctl) & STATE_SWITCHING);
}

TEST_F(SchemesTest, LicencePlateSwitchSendsDayNightModeZeroAndKeepsTheStoredValue)
{
    activate(0);
    EXPECT_EQ(0, ctl->LPR_switch_to(1));
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 50},
                        {KEY_SATURATION, 61},
                        {KEY_CONTRAST, 70},
                        {KEY_DN_MODE, 0},
                        {KEY_EXPOSE_MODE, 0},
                        {KEY_AUTO_FOCUS_MODE, 1},
                        {KEY_MAX_SHUTTER, 25}}),
              testsupport::sentOn(0));
    EXPECT_EQ(1, Peer::curScheme(*ctl));
    EXPECT_EQ(0, Peer::lastScheme(*ctl));
    EXPECT_EQ(1, peer->value(1, KEY_DN_MODE));
    EXPECT_EQ(0, Peer::stateFlags(*ctl) & STATE_SWITCHING);
}

TEST_F(SchemesTest, SetParamSchemeRangeCheck)
{
    activate(1);
    for (int bad : {-1, 5}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ctl->setParamScheme(bad)) << bad;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(
            std::string::npos,
            out.find("p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum   ~~~Assertion failed."))
            << out;
        EXPECT_NE(std::string::npos, out.find("p_nScheme(" + std::to_string(bad) + ")")) << out;
        EXPECT_EQ(1, Peer::curScheme(*ctl));
    }
    EXPECT_TRUE(testsupport::sentOn(0).empty());

    // The factory slot itself is a valid choice; it is never saved or reloaded.
    EXPECT_TRUE(ctl->setParamScheme(4));
    EXPECT_EQ(4, Peer::curScheme(*ctl));
    int nScheme = -7;
    EXPECT_TRUE(ctl->getParamScheme(nScheme));
    EXPECT_EQ(4, nScheme);
    ispsim::clearCalls();
    EXPECT_TRUE(ctl->resetToLastParameters());
    EXPECT_TRUE(testsupport::sentOn(0).empty());
    EXPECT_EQ(0, ctl->flush());
    EXPECT_FALSE(testsupport::fileExists("/mnt/mtd/code/config_file/sensor1_4.cfg"));
}

// With assertions on, the abort names the statement the report names: its unit as the file, the
// same line, and the member's full signature.
TEST_F(SchemesTest, OutOfRangeSchemeWithAssertionsOnAbortsNamingTheStatement)
{
    activate(1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ctl->setParamScheme(-1));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string header = "[sensor assert] file:ISensorController fun:setParamScheme line:";
    const size_t at = out.find(header);
    ASSERT_NE(std::string::npos, at) << out;
    const int line = std::atoi(out.c_str() + at + header.size());
    ASSERT_GT(line, 0) << out;

    testsupport::setDebugFlags("1\n1\n");
    EXPECT_DEATH(ctl->setParamScheme(-1), "ISensorController:" + std::to_string(line) +
                                              ": bool ISensorController::setParamScheme\\(int\\): "
                                              "Assertion `bRet' failed");
}

TEST_F(SchemesTest, SetParamSchemeSwitchesWithDifferencesOnly)
{
    activate(0);
    EXPECT_TRUE(ctl->setParamScheme(2));
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 55},
                        {KEY_CONTRAST, 71},
                        {KEY_DN_MODE, 2},
                        {KEY_EXPOSE_MODE, 1},
                        {KEY_MAX_SHUTTER, 30}}),
              testsupport::sentOn(0));
    EXPECT_EQ(2, Peer::curScheme(*ctl));
    EXPECT_EQ(0, Peer::stateFlags(*ctl));
}

// Each host operation that changes the scheme, the mode or reloads waits while a busy bit is set,
// holding the mutex, and runs once the bit is cleared.
TEST_F(SchemesTest, HostOperationsWaitWhileBusyHoldingTheMutex)
{
    struct Case {
        const char* name;
        std::function<bool(ISensorController&)> op;
        int expectScheme;
        int expectMode;
    };
    const Case cases[] = {
        {"setParamScheme", [](ISensorController& c) { return c.setParamScheme(2); }, 2, 1},
        {"setParamMode", [](ISensorController& c) { return c.setParamMode(0); }, 0, 0},
        {"resetToLastParameters", [](ISensorController& c) { return c.resetToLastParameters(); }, 0, 1},
    };
    for (const u8 bit : {STATE_SWITCHING, STATE_RELOADING, STATE_RESETTING}) {
        for (const Case& tc : cases) {
            SCOPED_TRACE(std::string(tc.name) + " bit " + std::to_string(bit));
            testsupport::writeFile(kScheme0File, fileOf(kValues[0]));
            Peer::setCurScheme(*ctl, 0);
            Peer::setParamMode(*ctl, 1);
            Peer::setStateFlags(*ctl, bit);
            ispsim::clearCalls();

            std::atomic<bool> done{false};
            std::atomic<bool> result{false};
            std::thread host([&] {
                result = tc.op(*ctl);
                done = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // While it waits it holds the mutex: another locked operation cannot finish either.
            std::atomic<bool> readDone{false};
            std::thread reader([&] {
                int nMode = 0;
                ctl->getParamMode(nMode);
                readDone = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_FALSE(done.load());
            EXPECT_FALSE(readDone.load());
            EXPECT_TRUE(testsupport::sentOn(0).empty());

            Peer::setStateFlags(*ctl, 0);
            host.join();
            reader.join();
            EXPECT_TRUE(done.load());
            EXPECT_TRUE(readDone.load());
            EXPECT_TRUE(result.load());
            EXPECT_EQ(tc.expectScheme, Peer::curScheme(*ctl));
            EXPECT_EQ(tc.expectMode, Peer::paramMode(*ctl));
            EXPECT_EQ(0, Peer::stateFlags(*ctl));
        }
    }
}

TEST_F(SchemesTest, SetParamModeReportsAValueOtherThanZeroOrOneAndStoresIt)
{
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ctl->setParamMode(3));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("0 == p_nMode || 1 == p_nMode   ~~~Assertion failed.")) << out;
    EXPECT_NE(std::string::npos, out.find("p_nMode(3)")) << out;
    int nMode = -1;
    EXPECT_TRUE(ctl->getParamMode(nMode));
    EXPECT_EQ(3, nMode);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(ctl->setParamMode(0));
    EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("Assertion failed"));
    EXPECT_TRUE(ctl->getParamMode(nMode));
    EXPECT_EQ(0, nMode);
    EXPECT_EQ(0, Peer::stateFlags(*ctl));
}

TEST_F(SchemesTest, RestoreResendsTheStoredValueWithoutRecording)
{
    // Before any scheme is active every key counts as absent.
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, ctl->restore(KEY_BRIGHTNESS));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("restore key(" + std::to_string(KEY_BRIGHTNESS) +
                                                          ") failed! make sure it is sensor ui key"));

    activate(2);
    ispsim::setValue(0, KEY_BRIGHTNESS, 99); // the ISP drifted from the stored value
    EXPECT_EQ(0, ctl->restore(KEY_BRIGHTNESS));
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 55}}), testsupport::sentOn(0));
    EXPECT_EQ(55, ispsim::value(0, KEY_BRIGHTNESS));
    EXPECT_EQ(55, peer->value(2, KEY_BRIGHTNESS));

    ispsim::clearCalls();
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, ctl->restore(1537));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("-1 != nPos   ~~~Assertion failed.")) << out;
    EXPECT_NE(std::string::npos, out.find("restore key(1537) failed! make sure it is sensor ui key")) << out;
    EXPECT_TRUE(testsupport::sentOn(0).empty());
}

TEST_F(SchemesTest, RestoreAeModeByLensAndThermal)
{
    struct Case {
        bool lens;
        bool thermal;
        SentList expect;
    };
    const Case cases[] = {
        {true, false, {{KEY_AUTO_FOCUS_MODE, 1}, {KEY_EXPOSE_MODE, 0}}},
        {true, true, {{KEY_AUTO_FOCUS_MODE, 1}}},
        {false, false, {{KEY_EXPOSE_MODE, 0}}},
        {false, true, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(testing::Message() << "lens " << tc.lens << " thermal " << tc.thermal);
        Peer::setHasLens(*ctl, tc.lens);
        Peer::setThermal(*ctl, tc.thermal);
        activate(0);
        EXPECT_TRUE(ctl->restoreAeMode());
        EXPECT_EQ(tc.expect, testsupport::sentOn(0));
    }

    // A failing focus-mode restore stops before the exposure mode.
    Peer::setHasLens(*ctl, true);
    Peer::setThermal(*ctl, false);
    activate(0);
    ispsim::failNext(KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_SET, -1, 1);
    EXPECT_FALSE(ctl->restoreAeMode());
    EXPECT_EQ((SentList{{KEY_AUTO_FOCUS_MODE, 1}}), testsupport::sentOn(0));
}

TEST_F(SchemesTest, ResetToLastParametersResendsOnlyWhatDiffersFromTheFile)
{
    testsupport::writeFile(kScheme0File, fileOf(kValues[0]));
    activate(0);
    ASSERT_EQ(0, ctl->setParameter(KEY_BRIGHTNESS, 77, true)); // an unsaved change
    ASSERT_EQ(77, peer->value(0, KEY_BRIGHTNESS));
    ispsim::clearCalls();

    EXPECT_TRUE(ctl->resetToLastParameters());
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 50}}), testsupport::sentOn(0));
    EXPECT_EQ(kValues[0][5], peer->value(0, KEY_BRIGHTNESS));
    EXPECT_EQ(0, Peer::stateFlags(*ctl) & STATE_RELOADING);
}

// A file that does not hold the layout whole is read as init reads it: what it lacks comes from the
// factory set, and a file of another layout is taken by key, so no key outside the layout is sent.
// Each repair is reported, and the result is the engine's: true once the values are reapplied;
// stale scratch contents are never applied.
TEST_F(SchemesTest, ResetToLastParametersReadsAShortOrOtherFileAsInitDoes)
{
    std::string otherLayout;
    const u32 unknown[2] = {9999, 5};
    otherLayout.append(reinterpret_cast<const char*>(unknown), sizeof(unknown));
    for (size_t i = kKeys.size(); i-- > 0;) {
        const u32 pair[2] = {kKeys[i], kValues[0][i]};
        otherLayout.append(reinterpret_cast<const char*>(pair), sizeof(pair));
    }
    struct Case {
        const char* name;
        bool write;
        std::string content;
        SentList sent;
        std::vector<u32> after; // scheme 0's values afterwards
        const char* report;     // what the load printed of its repair
    };
    const Case cases[] = {
        {"missing",
         false,
         "",
         {{KEY_BRIGHTNESS, 40}, {KEY_SATURATION, 40}, {KEY_CONTRAST, 40}, {KEY_AUTO_FOCUS_MODE, 0}},
         kValues[4],
         "file.open(file_name)"},
        {"six whole records and a half",
         true,
         fileOf(kValues[0]).substr(0, 6 * sizeof(KeyVal) + 4),
         {{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, 40}, {KEY_CONTRAST, 40}, {KEY_AUTO_FOCUS_MODE, 0}},
         {0, 0, 0, 0, 0, 50, 40, 40, 0, 0, 0, 25},
         "gave 6 of 12 records, the other 6 are factory values"},
        {"another layout",
         true,
         otherLayout,
         {{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, 60}},
         kValues[0],
         "has another layout"},
    };
    activate(0);
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        for (size_t i = 0; i < kKeys.size(); ++i) {
            peer->setValue(0, kKeys[i], kValues[0][i]);
        }
        peer->setValue(0, KEY_BRIGHTNESS, 77);
        peer->setValue(0, KEY_SATURATION, 88);
        testsupport::removeFile(kScheme0File);
        if (tc.write) {
            testsupport::writeFile(kScheme0File, tc.content);
        }
        ispsim::clearCalls();

        testsupport::setDebugFlags("4\n"); // the repairs print as warnings
        testing::internal::CaptureStdout();
        EXPECT_TRUE(ctl->resetToLastParameters());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find(tc.report)) << out;
        EXPECT_EQ(tc.sent, testsupport::sentOn(0));
        for (size_t i = 0; i < kKeys.size(); ++i) {
            EXPECT_EQ(tc.after[i], peer->value(0, kKeys[i])) << "key " << kKeys[i];
        }
        EXPECT_EQ(0, Peer::stateFlags(*ctl));
    }
}

// A file of the layout's length in another key order is taken by key and reported; with assertions
// on, the reload goes on instead of ending the process.
TEST_F(SchemesTest, ResetToLastParametersOfAReorderedFileWithAssertionsOn)
{
    std::string reordered;
    for (size_t i = kKeys.size(); i-- > 0;) {
        const u32 pair[2] = {kKeys[i], kValues[0][i]};
        reordered.append(reinterpret_cast<const char*>(pair), sizeof(pair));
    }
    testsupport::writeFile(kScheme0File, reordered);
    activate(0);
    peer->setValue(0, KEY_BRIGHTNESS, 77);
    testsupport::setDebugFlags("1\n1\n");
    EXPECT_EXIT(
        {
            const bool reloaded = ctl->resetToLastParameters();
            std::_Exit(reloaded && peer->value(0, KEY_BRIGHTNESS) == kValues[0][5] ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A reload holds back what must not be replayed from a file and ignores day/night threshold
// failures: a momentary command (17, iris up, ISP command 83), the shutter adjustment (8211) and a
// threshold (145) whose ISP command fails, between two plain keys.
const std::vector<u32> kReloadKeys =
    testsupport::schemeLayout({KEY_BRIGHTNESS, KEY_IRIS_UP, KEY_SHUTTER_ADJUST, KEY_DTN_THR, KEY_SATURATION});
const std::vector<u32> kReloadArray = {0, 0, 0, 0, 0, 50, 0, 0, 70, 60};
const std::vector<u32> kReloadFile = {0, 0, 0, 0, 0, 55, 1, 3, 80, 65};

class ReloadTest : public testsupport::PeerTest
{
  protected:
    void SetUp() override
    {
        SensorTest::SetUp();
        give(kReloadKeys, std::vector<std::vector<u32>>{kReloadArray, kReloadArray, kReloadArray});
        testsupport::writeFile(kScheme0File, fileOf(kReloadFile, kReloadKeys));
        ASSERT_EQ(0, ctl->switch_to(0, false));
        ispsim::clearCalls();
    }
};

TEST_F(ReloadTest, HoldsBackMomentaryAndShutterCommandsAndIgnoresThresholdFailures)
{
    ispsim::failAlways(KEY_DTN_THR, IA_CMD_OPT_SET, -1);
    EXPECT_TRUE(ctl->resetToLastParameters());
    // 145 was tried and refused; the walk went on to KEY_SATURATION.
    EXPECT_EQ((SentList{{KEY_BRIGHTNESS, 55}, {KEY_DTN_THR, 80}, {KEY_SATURATION, 65}}),
              testsupport::sentOn(0));
    for (size_t i = 0; i < kReloadKeys.size(); ++i) {
        EXPECT_EQ(kReloadFile[i], peer->value(0, kReloadKeys[i]))
            << "the array equals the file: key " << kReloadKeys[i];
    }
    EXPECT_EQ(0, Peer::stateFlags(*ctl));

    // Outside a reload the same commands reach the ISP, and the threshold failure stops the walk.
    ispsim::clearCalls();
    EXPECT_EQ(0, ctl->setParameter(17, 2, true));
    EXPECT_EQ(0, ctl->setParameter(8211, 4, true));
    EXPECT_EQ(-145, ctl->setParameter(145, 90, true));
    EXPECT_EQ((SentList{{IA_CMD_IRIS_UP, 2}, {KEY_SHUTTER_ADJUST, 4}, {KEY_DTN_THR, 90}}),
              testsupport::sentOn(0));
    EXPECT_EQ(80, peer->value(0, KEY_DTN_THR));
}

} // namespace
