// Tests of the controller object: construction, channel identity, state bits, time-window check,
// record accessors, scheme file names and their removal.
#include "DevicePaths.h"
#include "TestPeer.h"

#include "KeyCodes.h"
#include "SensorFixture.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

namespace
{

using namespace devicepaths;

// Replaces the machine file with one naming this device type. The callers here do so before they
// construct the controller and set its channel, because setChannelID's outcome depends on the
// type.
void writeDeviceType(int type)
{
    writeFile(kMachineInfo, "# test machine\nhardwareModel=Hi3516AV200\nhardwareCode=T1\ndeviceType=" +
                                std::to_string(type) + "\n");
}

// Scheme record as the style lays it out: the scheme mode first, then the time window.
std::vector<KeyVal> windowRecord(u32 startHour, u32 startMin, u32 endHour, u32 endMin)
{
    // The order is part of the contract: ParamCheckJudgesTheActiveWindow overwrites entries 1 to 4
    // by index as start hour, start minute, end hour and end minute.
    return {
        {KEY_SCHEME_MODE, 0},           {KEY_SCHEME_START_HOUR, startHour}, {KEY_SCHEME_START_MIN, startMin},
        {KEY_SCHEME_END_HOUR, endHour}, {KEY_SCHEME_END_MIN, endMin},       {KEY_BRIGHTNESS, 50}};
}

// Adds nothing to the fixture but the suite name. RemovalRefusesARootWithAQuote passes that name
// in a --gtest_filter string, so a rename must be made there too.
class ControllerTest : public testsupport::SensorTest
{
};

// Compares the whole state dump as one string, so a changed initial value, a reordered line or an
// added one fails here. The thread object already exists after construction but does not run until
// something starts it.
TEST_F(ControllerTest, ConstructorSetsEveryInitialValue)
{
    ISensorController c;
    EXPECT_EQ(Peer::initialState(c), "m_nCameraID=1\n"
                                     "m_pSensorThread=1\n"
                                     "m_nLastScheme=-1\n"
                                     "m_nCurScheme=-1\n"
                                     "m_nParamMode=1\n"
                                     "m_ppUserKeyVal=0\n"
                                     "m_pstKeyValTmp=0\n"
                                     "m_pFctKeyVal=0\n"
                                     "m_nKeyValSum=0\n"
                                     "m_pstKeyValLpr=0\n"
                                     "m_pKeyCmdMap=0\n"
                                     "m_nVersion=8\n"
                                     "m_pVideoStreamModule=0\n"
                                     "m_nStateFlags=0\n"
                                     "m_nKeyCmdSum=160\n"
                                     "m_nLastSchedule=255\n"
                                     "m_bLPRMode=0\n"
                                     "m_bShowWDRFalg=1\n"
                                     "m_bTimeScheme=0\n"
                                     "m_bDNScheme=0\n"
                                     "m_bisLimitedIrPower=0\n"
                                     "m_bHasLens=1\n"
                                     "m_bShutterPass=0\n"
                                     "m_bThermal=0\n"
                                     "lens locked=0\n"
                                     "m_bZoomFocusLocked=0\n"
                                     "nSchemeSum=0\n");
    EXPECT_FALSE(Peer::thread(c)->isRunning());
    EXPECT_FALSE(c.getSensorStatus());
}

// The statics as this process found them when it was loaded, before any fixture reset them.
const int kPassKeycmdAtLoad = ISensorController::m_nPassKeycmd;
const int kChannelDoSomethingAtLoad = ISensorController::m_nChanneldDosomething;

// A plain TEST is enough, since it looks only at the copies taken during static initialisation.
// The result therefore does not depend on which tests ran earlier in the process.
TEST(ControllerStatics, StartUnsetInAFreshProcess)
{
    EXPECT_EQ(kPassKeycmdAtLoad, -1);
    EXPECT_EQ(kChannelDoSomethingAtLoad, -1);
}

// Holds the controller through a pointer so that the test picks the moment of destruction, while
// the thread is still running. The peer refers to the controller and outlives it here, so it is
// detached before the reset.
TEST_F(ControllerTest, DestructorStopsARunningThread)
{
    auto c = std::make_unique<ISensorController>();
    Peer peer(*c, 4, windowRecord(8, 0, 20, 0));
    Peer::setParamMode(*c, 0); // manual: the cycles only wait
    ASSERT_TRUE(Peer::thread(*c)->start());
    EXPECT_TRUE(Peer::thread(*c)->isRunning());
    // The destructor must end the thread before the object goes: a cycle on the destroyed object
    // would be reported by ASan.
    peer.detach();
    c.reset();
}

// One row of the channel table. The ids are applied in order to a single controller, and cameraId
// and thermal are what must hold after the last of them.
struct ChannelCase {
    const char* name;
    int deviceType; // 0: no machine file
    std::vector<int> ids;
    int cameraId;
    bool thermal;
};

// A refused id leaves the channel as it was: type 1 with id 17 keeps the constructor's 1. Type 13
// ends on channel 2 whatever the id, even 0. In the last row, type 14 takes id 2, which sets the
// thermal flag, then id 1, which moves the channel back to 1 but leaves the flag set.
TEST_F(ControllerTest, SetChannelIdFollowsTheDeviceType)
{
    const ChannelCase cases[] = {
        {"no machine file", 0, {1}, 1, false},
        {"ipc channel 3", 1, {3}, 3, false},
        {"single thermal forces channel 2", 13, {1}, 2, true},
        {"single thermal any id", 13, {5}, 2, true},
        {"single thermal, an id outside 1 to 16", 13, {0}, 2, true},
        {"ipc, an id outside 1 to 16 is refused", 1, {17}, 1, false},
        {"double sensor thermal channel", 14, {2}, 2, true},
        {"double sensor visible channel", 14, {1}, 1, false},
        {"human temperature", 17, {2}, 2, true},
        {"thermal double dome", 19, {2}, 2, true},
        {"thermal dome", 23, {2}, 2, true},
        {"dome core with thermal add-on", 104, {2}, 2, false},
        {"licence plate", 8, {2}, 2, false},
        {"thermal flag is never cleared", 14, {2, 1}, 1, true},
    };
    for (const ChannelCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Each row starts without a machine file; otherwise a row with device type 0 would see the
        // type written by an earlier row or test.
        testsupport::removeFile(kMachineInfo);
        if (tc.deviceType != 0) {
            writeDeviceType(tc.deviceType);
        }
        ISensorController c;
        for (int id : tc.ids) {
            c.setChannelID(id);
        }
        EXPECT_EQ(Peer::cameraId(c), tc.cameraId);
        EXPECT_EQ(Peer::thermal(c), tc.thermal);
    }
}

// The sensor type is the module id as stored. The status follows STATE_READY alone: initialising
// does not count as ready, and clearing the bit turns the status off again.
TEST_F(ControllerTest, SensorTypeAndStatus)
{
    ISensorController c;
    Peer::setModuleId(c, 4711);
    EXPECT_EQ(c.getSensorType(), 4711);
    EXPECT_FALSE(c.getSensorStatus());
    c.setState(STATE_INITING);
    EXPECT_FALSE(c.getSensorStatus());
    c.setState(STATE_READY);
    EXPECT_TRUE(c.getSensorStatus());
    c.clearState(STATE_READY);
    EXPECT_FALSE(c.getSensorStatus());
}

// One call of setStateIfIdle: the flags before it, the bits asked for, the expected answer and the
// complete flags afterwards. When the call is refused, afterIdle equals before.
struct StateCase {
    const char* name;
    u8 before;
    u8 bits;
    bool idleResult;
    u8 afterIdle;
};

// hasState is true when at least one of the given bits is set, so STATE_BUSY works as a mask that
// STATE_SWITCHING alone satisfies. Clearing a bit that is not set, as with STATE_INITING here,
// changes nothing else.
TEST_F(ControllerTest, StateBits)
{
    ISensorController c;
    c.setState(STATE_READY | STATE_SWITCHING);
    EXPECT_EQ(Peer::stateFlags(c), STATE_READY | STATE_SWITCHING);
    EXPECT_TRUE(c.hasState(STATE_BUSY));
    EXPECT_TRUE(c.hasState(STATE_READY | STATE_INITING)); // any of the bits
    EXPECT_FALSE(c.hasState(STATE_INITING));
    c.clearState(STATE_SWITCHING | STATE_INITING);
    EXPECT_EQ(Peer::stateFlags(c), STATE_READY);

    const StateCase cases[] = {
        {"idle", 0, STATE_SWITCHING, true, STATE_SWITCHING},
        {"ready and initing are not busy", STATE_READY | STATE_INITING, STATE_RELOADING, true,
         STATE_READY | STATE_INITING | STATE_RELOADING},
        {"resetting", STATE_RESETTING, STATE_SWITCHING, false, STATE_RESETTING},
        {"reloading", STATE_RELOADING | STATE_READY, STATE_SWITCHING, false, STATE_RELOADING | STATE_READY},
        {"switching", STATE_SWITCHING, STATE_RELOADING, false, STATE_SWITCHING},
    };
    for (const StateCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Overwrites all the flags, so the rows stay independent although they share one
        // controller.
        Peer::setStateFlags(c, tc.before);
        // Resetting, reloading or switching makes the call refuse and add nothing. Otherwise the
        // new bits are added to those present: READY and INITING plus RELOADING leaves all three
        // set.
        EXPECT_EQ(c.setStateIfIdle(tc.bits), tc.idleResult);
        EXPECT_EQ(Peer::stateFlags(c), tc.afterIdle);
    }
}

// The idle check and the setting of the bit must be one atomic step. If they were separate, two
// threads could both see an idle controller and both win.
TEST_F(ControllerTest, SetStateIfIdleLetsOneOfManyThreadsIn)
{
    ISensorController c;
    for (int round = 0; round < 200; ++round) {
        // READY is not a busy bit, so the first caller can win. Nobody clears SWITCHING during the
        // round, which is why the other three must be refused.
        Peer::setStateFlags(c, STATE_READY);
        std::atomic<int> winners{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                // Spins instead of sleeping so that the four threads reach the call as close
                // together as possible; threads that simply started one after another would seldom
                // collide.
                while (!go) {
                }
                if (c.setStateIfIdle(STATE_SWITCHING)) {
                    ++winners;
                }
                c.setState(STATE_INITING); // concurrent unrelated bits must not be lost
            });
        }
        go = true;
        for (std::thread& th : threads) {
            th.join();
        }
        ASSERT_EQ(winners, 1) << "round " << round;
        // A plain read-modify-write in setState or setStateIfIdle could overwrite another thread's
        // bit, and the final flags would then lack SWITCHING or INITING.
        ASSERT_EQ(Peer::stateFlags(c), STATE_READY | STATE_SWITCHING | STATE_INITING);
    }
}

// result is paramCheck's code: 0 accepts the window, 505 refuses the start time, 506 refuses the
// end time, and 507 means the start is not before the end.
struct WindowCase {
    const char* name;
    u32 startHour, startMin, endHour, endMin;
    int result;
};

// A time counts as hour * 100 + minute, so 23:101 gives 2401 and exceeds the limit of 2400, while
// 08:59 to 09:00 is 859 to 900 and passes. The range checks come before the order check: 23:101 to
// 24:00 is also the wrong way round, yet yields 505. With both ends out of range, as in 25:00 to
// 26:00, the start is reported.
TEST_F(ControllerTest, ParamCheckJudgesTheActiveWindow)
{
    const WindowCase cases[] = {
        {"08:00-20:00", 8, 0, 20, 0, 0},
        {"20:00-08:00 over midnight", 20, 0, 8, 0, 507},
        {"start 25:00", 25, 0, 26, 0, 505},
        {"00:00-24:00", 0, 0, 24, 0, 0},
        {"end 24:01", 0, 0, 24, 1, 506},
        {"empty window", 9, 30, 9, 30, 507},
        {"minutes count: 08:59-09:00", 8, 59, 9, 0, 0},
        {"start 23:101 is 24:01", 23, 101, 24, 0, 505},
        // 42949673 * 100 wraps to 4 in 32 bits; the window must still be refused.
        {"huge start hour", 42949673, 0, 20, 0, 505},
        {"huge end hour", 8, 0, 42949673, 0, 506},
    };
    for (const WindowCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        ISensorController c;
        // Scheme 0 keeps the window 00:00 to 00:00, which is empty and would give 507. A check
        // that read scheme 0 instead of the active one would thus fail the rows that expect 0, 505
        // or 506.
        Peer peer(c, 2, windowRecord(0, 0, 0, 0));
        // The active scheme's window counts, not scheme 0's.
        Peer::setCurScheme(c, 1);
        KeyVal* rec = Peer::record(c, 1);
        rec[1].value = tc.startHour;
        rec[2].value = tc.startMin;
        rec[3].value = tc.endHour;
        rec[4].value = tc.endMin;
        EXPECT_EQ(c.paramCheck(), tc.result);
    }
}

// A record that ends before the end minute gets the same 507 as a controller with no records at
// all, so callers cannot tell these from a window whose start is not before its end.
TEST_F(ControllerTest, ParamCheckWithoutAWindowRefuses)
{
    ISensorController c;
    EXPECT_EQ(c.paramCheck(), 507) << "no records";
    Peer peer(c, 2,
              {{KEY_SCHEME_MODE, 0},
               {KEY_SCHEME_START_HOUR, 8},
               {KEY_SCHEME_START_MIN, 0},
               {KEY_SCHEME_END_HOUR, 20}}); // one entry short
    EXPECT_EQ(c.paramCheck(), 507);
}

// With two user schemes, slots 0 and 1 belong to the user and slot 2 is the factory set; slot 3 is
// the first one that does not exist.
class RecordTest : public ControllerTest
{
  protected:
    // Two user schemes; key 96 occurs twice.
    ISensorController c;
    // The accessors return an entry's index in this list: brightness is 1, the two entries of key
    // 96 are 2 and 3, and saturation is 4.
    Peer peer{c, 2, {{KEY_SCHEME_MODE, 0}, {KEY_BRIGHTNESS, 50}, {96, 1}, {96, 2}, {KEY_SATURATION, 40}}};
};

// The return value is the index of the entry written, not a plain success flag. Only the first
// entry with the key changes, and only in the addressed scheme.
TEST_F(RecordTest, SetWritesTheFirstOccurrence)
{
    EXPECT_EQ(c.setKeyValToCache(1, 96, 7, false), 2);
    EXPECT_EQ(Peer::record(c, 1)[2].value, 7u);
    EXPECT_EQ(Peer::record(c, 1)[3].value, 2u);
    EXPECT_EQ(Peer::record(c, 0)[2].value, 1u) << "other schemes unchanged";
    EXPECT_EQ(c.setKeyValToCache(0, KEY_SATURATION, 41, false), 4);
    EXPECT_EQ(Peer::record(c, 0)[4].value, 41u);
}

// The last argument opens the factory slot for writing. Without it the call returns -2 and the
// stored value stays at 50.
TEST_F(RecordTest, SetRefusesTheFactorySlotUnlessAnyScheme)
{
    EXPECT_EQ(c.setKeyValToCache(2, KEY_BRIGHTNESS, 99, false), -2);
    EXPECT_EQ(Peer::record(c, 2)[1].value, 50u);
    EXPECT_EQ(c.setKeyValToCache(2, KEY_BRIGHTNESS, 99, true), 1);
    EXPECT_EQ(Peer::record(c, 2)[1].value, 99u);
}

// The two refusals differ: -1 means the record has no such key, -2 means the slot may not be
// written. The flag that opens the factory slot helps in neither case.
TEST_F(RecordTest, SetAbsentKeyAndSlotsBeyondTheFactorySet)
{
    EXPECT_EQ(c.setKeyValToCache(0, 4242, 1, false), -1);
    EXPECT_EQ(c.setKeyValToCache(0, 4242, 1, true), -1);
    // No record exists beyond the factory slot: refused rather than written past the table.
    EXPECT_EQ(c.setKeyValToCache(3, KEY_BRIGHTNESS, 1, true), -2);
    // The largest u32 catches a bounds check that adds to the index first: 0xFFFFFFFF + 1 wraps to
    // 0 and would look like a valid slot.
    EXPECT_EQ(c.setKeyValToCache(0xFFFFFFFFu, KEY_BRIGHTNESS, 1, true), -2);
}

// Reading the factory slot needs no flag, unlike writing it. The value 77 is put into slot 2 only,
// so getting it back shows that no user scheme was read instead.
TEST_F(RecordTest, GetReadsTheFirstOccurrenceAndTheFactorySlot)
{
    u32 v = 0;
    EXPECT_EQ(c.getKeyValFromCache(0, 96, v), 2);
    EXPECT_EQ(v, 1u);
    Peer::record(c, 2)[1].value = 77;
    EXPECT_EQ(c.getKeyValFromCache(2, KEY_BRIGHTNESS, v), 1);
    EXPECT_EQ(v, 77u);
}

// Both misses return -1 and leave the caller's variable alone, so a default set beforehand
// survives. Only the invalid slot prints a trace; an absent key stays silent. Note that
// setKeyValToCache answers -2 for the same slot.
TEST_F(RecordTest, GetMissesLeaveTheValueAndTraceAnInvalidScheme)
{
    testsupport::setDebugFlags("6\n");
    u32 v = 1234;
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.getKeyValFromCache(0, 4242, v), -1);
    const std::string absent = testing::internal::GetCapturedStdout();
    EXPECT_EQ(v, 1234u);
    EXPECT_EQ(absent, "");

    testing::internal::CaptureStdout();
    EXPECT_EQ(c.getKeyValFromCache(3, KEY_BRIGHTNESS, v), -1);
    const std::string invalid = testing::internal::GetCapturedStdout();
    EXPECT_EQ(v, 1234u);
    // Compared byte for byte, colour resets and trailing blank included, so any change to the
    // trace text has to be repeated here.
    EXPECT_EQ(invalid, "\033[0m\033[0mcan not find val, invalid sheme(3) \n\033[0m");
}

// Without records even a permitted write to slot 0 returns -1, the code for an absent key, and not
// -2.
TEST_F(ControllerTest, AccessorsWithoutRecordsFindNothing)
{
    ISensorController c;
    u32 v = 5;
    EXPECT_EQ(c.getKeyValFromCache(0, KEY_BRIGHTNESS, v), -1);
    EXPECT_EQ(c.setKeyValToCache(0, KEY_BRIGHTNESS, 1, true), -1);
    EXPECT_EQ(v, 5u);
}

// A visible channel puts its number in the name, whereas the thermal names carry only the scheme
// number. The name follows the channel set last, so the same controller gives both forms.
TEST_F(ControllerTest, SchemeFileNames)
{
    writeDeviceType(14);
    ISensorController c;
    c.setChannelID(1);
    EXPECT_EQ(c.schemeFileName(0), "/mnt/mtd/code/config_file/sensor1_0.cfg");
    EXPECT_EQ(c.schemeFileName(3), "/mnt/mtd/code/config_file/sensor1_3.cfg");
    c.setChannelID(2); // thermal channel
    EXPECT_EQ(c.schemeFileName(2), "/mnt/mtd/code/config_file/sensor-thermal2.cfg");
}

// Covers channel 1 in both the config and the backup directory, a second visible channel, the
// thermal schemes and a file that is no scheme at all. The order matters, because surviving()
// reports in it and the expected lists are compared element by element.
const char* const kConfigFiles[] = {
    "/mnt/mtd/code/config_file/sensor1_0.cfg",       "/mnt/mtd/code/config_file/sensor1_3.cfg",
    "/mnt/mtd/code/config_file/sensor1_4.cfg",       "/mnt/mtd/code/config_file/sensor2_0.cfg",
    "/mnt/mtd/code/config_file/sensor-thermal0.cfg", "/mnt/mtd/code/config_file/sensor-thermal1.cfg",
    "/mnt/mtd/code/config_backup/sensor1_1.cfg",     "/mnt/mtd/code/config_file/snsversion.cfg",
};

std::vector<std::string> surviving()
{
    std::vector<std::string> out;
    for (const char* f : kConfigFiles) {
        if (fileExists(f)) {
            out.push_back(f);
        }
    }
    return out;
}

// Every scheme of the channel, 4 and up included (a module may have up to 64).
TEST_F(ControllerTest, RemovalOfAVisibleChannelTakesEveryScheme)
{
    // All files are created first, so the list of survivors shows both a file wrongly left behind
    // and one wrongly deleted.
    for (const char* f : kConfigFiles) {
        writeFile(f, "x");
    }
    ISensorController c;
    c.setChannelID(1);
    c.removeSchemeFiles();
    EXPECT_EQ(surviving(), (std::vector<std::string>{
                               "/mnt/mtd/code/config_file/sensor2_0.cfg",
                               "/mnt/mtd/code/config_file/sensor-thermal0.cfg",
                               "/mnt/mtd/code/config_file/sensor-thermal1.cfg",
                               "/mnt/mtd/code/config_file/snsversion.cfg",
                           }));
}

// Device type 13 turns id 1 into thermal channel 2. The removal must then go by the thermal names
// and not by the channel number: sensor2_0.cfg survives, as do the files of channel 1.
TEST_F(ControllerTest, RemovalOfAThermalChannelTakesEveryThermalScheme)
{
    for (const char* f : kConfigFiles) {
        writeFile(f, "x");
    }
    writeDeviceType(13);
    ISensorController c;
    c.setChannelID(1);
    c.removeSchemeFiles();
    EXPECT_EQ(surviving(), (std::vector<std::string>{
                               "/mnt/mtd/code/config_file/sensor1_0.cfg",
                               "/mnt/mtd/code/config_file/sensor1_3.cfg",
                               "/mnt/mtd/code/config_file/sensor1_4.cfg",
                               "/mnt/mtd/code/config_file/sensor2_0.cfg",
                               "/mnt/mtd/code/config_backup/sensor1_1.cfg",
                               "/mnt/mtd/code/config_file/snsversion.cfg",
                           }));
}

// Runs in a child process whose device root holds a quote and blanks (see the test below): the
// removal must run nothing, even though the quoted root exists and holds matching files.
TEST_F(ControllerTest, QuotedRootChild)
{
    // In a normal run of the whole suite the variable is not set and the test skips itself, since
    // the process then has the ordinary root.
    if (std::getenv("CORE_QUOTED_ROOT_CHILD") == nullptr) {
        GTEST_SKIP() << "runs only as the child of RemovalRefusesARootWithAQuote";
    }
    writeFile("/mnt/mtd/code/config_file/sensor1_0.cfg", "x");
    ISensorController c;
    c.setChannelID(1);
    c.removeSchemeFiles();
    EXPECT_TRUE(fileExists("/mnt/mtd/code/config_file/sensor1_0.cfg"));
    // A surviving file alone could also mean that the removal ran and matched nothing. The logged
    // assertion shows that it stopped while mapping the path.
    EXPECT_NE(readFile("/mnt/mtd/log/SensorError.log")
                  .find("[sensor assert] devpath::mapForShell(strPattern, strPath)   ~~~Assertion failed."),
              std::string::npos);
}

TEST_F(ControllerTest, RemovalRefusesARootWithAQuote)
{
    // The root is read once per process, so the refusal is checked in a child with its own root.
    const std::string quoted = testsupport::root() + "/it's a root";
    const std::string env = "SENSOR_ROOT=" + quoted;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char self[4096] = {};
        // readlink does not terminate the string. Reading one byte less than the zeroed buffer
        // holds keeps a terminator at the end.
        ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (n <= 0) {
            // _exit leaves the forked copy at once, without running the parent's exit handlers or
            // continuing with its tests. Code 3 means the program's path could not be read, 4 that
            // exec failed.
            _exit(3);
        }
        // Set after the fork, so the parent's own environment stays as it is; the 1 replaces an
        // inherited root.
        setenv("SENSOR_ROOT", quoted.c_str(), 1);
        setenv("CORE_QUOTED_ROOT_CHILD", "1", 1);
        // Under user-mode emulation a target program can only be started through the emulator.
        if (const char* emulator = std::getenv("SENSOR_TEST_EMULATOR")) {
            const std::string line =
                std::string("exec ") + emulator + " \"$0\" --gtest_filter=ControllerTest.QuotedRootChild";
            // The argument after the command line becomes $0 in the shell, and its quotes there
            // keep a path with blanks in one piece. The emulator is left unquoted so that it may
            // carry options. The shell's exec keeps the process id, so waitpid still gets the
            // test's own status.
            execl("/bin/sh", "sh", "-c", line.c_str(), self, static_cast<char*>(nullptr));
        }
        execl(self, self, "--gtest_filter=ControllerTest.QuotedRootChild", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Zero alone does not prove that the checks ran, because gtest also exits with 0 when the
    // selected test is skipped.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child test failed";
    // The child really ran under the quoted root.
    EXPECT_TRUE(fileExists("/it's a root/mnt/mtd/code/config_file/sensor1_0.cfg"));
}

} // namespace
