// Saves under injected I/O errors (libfiu, when installed) and under a thousand killed saves.
#include "ChildProcess.h"
#include "DevicePaths.h"
#include "ISensorController.h"
#include "KeyCodes.h"
#include "SensorFile.h"
#include "SensorFixture.h"
#include "TestPeer.h"
#include "ispsim.h"

#include "VelmarTime.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using testsupport::hostPath;
using testsupport::readFile;
using testsupport::writeFile;

using namespace devicepaths;
// Set only for the restarted binary. Its presence makes the process a child, and its value picks
// the scenario: "files", "reset", or anything else for the flush.
constexpr char kChildVariable[] = "SENSOR_FIO_CHILD";

// Failure points of libfiu's POSIX preload that a save may pass through. The stream calls are
// listed as well as write(2), since a buffered stream writes from inside the C library where no
// preload can see it.
const char* const kFailPoints[] = {
    "posix/io/oc/open",    "posix/io/rw/write",       "posix/stdio/rw/fwrite", "posix/stdio/fflush",
    "posix/io/sync/fsync", "posix/io/sync/fdatasync", "posix/io/dir/rename",
};
// Carried through libfiu as the failure info, so that the failing call reports one of these as its
// errno.
const int kErrnos[] = {EIO, ENOSPC};

// Record sets with different bases share keys and size and differ in every value, so a mix of two
// saves matches neither. pairs(1000, 12) runs from {100, 1000} to {111, 1011}.
std::vector<KeyVal> pairs(u32 base, u32 count)
{
    std::vector<KeyVal> out;
    for (u32 i = 0; i < count; ++i) {
        out.push_back({100 + i, base + i});
    }
    return out;
}

// The file image of the records. This works because KeyVal is two 4-byte words without padding, so
// 12 records give 96 bytes.
std::string bytesOf(const std::vector<KeyVal>& kv)
{
    return std::string(reinterpret_cast<const char*>(kv.data()), kv.size() * sizeof(KeyVal));
}

// Everything in the parameter folder except the files a test expects there.
std::vector<std::string> strayFiles(const std::vector<std::string>& expected)
{
    std::vector<std::string> stray;
    std::error_code ec;
    // The error_code overload yields an empty range when the folder cannot be opened, so a missing
    // folder counts as no stray files instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(hostPath(kConfigFolder), ec)) {
        std::string name = entry.path().filename().string();
        bool known = false;
        for (const std::string& e : expected) {
            known = known || name == e;
        }
        if (!known) {
            stray.push_back(name);
        }
    }
    return stray;
}

// ---- libfiu, loaded at run time so that the tests build without it -------------------------------

typedef int ExternalCb(const char* name, int* failnum, void** failinfo, unsigned int* flags);
// Entry points of libfiu, null until loadFiu finds them. All three are needed, so a partly
// resolved library counts as not loaded.
struct Fiu {
    int (*init)(int) = nullptr;
    int (*enableExternal)(const char*, int, void*, unsigned int, ExternalCb*) = nullptr;
    int (*disable)(const char*) = nullptr;
    bool loaded() const { return init != nullptr && enableExternal != nullptr && disable != nullptr; }
};

// Returns an unloaded Fiu when the library is absent, which SetUp turns into a skip and the child
// into a failure. The handle is deliberately kept open, as closing it could invalidate the
// returned pointers.
Fiu loadFiu()
{
    Fiu fiu;
    void* lib = dlopen("libfiu.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (lib == nullptr) {
        // Falls back to the unversioned name when the first lookup fails.
        lib = dlopen("libfiu.so", RTLD_NOW | RTLD_GLOBAL);
    }
    if (lib == nullptr) {
        return fiu;
    }
    fiu.init = reinterpret_cast<int (*)(int)>(dlsym(lib, "fiu_init"));
    fiu.enableExternal = reinterpret_cast<int (*)(const char*, int, void*, unsigned int, ExternalCb*)>(
        dlsym(lib, "fiu_enable_external"));
    fiu.disable = reinterpret_cast<int (*)(const char*)>(dlsym(lib, "fiu_disable"));
    return fiu;
}

// The first readable candidate wins. An empty string means none was found, and the injection tests
// are then skipped.
std::string posixPreload()
{
    for (const char* path :
         {"/usr/lib/fiu/fiu_posix_preload.so", "/usr/lib/x86_64-linux-gnu/fiu/fiu_posix_preload.so",
          "/usr/local/lib/fiu/fiu_posix_preload.so"}) {
        if (access(path, R_OK) == 0) {
            return path;
        }
    }
    return "";
}

// The sanitizer runtimes this process runs with, ASan or TSan first, as the child's preload list
// must begin with them.
std::string sanitizerRuntimes()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::string first;
    std::string others;
    while (std::getline(maps, line)) {
        // In the maps format the path is the last field and holds the first slash; anonymous
        // mappings have none and are passed over.
        size_t slash = line.find('/');
        if (slash == std::string::npos) {
            continue;
        }
        const std::string path = line.substr(slash);
        const std::string file = std::filesystem::path(path).filename().string();
        const bool main = file.rfind("libasan.so", 0) == 0 || file.rfind("libtsan.so", 0) == 0;
        const bool other = file.rfind("libubsan.so", 0) == 0;
        std::string& list = main ? first : others;
        // A library is mapped in several segments, each with its own line, so a path already
        // listed is skipped. The colon belongs to the search text and keeps a path from matching
        // the start of a longer one.
        if ((main || other) && list.find(path + ":") == std::string::npos) {
            list += path + ":";
        }
    }
    // Either empty or ending in a colon, so the caller can append the preload path directly.
    return first + others;
}

// The injection: the call numbered g_nFailAt of the armed point fails with g_nErrno.
int g_nCallsSeen = 0;
// Counted from 1 and compared with g_nCallsSeen after that has been raised, so 1 means the first
// call.
int g_nFailAt = 0;
// libfiu asks this callback at every call through the armed point. Testing for equality makes
// exactly one call fail and lets later ones succeed, so the clean-up after an error is not
// disturbed. failinfo is left alone and keeps the errno given when the point was armed.
int failNthCall(const char*, int* failnum, void** failinfo, unsigned int*)
{
    ++g_nCallsSeen;
    if (g_nCallsSeen == g_nFailAt) {
        *failnum = 1;
        return 1;
    }
    (void)failinfo;
    return 0;
}

// ---- the child: runs inside the preload, prints one line per case, exits with the failures ------

struct ChildReport {
    int failures = 0;
    std::ostringstream lines;
    void fail(const std::string& what)
    {
        ++failures;
        lines << "FAIL " << what << "\n";
    }
};

// Speaks only for the latest case, because injectEachCall removes the log before each save.
bool logHoldsAssert()
{
    return readFile(kErrorLog).find("[sensor assert]") != std::string::npos;
}

// One save under every call index of one point in turn; returns the number of calls a clean save
// makes through that point.
template <typename Prepare, typename Save, typename Check>
int injectEachCall(const Fiu& fiu, const std::string& point, int err, ChildReport& report, Prepare prepare,
                   Save save, Check check)
{
    // Raises n until the save makes fewer than n calls. If a save writes three times, runs 1 to 3
    // each lose one write; run 4 sees only three calls, is checked as a clean save, and 3 is
    // returned.
    for (int n = 1; n < 64; ++n) {
        // Runs before the counter is cleared and the point armed, so file calls made by the
        // preparation neither count nor fail.
        prepare();
        testsupport::removeFile(kErrorLog);
        g_nCallsSeen = 0;
        g_nFailAt = n;
        // The errno travels inside the pointer argument; nothing ever dereferences it.
        fiu.enableExternal(point.c_str(), 1, reinterpret_cast<void*>(static_cast<intptr_t>(err)), 0,
                           failNthCall);
        const int result = save();
        // Disarmed before check runs, since check reads files and may even save again.
        fiu.disable(point.c_str());
        const bool injected = g_nCallsSeen >= n;
        std::ostringstream name;
        name << point << " " << strerror(err) << " call " << n;
        check(name.str(), injected, result, report);
        if (!injected) {
            // runScenario reads these lines back by their three words: tag, point, count.
            report.lines << "CALLS " << point << " " << (n - 1) << "\n";
            return n - 1;
        }
    }
    // The bound of 63 tries turns a save that keeps retrying into a reported failure instead of an
    // endless loop.
    report.fail(point + ": a save that never ends through this point");
    return 64;
}

// Two kinds of save go through every point and errno: a parameter file and the version file. After
// an injected error the old or the new content is acceptable, but never a mixture, and a parameter
// save may not hide the error.
void childFileSaves(const Fiu& fiu, ChildReport& report)
{
    // Both sets have the same length, so only the values can tell the old file from the new one.
    const std::vector<KeyVal> before = pairs(1000, 12);
    const std::vector<KeyVal> after = pairs(2000, 12);
    for (const char* point : kFailPoints) {
        for (int err : kErrnos) {
            injectEachCall(
                fiu, point, err, report,
                [&]() {
                    // Starts each run from an empty root, so a leftover found by the check must
                    // come from this very save.
                    testsupport::cleanRoot();
                    writeFile(kScheme0, bytesOf(before));
                },
                [&]() { return keyValToFile(kScheme0, after.data(), static_cast<u32>(after.size())); },
                [&](const std::string& name, bool injected, int result, ChildReport& r) {
                    const std::string content = readFile(kScheme0);
                    if (!injected) {
                        if (content != bytesOf(after) || result != 0) {
                            r.fail(name + ": a clean save did not leave the new content");
                        }
                        return;
                    }
                    if (content != bytesOf(before) && content != bytesOf(after)) {
                        r.fail(name + ": the file holds neither the old nor the new record (" +
                               std::to_string(content.size()) + " bytes)");
                    }
                    // A return of 0 is tolerated only when the error log holds an assert, so the
                    // failure is visible one way or the other.
                    if (result == 0 && !logHoldsAssert()) {
                        r.fail(name + ": the failure was neither returned nor reported");
                    }
                    // A save that failed but went on running has to remove its temporary file; the
                    // killed saves further down are allowed to leave one.
                    std::vector<std::string> stray = strayFiles({"sensor1_0.cfg"});
                    if (!stray.empty()) {
                        r.fail(name + ": left " + stray.front() + " in the parameter folder");
                    }
                });

            injectEachCall(
                fiu, point, err, report,
                [&]() {
                    testsupport::cleanRoot();
                    const u32 seven = 7;
                    // Seeds the file with the raw four bytes instead of calling setVersion, which
                    // is what is being tested.
                    writeFile(kVersionFile, std::string(reinterpret_cast<const char*>(&seven), 4));
                },
                [&]() { return setVersion(8); },
                [&](const std::string& name, bool injected, int result, ChildReport& r) {
                    u32 version = 0;
                    const int read = getVersion(&version);
                    if (!injected) {
                        if (read != 0 || version != 8 || result != 0) {
                            r.fail(name + " (version): a clean save did not store 8");
                        }
                        return;
                    }
                    if (read != 0 || (version != 7 && version != 8)) {
                        r.fail(name + " (version): the version file no longer loads whole");
                    }
                    // Stricter than the parameter file: success must mean that 8 is stored, and a
                    // log entry is no excuse.
                    if (result == 0 && version != 8) {
                        r.fail(name + " (version): reported success but the old version stayed");
                    }
                });
        }
    }
}

// flush of a started controller, the host's own path to a save.
void childFlush(const Fiu& fiu, ChildReport& report)
{
    testsupport::cleanRoot();
    testsupport::installSampleDevice("ipc");
    ISensorController controller;
    controller.setChannelID(1);
    controller.init(testsupport::firstModule());
    // Every check below compares kScheme0, so the scenario is meaningless unless scheme 0 is
    // active and a plain flush works.
    if (ISensorControllerTestPeer::curScheme(controller) != 0 || controller.flush() != 0) {
        report.fail("flush: the controller did not start with scheme 0 and a working flush");
        controller.uinit();
        return;
    }
    int brightness = 1;
    for (const char* point : kFailPoints) {
        for (int err : kErrnos) {
            std::string old;
            injectEachCall(
                fiu, point, err, report,
                [&]() {
                    old = readFile(kScheme0);
                    // Counting up modulo 100 gives each flush a value unlike the previous one,
                    // also at the wrap from 99 to 0; otherwise the old and the new file could be
                    // identical and prove nothing.
                    controller.setParameter(KEY_BRIGHTNESS, brightness++ % 100, true);
                },
                [&]() { return controller.flush(); },
                [&](const std::string& name, bool injected, int result, ChildReport& r) {
                    // Has to be read before the second flush. That flush runs with the injection
                    // off and writes the record the first one should have written, which then
                    // serves as the reference for "new".
                    const std::string content = readFile(kScheme0);
                    if (controller.flush() != 0) {
                        r.fail(name + " (flush): the next flush failed as well");
                    }
                    const std::string fresh = readFile(kScheme0);
                    if (!injected) {
                        if (content != fresh || result != 0) {
                            r.fail(name + " (flush): a clean flush did not save the record");
                        }
                        return;
                    }
                    if (content != old && content != fresh) {
                        r.fail(name + " (flush): the file holds neither the old nor the new record");
                    }
                    // Success is also fine when the new record did reach the file; only a stale
                    // file with neither an error code nor a log entry is a silent loss.
                    if (result == 0 && content != fresh && !logHoldsAssert()) {
                        r.fail(name + " (flush): the failure was neither returned nor reported");
                    }
                });
        }
    }
    controller.uinit();
}

// ---- a factory reset killed before each of its steps --------------------------------------------

// The calls that change what the folder holds or hand it to the removal shell.
const char* const kResetSteps[] = {"posix/io/sync/fsync", "posix/io/dir/rename", "posix/io/dir/unlink",
                                   "posix/proc/fork"};
// Has to agree with max_scheme=6 in sixSchemeModule, as the loops visit schemes 0 to 5.
constexpr int kResetSchemes = 6;
// Differs from the 0 that killAtNthStep exits with, which is how the parent tells a finished reset
// from a killed one.
constexpr int kResetRan = 3; // the reset ended before the step the run was to be killed at
int g_nStepsSeen = 0;
int g_nKillAt = 0;
// Counts over all armed points together, so n is a position in the whole reset. It is called
// before the real operation, so dying at step n leaves n - 1 steps done. _exit skips destructors
// and buffered output, much like a sudden kill; returning 0 lets the real call go ahead.
int killAtNthStep(const char*, int*, void**, unsigned int*)
{
    if (++g_nStepsSeen == g_nKillAt) {
        _exit(0);
    }
    return 0;
}

ModuleConfigure sixSchemeModule()
{
    ModuleConfigure module = testsupport::firstModule();
    module.setDetail("(lensId=1)(max_scheme=6)");
    return module;
}

// Brightness of every user scheme, from its file and from the array the next start loads.
std::vector<u32> brightnessAfterRestart(std::vector<u32>& fromFiles)
{
    // Starting a controller is part of the check: the files are read after init, so whatever the
    // start repairs is already in them.
    ISensorController controller;
    controller.setChannelID(1);
    controller.init(sixSchemeModule());
    std::vector<u32> fromArrays;
    fromFiles.clear();
    for (int k = 0; k < kResetSchemes; ++k) {
        u32 value = 0;
        controller.getKeyValFromCache(static_cast<u32>(k), KEY_BRIGHTNESS, value);
        fromArrays.push_back(value);
        const std::string name = "/mnt/mtd/code/config_file/sensor1_" + std::to_string(k) + ".cfg";
        const std::string bytes = readFile(name);
        u32 inFile = 0;
        // Steps through whole 8-byte records, ignores an incomplete tail and takes the first
        // match. A missing file or key leaves 0, which then shows up as a mismatch with the array.
        for (size_t at = 0; at + sizeof(KeyVal) <= bytes.size(); at += sizeof(KeyVal)) {
            KeyVal kv{};
            std::memcpy(&kv, bytes.data() + at, sizeof(kv));
            if (kv.key == KEY_BRIGHTNESS) {
                inFile = kv.value;
                break;
            }
        }
        fromFiles.push_back(inFile);
    }
    controller.uinit();
    return fromArrays;
}

// Six schemes saved with brightness 77; a reset killed before its n-th step; the next start must
// find every scheme at 77 (not begun) or every one at the factory value (complete).
void childResetKills(const Fiu& fiu, ChildReport& report)
{
    VelmarTime::setTimeScale(0); // no start waits its scheduler cycle's second
    // Each n rebuilds the device from nothing, so the kills do not add up. The loop normally ends
    // at the first n beyond the last step, and 400 is only a guard.
    for (int n = 1; n < 400; ++n) {
        testsupport::cleanRoot();
        testsupport::installSampleDevice("ipc");
        u32 factory = 0;
        {
            // The inner scope destroys this controller before the child is started, so only one
            // works on the files at a time.
            ISensorController controller;
            controller.setChannelID(1);
            controller.init(sixSchemeModule());
            controller.getKeyValFromCache(controller.schemeSum(), KEY_BRIGHTNESS, factory);
            for (int k = 0; k < kResetSchemes; ++k) {
                controller.setKeyValToCache(static_cast<u32>(k), KEY_BRIGHTNESS, 77, false);
                // flush saves the current scheme, so each scheme is made current in turn to get
                // its own file.
                ISensorControllerTestPeer::setCurScheme(controller, k);
                controller.flush();
            }
            ISensorControllerTestPeer::setCurScheme(controller, 0);
            controller.uinit();
        }
        const testsupport::ChildRun run = testsupport::runInChild(
            [&]() {
                ISensorController controller;
                controller.setChannelID(1);
                controller.init(sixSchemeModule());
                // Counting starts after init, so the steps a start makes by itself are not taken
                // for steps of the reset.
                g_nStepsSeen = 0;
                g_nKillAt = n;
                for (const char* point : kResetSteps) {
                    fiu.enableExternal(point, 1, nullptr, 0, killAtNthStep);
                }
                controller.resetParameters();
                // Disarmed before uinit, or a step made while shutting down could still end the
                // process with the code of a killed run.
                for (const char* point : kResetSteps) {
                    fiu.disable(point);
                }
                controller.uinit();
                return kResetRan;
            },
            60);
        std::vector<u32> fromFiles;
        const std::vector<u32> fromArrays = brightnessAfterRestart(fromFiles);
        // Mixed values are the failure looked for: for example, schemes 0 to 2 at the factory
        // value and 3 to 5 still at 77 satisfy neither test.
        const bool notBegun =
            std::all_of(fromArrays.begin(), fromArrays.end(), [](u32 v) { return v == 77; });
        const bool complete =
            std::all_of(fromArrays.begin(), fromArrays.end(), [factory](u32 v) { return v == factory; });
        std::ostringstream values;
        for (int k = 0; k < kResetSchemes; ++k) {
            values << " " << fromArrays[k] << "/" << fromFiles[k];
        }
        // Files and arrays must also agree, or the next save or start could bring back the other
        // state.
        if ((!notBegun && !complete) || fromFiles != fromArrays) {
            report.fail("reset killed before step " + std::to_string(n) +
                        ": schemes (array/file) after the next start:" + values.str());
        }
        // This n lies past the last step. If a reset has 20 steps, run 21 is the first to finish,
        // and 20 is reported.
        if (run.exitCode() == kResetRan) {
            report.lines << "CALLS reset-steps " << (n - 1) << "\n";
            if (!complete) {
                report.fail("a reset that ran to its end left" + values.str());
            }
            return;
        }
        // Neither killed on purpose nor finished, for instance a crash or the time limit; further
        // runs would tell nothing.
        if (run.exitCode() != 0) {
            report.fail("reset child " + run.how() + ":\n" + run.output);
            return;
        }
    }
    report.fail("a reset that never ends");
}

// Exit code 1 means that libfiu could not be used, 2 that at least one case failed, and 0 that all
// passed; runScenario accepts only 0.
int runChild()
{
    Fiu fiu = loadFiu();
    if (!fiu.loaded() || fiu.init(0) != 0) {
        std::printf("FAIL libfiu did not load in the child\n");
        return 1;
    }
    ChildReport report;
    const std::string what = std::getenv(kChildVariable);
    if (what == "files") {
        childFileSaves(fiu, report);
    } else if (what == "reset") {
        childResetKills(fiu, report);
    } else {
        childFlush(fiu, report);
    }
    std::fputs(report.lines.str().c_str(), stdout);
    return report.failures == 0 ? 0 : 2;
}

// The child is this test binary started again with the preload; it runs before the tests do.
int runChildIfAsked()
{
    // An ordinary test run leaves here and goes on to the tests.
    if (std::getenv(kChildVariable) == nullptr) {
        return 0;
    }
    const int code = runChild();
    // _exit does not flush stdio, so without this the report lines could be lost when stdout is a
    // pipe.
    std::fflush(stdout);
    _exit(code);
}
// A dynamic initialiser, so it runs before main and a child exits without starting any test.
const int kChildRan = runChildIfAsked();

class InjectedIoTest : public testsupport::SensorTest
{
  protected:
    void SetUp() override
    {
        testsupport::SensorTest::SetUp();
        // Both parts are needed: the library to arm the points and the preload to route the C
        // library calls through them.
        if (!loadFiu().loaded() || posixPreload().empty()) {
            GTEST_SKIP() << "libfiu is not installed (Debian packages fiu-utils and libfiu-dev)";
        }
    }

    // Runs the child scenario (this binary again, under the preload); its lines are printed when a
    // case failed.
    void runScenario(const std::string& what)
    {
        // readlink adds no terminator; the zeroed buffer and the one byte held back provide it.
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        const std::string preload = sanitizerRuntimes() + posixPreload();
        // The variables are set in the forked child only, leaving the test process unchanged. The
        // binary has to be started anew because the loader reads LD_PRELOAD only at exec. execl
        // returns only on failure, and 127 then makes the exit code check fail.
        const testsupport::ChildRun child = testsupport::runInChild([&]() {
            setenv("LD_PRELOAD", preload.c_str(), 1);
            setenv(kChildVariable, what.c_str(), 1);
            execl(self, self, static_cast<char*>(nullptr));
            return 127;
        });
        const std::string& output = child.output;
        EXPECT_EQ(child.exitCode(), 0) << "LD_PRELOAD=" << preload << "\n" << output;
        // For the record: how many saves failed at an injected call, and how many calls of each
        // point one clean save makes.
        std::istringstream lines(output);
        std::string line;
        int injected = 0;
        std::string perPoint;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string tag;
            std::string point;
            int calls = 0;
            // FAIL lines and other output do not fit this pattern or carry another tag, and are
            // skipped.
            if (words >> tag >> point >> calls && tag == "CALLS") {
                injected += calls;
                // A point is reported once for each errno and kind of save. All reports add to the
                // total, but only the first is shown as calls per save.
                if (perPoint.find(point + "=") == std::string::npos) {
                    perPoint += " " + point + "=" + std::to_string(calls);
                }
            }
        }
        // The reset scenario reports a single count, so the sum is simply the number of its steps.
        if (what == "reset") {
            std::printf("reset: killed before each of its %d steps\n", injected);
        } else {
            std::printf("%s: %d saves failed at one injected call (EIO, ENOSPC); calls per save:%s\n",
                        what.c_str(), injected, perPoint.c_str());
        }
    }
};

TEST_F(InjectedIoTest, ParameterAndVersionFilesSurviveEveryFailingCall)
{
    (void)kChildRan;
    runScenario("files");
}

TEST_F(InjectedIoTest, FlushReportsAFailedSaveAndKeepsTheSavedRecord)
{
    runScenario("flush");
}

// A factory reset killed before each call that changes the parameter folder comes back complete or
// not begun at the next start, in the files and in memory.
TEST_F(InjectedIoTest, ResetKilledAtEachStepIsCompleteOrNotBegun)
{
    runScenario("reset");
}

// ---- killed saves -------------------------------------------------------------------------------

class KilledSaveTest : public testsupport::SensorTest
{
};

// An unset, non-numeric, zero or negative setting falls back to 1000 runs, so the test cannot pass
// by doing nothing.
int killRuns()
{
    const char* value = std::getenv("SENSOR_KILL_RUNS");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 1000;
}

// A save killed at any moment leaves the old or the new record, whole.
TEST_F(KilledSaveTest, AThousandKilledSavesLeaveOldOrNewContent)
{
    // 150 records make 1200 bytes; the two sets differ in every value, so any mixture of them is
    // recognised.
    const std::vector<KeyVal> a = pairs(1000, 150);
    const std::vector<KeyVal> b = pairs(5000, 150);
    // A complete file must exist before the first kill, or a child killed before finishing its
    // first save would count as torn.
    ASSERT_EQ(keyValToFile(kScheme0, a.data(), static_cast<u32>(a.size())), 0);

    // Time one save, so that the kills spread over whole saves.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        keyValToFile(kScheme0, (i % 2 ? a : b).data(), static_cast<u32>(a.size()));
    }
    // The mean of the 20 saves above, kept at 1 or more so that the delay range below is never
    // empty.
    const long saveMicros = std::max<long>(
        1, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                   .count() /
               20);

    // The fixed seed repeats the same random sequence, though the delays still scale with the
    // measured save time.
    std::mt19937 random(20240611);
    // Covers up to three saves: at 200 us each, the kill comes between 0 and 600 us after the
    // child reports ready, and so falls into any phase of a save.
    std::uniform_int_distribution<long> delay(0, 3 * saveMicros);
    const int runs = killRuns();
    int torn = 0;
    int sawA = 0;
    int sawB = 0;
    for (int run = 0; run < runs; ++run) {
        // The pipe lets the parent wait until the child is about to save; otherwise the time taken
        // by fork would use up part of the delay.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            char go = 1;
            if (write(ready[1], &go, 1) != 1) {
                _exit(3);
            }
            // Alternates both records without end. The child never returns into the test code;
            // only the SIGKILL stops it.
            for (u32 i = 0;; ++i) {
                keyValToFile(kScheme0, (i % 2 ? a : b).data(), static_cast<u32>(a.size()));
            }
        }
        // With the parent's write end closed, a child that dies early makes the read below return
        // 0 instead of blocking forever.
        close(ready[1]);
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        close(ready[0]);
        usleep(static_cast<useconds_t>(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting makes sure the child is gone before the file is read, and leaves no zombie
        // behind after each run.
        waitpid(child, &status, 0);

        const std::string content = readFile(kScheme0);
        if (content == bytesOf(a)) {
            ++sawA;
        } else if (content == bytesOf(b)) {
            ++sawB;
        } else {
            ++torn;
            ADD_FAILURE() << "run " << run << ": the file holds " << content.size()
                          << " bytes of neither record";
            // Puts a whole record back, so that one torn save is not counted again in later runs.
            writeFile(kScheme0, bytesOf(a));
        }
    }
    // The byte comparison is backed by a real load: after the last kill the library itself must
    // still read all 150 records.
    std::vector<KeyVal> loaded(a.size());
    u32 read = 0;
    EXPECT_EQ(keyValFromFile(kScheme0, loaded.data(), static_cast<u32>(loaded.size()), &read), 0);
    EXPECT_EQ(read, a.size());
    std::printf("killed saves: %d runs, %d old, %d new, %d torn; one save takes about %ld us\n", runs, sawA,
                sawB, torn, saveMicros);
    EXPECT_EQ(torn, 0);
    // Killed saves may leave their temporary file behind, but they must not pile up.
    EXPECT_LE(strayFiles({"sensor1_0.cfg"}).size(), 1u);
}

} // namespace
