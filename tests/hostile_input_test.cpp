// Hostile files, paths and calls: FIFOs and links where the library opens or writes files, a huge
// flag file, styles that break off, record commands as pairs, damaged version and scheme files,
// extreme channel ids and calls that overlap init and uinit. Every case runs in its own child
// process under a watchdog, so a hang fails its case instead of stalling the suite, and a
// sanitizer report ends only that child.
#include "ChildProcess.h"
#include "DevicePaths.h"
#include "ISensorController.h"
#include "KeyCodes.h"
#include "KeyText.h"
#include "QeDeviceTime.h"
#include "SensorFile.h"
#include "SensorFixture.h"
#include "SensorKeyVal.h"
#include "TestPeer.h"
#include "VelmarTime.h"
#include "ispsim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Present in sanitizer builds with leak checking; lets a child check for leaks before it exits.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace
{

namespace fs = std::filesystem;
using testsupport::hostPath;
using testsupport::readFile;
using testsupport::removeFile;
using testsupport::writeFile;

using namespace devicepaths;
constexpr u32 kSampleKeys = 84; // parameter elements of the sample style
constexpr u32 kDomeKeys = 81;   // and of the dome style, used for an unknown device type
// The limit holds for one child, not for the whole suite: a case that blocks costs 60 seconds and
// the next one still runs.
constexpr int kWatchdogSeconds = 60;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Failed checks of a child, printed with their case and counted into its exit code.
using Checks = testsupport::ChildChecks;

struct Case {
    std::string name;
    // Runs inside the child, so what it changes in memory is lost with that process; its verdict
    // comes back through the exit code and the printed text.
    std::function<void(Checks&)> body;
};

// Runs each case in a child process on a freshly installed sample device. The child's exit code is
// its number of failed checks; a sanitizer report, a crash or a hang fails the case too.
void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files outlive the child that wrote them, unlike its memory, so the device root is
        // emptied and installed anew in the parent before each case.
        testsupport::cleanRoot();
        testsupport::installSampleDevice("ipc");
        ispsim::reset();
        const testsupport::ChildRun child = testsupport::runInChild(
            [&c]() {
                Checks checks;
                c.body(checks);
                // Flushed here so that the messages of failed checks are out before the leak check
                // writes its own report and the process ends.
                std::fflush(stdout);
                // The weak symbol is null in a build without leak checking, so the null test has
                // to come before the call.
                if (__lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0) {
                    checks.expect(false, "memory leaked");
                }
                // An exit status keeps 8 bits, so 256 failures would read as 0, a pass. Held to
                // 100, a count of 300 still comes back as a failure.
                return checks.failures > 100 ? 100 : checks.failures;
            },
            kWatchdogSeconds, 1u << 20);
        const std::string& output = child.output;
        const bool ended = child.ended;
        // The end of the output is kept, since a crash or a sanitizer report comes last; of 10000
        // characters the first 4000 are dropped.
        const std::string tail = output.size() > 6000 ? output.substr(output.size() - 6000) : output;
        EXPECT_TRUE(ended) << c.name << ": hung, killed after " << kWatchdogSeconds << " s\n" << tail;
        // The exit code is compared only when the child ended by itself; a killed one has already
        // failed the check above.
        if (ended) {
            EXPECT_EQ(child.exitCode(), 0) << c.name << ": " << child.how() << "\n" << tail;
        }
    }
}

using testsupport::firstModule;

// A controller of channel 1 with a fake video side, stopped when it goes.
struct Started {
    // Declared before the controller, so it is destroyed after it: the controller holds a pointer
    // to this object until its own end.
    testsupport::RecordingVideo video;
    ISensorController c;
    // With start false the controller has its channel and video side but no init, for cases that
    // test calls before init or run init themselves.
    explicit Started(bool start = true)
    {
        c.setChannelID(1);
        c.setVideoStreamModule(&video);
        if (start) {
            c.init(firstModule());
        }
    }
    // Takes a module configuration read earlier, so that no parser of the test opens a device file
    // once a FIFO stands in its place.
    explicit Started(const ModuleConfigure& module)
    {
        c.setChannelID(1);
        c.setVideoStreamModule(&video);
        c.init(module);
    }
    // Also runs after a case's own uinit and on a controller that was never started, so uinit has
    // to bear a second call and a call without init.
    ~Started() { c.uinit(); }
};

// Whatever stands at the path goes first, a file or a whole folder, because mkfifo fails on an
// existing name. Errors are not reported here; a case that depends on the FIFO asks isFifo at its
// end.
void makeFifo(const std::string& devicePath)
{
    std::error_code ec;
    fs::remove_all(hostPath(devicePath), ec);
    fs::create_directories(fs::path(hostPath(devicePath)).parent_path(), ec);
    mkfifo(hostPath(devicePath).c_str(), 0666);
}

bool isFifo(const std::string& devicePath)
{
    // lstat looks at the entry itself without opening it, so it neither follows a link nor waits
    // for a writer on the other end of the FIFO.
    struct stat st = {};
    return lstat(hostPath(devicePath).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Standard output of body, written to a file while it runs.
std::string stdoutOf(const std::function<void()>& body)
{
    const std::string path = hostPath("/tmp/captured-stdout");
    // Text buffered before the switch belongs to the old output; without this flush it would land
    // in the capture file.
    std::fflush(stdout);
    // The switch is made on descriptor 1 and not on the stream, so output of the library and of
    // its threads is caught whichever way it is written.
    const int saved = dup(1);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 1);
    close(file);
    body();
    // Has to come before descriptor 1 is put back, or the last buffered text of body would go to
    // the real output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<KeyVal> fileRecords(const std::string& devicePath)
{
    const std::string bytes = readFile(devicePath);
    // The division drops an incomplete record at the end, so the copy below never reads past the
    // bytes of the file.
    std::vector<KeyVal> records(bytes.size() / sizeof(KeyVal));
    std::memcpy(records.data(), bytes.data(), records.size() * sizeof(KeyVal));
    return records;
}

// The file format is the array of KeyVal as it lies in memory, without a header, so the records go
// out as raw bytes.
void writeRecords(const std::string& devicePath, const std::vector<KeyVal>& records)
{
    writeFile(devicePath,
              std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(KeyVal)));
}

// A first start, then scheme 0 stored with every value but the scheme mode and the time window
// moved off the factory value, as a host's flushes would leave it. Returns the stored records.
std::vector<KeyVal> storeChangedScheme0()
{
    std::vector<KeyVal> stored;
    {
        // The inner block stops the controller before the file is rewritten below, so nothing it
        // saves while stopping can replace the changed values.
        Started s;
        // The index one past the last scheme selects the factory set, which has the same layout as
        // a scheme's own array.
        stored = Peer::array(s.c, s.c.schemeSum());
    }
    for (KeyVal& kv : stored) {
        // The scheme mode and the window bounds form one run of keys. Raising them by 1 could
        // change which scheme the next start makes active, and then the cases would no longer look
        // at scheme 0.
        if (kv.key < KEY_SCHEME_MODE || kv.key > KEY_SCHEME_END_MIN) {
            // Each changed value is one off its factory value, so a later comparison can tell a
            // stored value that survived from one that was replaced.
            kv.value += 1;
        }
    }
    writeRecords(kScheme0, stored);
    return stored;
}

// Bytes this process has read through system calls so far; -1 where the kernel does not count.
long long bytesRead()
{
    std::ifstream in("/proc/self/io");
    std::string name;
    long long value = 0;
    // The kernel gives one "name: value" pair per line. Reading this file counts too, so a
    // difference of two results includes a few bytes of the measuring itself.
    while (in >> name >> value) {
        if (name == "rchar:") {
            return value;
        }
    }
    return -1;
}

class HostileInputTest : public testsupport::SensorTest
{
};

// ---- FIFOs and links ---------------------------------------------------------------------------

struct PathCase {
    const char* name;
    const char* path;
    bool afterStart; // put in place under a running controller
    u32 keys;        // the layout the start reads
    bool stays;      // false: a leftover the library removes
    bool reset;      // a factory reset at debug level 6, which reads the module list
};

// Opening a FIFO normally waits for the other end, so one careless open of the library would hang
// the case until the watchdog ends it. The body therefore walks through the calls that touch
// files: start, set, error report, flush, field-of-view table, factory reset and stop.
TEST_F(HostileInputTest, FifoInPlaceOfAFileBlocksNothing)
{
    // With a FIFO as style there is nothing to build a layout from, hence 0 keys and still a start
    // that succeeds. Only the leftover temporary file of a scheme save is expected to be removed;
    // the other FIFOs have to stay where they are.
    const PathCase paths[] = {
        {"scheme file", kScheme0, false, kSampleKeys, true, false},
        {"temporary file of a scheme save", "/mnt/mtd/code/config_file/sensor1_0.cfg.tmp", false, kSampleKeys,
         false, false},
        {"version file", kVersionFile, false, kSampleKeys, true, false},
        {"style", kStyleFile, false, 0, true, false},
        {"merged style", kMergedStyle, false, kSampleKeys, true, false},
        {"error log", kErrorLog, false, kSampleKeys, true, false},
        {"field-of-view table", kFovTable, false, kSampleKeys, true, false},
        {"flag file before the start", kFlagFile, false, kSampleKeys, true, false},
        {"flag file under a running controller", kFlagFile, true, kSampleKeys, true, false},
        // Without the machine information the device type is unknown: the dome family.
        {"machine information", kMachineInfo, false, kDomeKeys, true, false},
        {"module list", kModuleList, false, kSampleKeys, true, true},
    };
    std::vector<Case> cases;
    for (const PathCase& pc : paths) {
        cases.push_back({pc.name, [pc](Checks& checks) {
                             {
                                 Started first;
                             } // stores the version: no rebuild removes the FIFO
                             // Read before the FIFO: the test's own parsers would wait on it.
                             const ModuleConfigure module = firstModule();
                             // The two placements test different moments: before the start the
                             // FIFO meets the readers of init, and afterwards those that look at
                             // the flag file again during calls.
                             if (!pc.afterStart) {
                                 makeFifo(pc.path);
                             }
                             Started s(module);
                             if (pc.afterStart) {
                                 makeFifo(pc.path);
                             }
                             checks.expect(s.c.getSensorStatus(), "started");
                             checks.expect(s.c.keyValSum() == pc.keys,
                                           "layout of " + std::to_string(s.c.keyValSum()) + " keys");
                             // Has to succeed for the style case as well, where the layout has no
                             // keys at all.
                             checks.expect(s.c.setParameter(KEY_BRIGHTNESS, 61, true) == 0, "brightness set");
                             s.c.setParameter(4242, 1, true); // unknown key: an assertion report
                             // The result is left open here; what counts is that the call returns.
                             s.c.flush();
                             std::string all;
                             s.c.getAllParameters(all);
                             // This just posts the request; the table is opened by the cycle that
                             // the next line runs by hand.
                             s.c.setParameter(8104, 1, true); // field-of-view request
                             s.c.sensorThread();
                             if (pc.reset) {
                                 // The debug level is read from the flag file, so it is raised
                                 // just for the reset and cleared again before the stop.
                                 testsupport::setDebugFlags("6\n");
                                 checks.expect(s.c.resetParameters(), "factory reset");
                                 testsupport::setDebugFlags("");
                             }
                             // Stopped by hand before the check, so that file work done while
                             // stopping is covered as well.
                             s.c.uinit();
                             checks.expect(isFifo(pc.path) == pc.stays,
                                           pc.stays ? "the FIFO was replaced" : "the leftover FIFO stayed");
                         }});
    }
    runCases(cases);
}

// A link to scheme 0's file waits where the next start writes its merged style or the temporary
// file for it. If that write followed the link, XML text would replace the stored parameters; the
// start has to go on from the text in memory instead.
TEST_F(HostileInputTest, LinksInTmpNeverLeadASaveElsewhere)
{
    const char* const links[] = {kMergedStyle, "/tmp/merge_style_ch1.xml.tmp"};
    std::vector<Case> cases;
    for (const char* link : links) {
        cases.push_back(
            {std::string("link at ") + link, [link](Checks& checks) {
                 {
                     Started s;
                     checks.expect(s.c.setParameter(KEY_BRIGHTNESS, 77, true) == 0, "brightness set");
                     checks.expect(s.c.flush() == 0, "baseline flushed");
                 }
                 // Taken after the first controller has stopped, so the copy also holds whatever
                 // its uinit may have stored.
                 const std::string saved = readFile(kScheme0);
                 // As on a camera, anyone may write to /tmp: a link there is nobody's choice.
                 fs::permissions(hostPath("/tmp"), fs::perms::all | fs::perms::sticky_bit);
                 // The first start may have left its own file at this name, and create_symlink
                 // throws if the name is taken.
                 removeFile(link);
                 fs::create_symlink(hostPath(kScheme0), hostPath(link));
                 Started s;
                 checks.expect(readFile(kScheme0) == saved, "scheme 0's file was overwritten");
                 checks.expect(s.c.keyValSum() == kSampleKeys, "layout of the merged text in memory");
                 int value = 0;
                 // The stored 77 proves that scheme 0 was still readable as parameters, not just
                 // unchanged on disk.
                 checks.expect(s.c.getParameter(KEY_BRIGHTNESS, value) && value == 77,
                               "brightness " + std::to_string(value));
             }});
    }
    runCases(cases);
}

// After a first start, scheme 0's file moved into folder and a link to it left in its place.
void linkSchemeZeroFrom(const std::string& folder)
{
    {
        Started s;
    }
    // The controller is already stopped at this point, so it cannot write a new plain file at the
    // old name between the rename and the link.
    fs::create_directories(hostPath(folder));
    fs::rename(hostPath(kScheme0), hostPath(folder + "/scheme0.cfg"));
    fs::create_symlink(hostPath(folder + "/scheme0.cfg"), hostPath(kScheme0));
}

// In folders only their owner may write to, a link is the owner's choice: a save goes through it to
// its target, and the link stays.
TEST_F(HostileInputTest, LinksInOwnFoldersAreSavedThrough)
{
    const std::string kElsewhere = "/mnt/mtd/elsewhere";
    std::vector<Case> cases = {
        {"scheme file linked into another folder",
         [kElsewhere](Checks& checks) {
             linkSchemeZeroFrom(kElsewhere);
             {
                 Started s;
                 checks.expect(s.c.setParameter(KEY_BRIGHTNESS, 77, true) == 0 && s.c.flush() == 0,
                               "flushed");
             }
             // A save that writes a temporary file and renames it over the name would turn the
             // link into a plain file; the value would survive, but not the owner's choice of
             // place.
             checks.expect(fs::is_symlink(hostPath(kScheme0)), "the link was replaced");
             Started s;
             int value = 0;
             checks.expect(s.c.getParameter(KEY_BRIGHTNESS, value) && value == 77,
                           "brightness " + std::to_string(value));
         }},
        {"dangling version link",
         [kElsewhere](Checks& checks) {
             {
                 Started s;
             }
             fs::create_directories(hostPath(kElsewhere));
             removeFile(kVersionFile);
             // The target does not exist yet, so reading the version fails, while a save through
             // the link can still create the file.
             fs::create_symlink(hostPath(kElsewhere + "/version"), hostPath(kVersionFile));
             {
                 Started s; // rebuilds once: the version could not be read
                 checks.expect(s.c.setParameter(KEY_BRIGHTNESS, 77, true) == 0 && s.c.flush() == 0,
                               "flushed");
             }
             // If the version had not reached the link's target, each further start would rebuild
             // from the factory set and lose the 77. Two more starts show that the rebuild
             // happened once.
             for (int start = 2; start <= 3; ++start) {
                 Started s;
                 int value = 0;
                 checks.expect(s.c.getParameter(KEY_BRIGHTNESS, value) && value == 77,
                               "start " + std::to_string(start) + ": brightness " + std::to_string(value));
             }
             checks.expect(fs::is_symlink(hostPath(kVersionFile)), "the link was replaced");
             // The version is stored as four bytes, lowest first, so 8 reads 08 00 00 00. The
             // length is given because a plain literal would end at its first zero byte.
             checks.expect(readFile(kElsewhere + "/version") == std::string("\x08\0\0\0", 4), "version");
         }},
        {"scheme file linked from a folder anyone may write to",
         [kElsewhere](Checks& checks) {
             linkSchemeZeroFrom(kElsewhere);
             const std::string saved = readFile(kElsewhere + "/scheme0.cfg");
             // Once anyone may write to the folder, a link in it no longer counts as the owner's
             // choice, and the same save that works in the first case has to be refused.
             fs::permissions(hostPath(kConfigFolder), fs::perms::all | fs::perms::sticky_bit);
             Started s;
             checks.expect(s.c.setParameter(KEY_BRIGHTNESS, 77, true) == 0, "brightness set");
             // Only the save is refused: the set before it succeeds, because it needs no file.
             checks.expect(s.c.flush() == -1, "the flush through the link was not refused");
             checks.expect(readFile(kElsewhere + "/scheme0.cfg") == saved, "the link's target changed");
             checks.expect(fs::is_symlink(hostPath(kScheme0)), "the link was replaced");
         }},
    };
    runCases(cases);
}

TEST_F(HostileInputTest, HugeFlagFileIsReadOnlyAsFarAsItsFirstBytes)
{
    runCases({{"16 MB first line", [](Checks& checks) {
                   // Level 4, the line padded with blanks; an assertion switch far beyond the bound.
                   writeFile(kFlagFile, "4" + std::string(16 << 20, ' ') + "\n1\n");
                   const long long before = bytesRead();
                   // Fifty rounds make the difference plain: reading the whole file each time
                   // would take about 839 million bytes, while the bound below allows 204,800.
                   for (int i = 0; i < 50; ++i) {
                       updateDebugLevel();
                   }
                   const long long read = bytesRead() - before;
                   checks.expect(g_nDebugLevel == 4, "level " + std::to_string(g_nDebugLevel.load()));
                   // The cost of the bound is part of the expected result: a switch that lies too
                   // far into the file counts as not set.
                   checks.expect(!g_bEnAssert, "a second line beyond the bound is not read");
                   // A count of -1 means the kernel gives no figures, and then the difference
                   // above has no meaning.
                   if (before >= 0) {
                       checks.expect(read < 50 * 4096,
                                     "50 flag reads took " + std::to_string(read) + " bytes");
                   }
                   Started s;
                   checks.expect(s.c.getSensorStatus(), "started");
               }}});
}

// ---- styles that break off ---------------------------------------------------------------------

struct StyleCase {
    const char* name;
    std::function<std::string(const std::string&)> damage; // null: the style stays whole
    rlim_t fileSizeLimit;                                  // 0: none; else cuts every write there
    bool damaged;                                          // the start knows its style is damaged
    std::function<void()> breakDiversity = nullptr;        // puts something unreadable in its place
};

// Each case stores changed values, starts once with a broken style, puts the files back and starts
// again. A start with a shrunk layout must not flush, because it would write fewer records than
// are stored; the last start then has to find the values as they were.
TEST_F(HostileInputTest, StyleThatBreaksOffCostsNoStoredValue)
{
    // The cases fall into two groups. A broken style or diversity document shrinks the layout and
    // makes the flush fail; a merged file cut while it is written does no harm, because the layout
    // comes from the text in memory and keeps its 84 keys.
    const StyleCase styles[] = {
        {"invalid UTF-8 byte before the brightness id",
         [](const std::string& s) {
             // The byte E9 opens a sequence of three bytes in UTF-8, but the i of id follows it,
             // which cannot continue one. The parser therefore stops in front of the brightness
             // element.
             std::string out = s;
             // in place of the blank before the attribute
             out[out.find("id=\"" + testsupport::num(KEY_BRIGHTNESS) + "\"") - 1] = '\xE9';
             return out;
         },
         0, true},
        {"style cut in half", [](const std::string& s) { return s.substr(0, s.size() / 2); }, 0, true},
        {"merged style cut at 8192 bytes", nullptr, 8192, false},
        {"merged style cut at 4096 bytes", nullptr, 4096, false},
        {"folder in place of the diversity document", nullptr, 0, true,
         [] {
             removeFile(kDiversityFile);
             fs::create_directories(hostPath(kDiversityFile));
         }},
        {"FIFO in place of the diversity document", nullptr, 0, true, [] { makeFifo(kDiversityFile); }},
    };
    std::vector<Case> cases;
    for (const StyleCase& sc : styles) {
        cases.push_back(
            {sc.name, [sc](Checks& checks) {
                 const std::vector<KeyVal> stored = storeChangedScheme0();
                 // Kept as raw bytes next to the records, so that the check after the damaged
                 // start also notices a change of length or order.
                 const std::string storedBytes = readFile(kScheme0);
                 const std::string whole = readFile(kStyleFile);
                 const std::string diversity = readFile(kDiversityFile);
                 // An empty std::function tests as false, so a case without damage leaves the
                 // style alone; calling it would throw.
                 if (sc.damage) {
                     writeFile(kStyleFile, sc.damage(whole));
                 }
                 if (sc.breakDiversity) {
                     sc.breakDiversity();
                 }
                 removeFile(kMergedStyle);
                 // Emptied before the damaged start, so that an entry found later comes from that
                 // start and not from the one that stored the values.
                 removeFile(kErrorLog);
                 rlimit saved = {};
                 getrlimit(RLIMIT_FSIZE, &saved);
                 if (sc.fileSizeLimit > 0) {
                     // By default this signal ends the process on the first write past the limit.
                     // Ignored, the write returns an error, as it does on a full disk.
                     signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
                     // Only the soft limit is lowered; the hard one stays, because an ordinary
                     // process may not raise it again. Scheme 0's file has 84 records of 8 bytes,
                     // 672 in all, and fits under both limits, so the flush can still succeed.
                     rlimit cut = {sc.fileSizeLimit, saved.rlim_max};
                     setrlimit(RLIMIT_FSIZE, &cut);
                 }
                 {
                     Started s;
                     const int flushed = s.c.flush();
                     if (sc.damaged) {
                         // The exact number depends on where the parser broke off, so the check
                         // asks just for fewer keys than the whole style has.
                         checks.expect(s.c.keyValSum() < kSampleKeys, "the damage shrank the layout");
                         checks.expect(flushed == -1,
                                       "flush of a damaged start gave " + std::to_string(flushed));
                         checks.expect(readFile(kScheme0) == storedBytes, "the stored file changed");
                     } else {
                         checks.expect(s.c.keyValSum() == kSampleKeys,
                                       "layout of " + std::to_string(s.c.keyValSum()) + " keys");
                         checks.expect(flushed == 0, "flush gave " + std::to_string(flushed));
                     }
                 }
                 // Lifted before the repair, since the style written back below could itself be
                 // cut by the limit.
                 setrlimit(RLIMIT_FSIZE, &saved);
                 if (sc.damaged) {
                     checks.expect(contains(readFile(kErrorLog), "style of channel 1 damaged"),
                                   "no error-log entry for the damaged style");
                 }
                 writeFile(kStyleFile, whole);
                 std::error_code ec;
                 // A folder or a FIFO may stand here. Writing to a folder fails and opening a FIFO
                 // for writing would wait for a reader, so the entry is removed first.
                 fs::remove_all(hostPath(kDiversityFile), ec);
                 writeFile(kDiversityFile, diversity);
                 Started repaired;
                 // Index 0 is scheme 0 as the repaired start loaded it, to be held against the
                 // records stored before the damage.
                 const std::vector<KeyVal> back = Peer::array(repaired.c, 0);
                 checks.expect(back.size() == stored.size(), "repaired layout");
                 size_t same = 0;
                 for (size_t i = 0; i < back.size() && i < stored.size(); ++i) {
                     // Compared position by position, so a value that came back under another key
                     // or in another order does not count as kept.
                     same += back[i].key == stored[i].key && back[i].value == stored[i].value;
                 }
                 checks.expect(same == stored.size(), std::to_string(same) + " of " +
                                                          std::to_string(stored.size()) +
                                                          " stored values back");
             }});
    }
    runCases(cases);
}

// ---- record commands as pairs ------------------------------------------------------------------

struct RecordCase {
    const char* name;
    bool start;
    std::function<int(ISensorController&)> call;
    // Minus the refused key, so the host can see which pair of a longer text was turned down.
    int result;
    int recordCmd; // must not reach the ISP
};

// A pair carries one 32-bit value, while these commands work on a larger record. Passed on as a
// pair, the ISP would take memory behind that one word for the rest, so such a key has to be
// refused before it gets that far.
TEST_F(HostileInputTest, RecordCommandsAreNeverSentWithOneWord)
{
    const RecordCase records[] = {
        {"sensor check last in a text", true,
         [](ISensorController& c) {
             return c.setParameters(testsupport::pairs({{KEY_BRIGHTNESS, 60}, {IA_CMD_SENSOR_CHECK, 5}}),
                                    true);
         },
         -IA_CMD_SENSOR_CHECK, IA_CMD_SENSOR_CHECK},
        {"sensor check first in a text", true,
         [](ISensorController& c) {
             return c.setParameters(
                 testsupport::pairs({{IA_CMD_SENSOR_CHECK, 5}, {KEY_BRIGHTNESS, 60}, {KEY_SATURATION, 40}}),
                 true);
         },
         -IA_CMD_SENSOR_CHECK, IA_CMD_SENSOR_CHECK},
        {"sensor check as one pair", true,
         [](ISensorController& c) { return c.setParameter(IA_CMD_SENSOR_CHECK, 5, true); },
         -IA_CMD_SENSOR_CHECK, IA_CMD_SENSOR_CHECK},
        {"command list", true,
         [](ISensorController& c) { return c.setParameter(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, 1, false); },
         -IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_DYNAMIC_PARAMS_CMDS_GET},
        {"version text", true,
         [](ISensorController& c) { return c.setParameter(IA_CMD_CAMERA_VERSION, 1, false); },
         -static_cast<int>(IA_CMD_CAMERA_VERSION), IA_CMD_CAMERA_VERSION},
    };
    std::vector<Case> cases;
    for (const RecordCase& rc : records) {
        cases.push_back({rc.name, [rc](Checks& checks) {
                             Started s(rc.start);
                             // Starting sends many commands of its own; cleared here, the log
                             // holds just what the tested call sent.
                             ispsim::clearCalls();
                             const int result = rc.call(s.c);
                             checks.expect(result == rc.result, "result " + std::to_string(result));
                             // The whole log is searched and not just its length, since the
                             // harmless pairs of the same text may be sent.
                             for (const ispsim::Call& call : ispsim::calls()) {
                                 checks.expect(call.cmd != rc.recordCmd, "sent: " + ispsim::toText(call));
                             }
                         }});
    }
    // Before init the map is empty, so the day/night keys have no handler that builds their record.
    cases.push_back(
        {"day/night keys before init", [](Checks& checks) {
             Started s(false);
             for (int key : {145, 146, 149, 150, 151, 152, 154}) {
                 const int result = s.c.setParameter(key, 7, true);
                 // Each of these keys is turned down under its own number, for example 145 with
                 // -145, and the empty call log below shows that no single word went out in place
                 // of the record.
                 checks.expect(result == -key, std::to_string(key) + ": result " + std::to_string(result));
             }
             checks.expect(ispsim::calls().empty(), std::to_string(ispsim::calls().size()) + " ISP calls");
         }});
    cases.push_back({"day/night keys after init go as whole records", [](Checks& checks) {
                         Started s;
                         ispsim::clearCalls();
                         checks.expect(s.c.setParameter(145, 33, true) == 0, "threshold set");
                         checks.expect(s.c.setParameter(151, 7, true) == 0, "time set");
                         // Reduced to the SET calls of ISP channel 0, so that a GET made to fill
                         // in the rest of a record does not disturb the count.
                         const std::vector<ispsim::Call> sets = ispsim::sets(0);
                         std::string sent;
                         for (const ispsim::Call& call : sets) {
                             sent += ispsim::toText(call) + "\n";
                         }
                         // Two pairs give two SETs: a handler that sent its record twice, or as
                         // separate words, would change the count.
                         checks.expect(sets.size() == 2, std::to_string(sets.size()) + " SETs:\n" + sent);
                         for (const ispsim::Call& call : sets) {
                             // The size tells a whole record from one word: key 145 goes out as a
                             // threshold record and key 151 as a time record.
                             const size_t want =
                                 call.cmd == 145 ? sizeof(ia_dn_thr_st) : sizeof(ia_dn_time_st);
                             checks.expect(call.sentBytes.size() == want, ispsim::toText(call));
                         }
                     }});
    runCases(cases);
}

// ---- damaged version and scheme files ----------------------------------------------------------

struct StoredCase {
    const char* name;
    std::function<void()> damage; // after a first start stored scheme 0
    const char* entry;            // the error-log entry; null: none about replaced values
};

// Each case starts once on damaged files and reads the error log that this start leaves. Values a
// host had changed must not vanish without an entry, while factory values replaced by factory
// values are no loss and must not raise one.
TEST_F(HostileInputTest, ReplacedStoredValuesLeaveOneErrorLogEntry)
{
    // The counts follow from the damage. With two keys overwritten, the other 82 records are still
    // found by key, so 2 of 84 are replaced. Cut to 42 records of 8 bytes, the file keeps its
    // first 336 bytes and the other 42 values come from the factory set.
    const StoredCase stored[] = {
        {"version file of 3 bytes", [] { writeFile(kVersionFile, std::string("\x08\0\0", 3)); },
         "sensor1_0.cfg rebuilt from the factory set (stored layout version unreadable, expected 8): 84 "
         "stored values replaced"}, // three bytes are no version
        {"version file unreadable",
         [] {
             removeFile(kVersionFile);
             fs::create_directories(hostPath(kVersionFile));
         },
         "sensor1_0.cfg rebuilt from the factory set"},
        {"scheme file with damaged keys",
         [] {
             std::vector<KeyVal> records = fileRecords(kScheme0);
             // Keys the layout does not have: the values of these two records can no longer be
             // assigned, and the keys they replaced are now missing.
             records[3].key = 9991;
             records[4].key = 9992;
             writeRecords(kScheme0, records);
         },
         "sensor1_0.cfg taken by key: 2 of 84 values replaced from the factory set"},
        {"scheme file cut in half", [] { writeFile(kScheme0, readFile(kScheme0).substr(0, 42 * 8)); },
         "sensor1_0.cfg completed from the factory set: 42 of 84 values replaced"},
        {"first start",
         [] {
             // Drops the changed scheme file as well, so the start really finds an empty device
             // and has nothing stored to replace.
             testsupport::cleanRoot();
             testsupport::installSampleDevice("ipc");
         },
         nullptr},
        // The files of a first start cut off before it stored the version hold factory values only.
        {"first start cut off before the version",
         [] {
             testsupport::cleanRoot();
             testsupport::installSampleDevice("ipc");
             {
                 Started s;
             }
             // The scheme files of the finished start stay and only the version goes, which is the
             // state a power cut between the two would leave.
             removeFile(kVersionFile);
         },
         nullptr},
    };
    std::vector<Case> cases;
    for (const StoredCase& sc : stored) {
        cases.push_back({sc.name, [sc](Checks& checks) {
                             storeChangedScheme0();
                             sc.damage();
                             // Comes after the damage, because some damage steps run a controller
                             // themselves and could leave entries of their own.
                             removeFile(kErrorLog);
                             // The controller lives and ends inside the call, so output of the
                             // stop is captured too.
                             const std::string out = stdoutOf([] { Started s; });
                             const std::string log = readFile(kErrorLog);
                             if (sc.entry != nullptr) {
                                 checks.expect(contains(log, sc.entry),
                                               "error log lacks: " + std::string(sc.entry) + "\n--- log:\n" +
                                                   log);
                                 // The entry belongs in the log file alone; the host's standard
                                 // output must not show it.
                                 checks.expect(!contains(out, sc.entry), "the entry was printed");
                             } else {
                                 // Only entries about replaced values are barred here; a first
                                 // start may log other things.
                                 checks.expect(!contains(log, "values replaced"), "error log: " + log);
                             }
                         }});
    }
    runCases(cases);
}

// ---- time windows ------------------------------------------------------------------------------

TEST_F(HostileInputTest, WindowThatFlushRefusesIsNeverActive)
{
    // 42,949,673 hours * 100 wraps to 4 in 32 bits: a start of 00:04, before 00:10.
    runCases({{"start hour 42949673, window to 00:20, at 00:10", [](Checks& checks) {
                   Started s;
                   // In the order of the keys: start hour, start minute, end hour, end minute. The
                   // loop below adds the index to the first key, so it relies on the four keys
                   // being consecutive.
                   const u32 window[] = {42949673, 0, 0, 20};
                   for (u32 scheme = 0; scheme < s.c.schemeSum(); ++scheme) {
                       for (u32 i = 0; i < 4; ++i) { // the other schemes' windows empty
                           s.c.setKeyValToCache(scheme, KEY_SCHEME_START_HOUR + i,
                                                scheme == 1 ? window[i] : 0, true);
                       }
                   }
                   // 00:10 lies between the wrapped start of 00:04 and the end of 00:20, so a
                   // comparison in 32 bits would find scheme 1 active here.
                   QeDeviceTime::setFixedTime(0, 10);
                   int nScheme = -1;
                   int nSchedule = -1;
                   s.c.judgeCurScheme(nScheme, nSchedule);
                   // Both results start at -1, so 0 and 0 were really written by the call: the
                   // default scheme, and no window in force.
                   checks.expect(nScheme == 0 && nSchedule == 0, "scheme " + std::to_string(nScheme) +
                                                                     " chosen, schedule " +
                                                                     std::to_string(nSchedule));
                   // The flush has to look at the scheme with the impossible window, so scheme 1
                   // is chosen first; it then answers 505 instead of storing it.
                   checks.expect(s.c.setParamScheme(1), "scheme 1 chosen by the host");
                   checks.expect(s.c.flush() == 505,
                                 "flush of that window gave " + std::to_string(s.c.flush()));
               }}});
}

// ---- channel ids and overlapping calls ---------------------------------------------------------

TEST_F(HostileInputTest, ExtremeChannelIdsAreRefused)
{
    std::vector<Case> cases;
    // The values sit at both ends of the int range and just outside 1 to 16. A refused id leaves
    // the channel at 1 as set before; 16 has its own case below as the highest accepted one.
    for (int id : {INT_MIN, -1, 0, 17, INT_MAX}) {
        cases.push_back(
            {"channel " + std::to_string(id), [id](Checks& checks) {
                 Started s(false);
                 s.c.setChannelID(id);
                 checks.expect(s.c.cameraID() == 1, "channel became " + std::to_string(s.c.cameraID()));
                 s.c.init(firstModule());
                 checks.expect(s.c.setParameter(KEY_BRIGHTNESS, 61, true) == 0, "brightness set");
                 // Channel 1 is ISP channel 0. An id of 0 or INT_MIN that slipped through would
                 // give an index below 0 once 1 is taken off, so the value is looked up where it
                 // belongs.
                 checks.expect(ispsim::value(0, KEY_BRIGHTNESS) == 61, "brightness reached ISP channel 0");
             }});
    }
    cases.push_back({"channel 16", [](Checks& checks) {
                         Started s(false);
                         s.c.setChannelID(16);
                         checks.expect(s.c.cameraID() == 16, "channel " + std::to_string(s.c.cameraID()));
                     }});
    runCases(cases);
}

// A host thread calling body again and again while the test's thread starts and stops.
void hammer(ISensorController& c, const std::function<void(ISensorController&)>& body, int cycles)
{
    // Written by this thread and read by the other, so it has to be atomic; a plain bool would be
    // a data race, and the loop might not see the change.
    std::atomic<bool> stop{false};
    std::thread host([&] {
        while (!stop) {
            body(c);
        }
    });
    for (int i = 0; i < cycles; ++i) {
        // The host thread is not held in step, so its calls fall before, during and after both
        // init and uinit, at other points in each round.
        c.init(firstModule());
        c.uinit();
    }
    // Set before the join, or the host thread would loop for ever. The join in turn has to come
    // before the return, since the thread works on locals of this function by reference.
    stop = true;
    host.join();
}

// The first two cases check no results, because a call may rightly fail while the controller is
// down. Their verdict is the child's end: a crash, a sanitizer report or a deadlock that the
// watchdog breaks.
TEST_F(HostileInputTest, CallsDuringInitAndUinitTouchNoFreedState)
{
    std::vector<Case> cases = {
        {"flush during init and uinit",
         [](Checks&) {
             Started s(false);
             hammer(
                 s.c, [](ISensorController& c) { c.flush(); }, 20);
         }},
        {"set and get during init and uinit",
         [](Checks&) {
             Started s(false);
             hammer(
                 s.c,
                 [](ISensorController& c) {
                     // A single set, a text of several pairs, a single get and the full listing
                     // are mixed, so that both readers and writers of the parameter arrays meet
                     // the start and the stop.
                     int value = 0;
                     c.setParameter(KEY_BRIGHTNESS, 55, true);
                     c.setParameters(testsupport::pairs({{KEY_SATURATION, 44}, {KEY_CONTRAST, 45}}), true);
                     c.getParameter(KEY_SATURATION, value);
                     std::string all;
                     c.getAllParameters(all);
                 },
                 20);
         }},
        {"init twice without uinit",
         [](Checks& checks) {
             Started s;
             // The second init has to replace what the first one set up, not add to it: one uinit
             // then ends everything, as the last check of this case asks.
             s.c.init(firstModule());
             checks.expect(s.c.getSensorStatus(), "started again");
             checks.expect(s.c.keyValSum() == kSampleKeys, "layout");
             checks.expect(s.c.setParameter(KEY_BRIGHTNESS, 62, true) == 0, "brightness set");
             checks.expect(s.c.flush() == 0, "flushed");
             s.c.uinit();
             checks.expect(!s.c.getSensorStatus(), "stopped by one uinit");
         }},
    };
    runCases(cases);
}

// ---- a careless host -----------------------------------------------------------------------------

constexpr int kMirror = 2384; // its handler tells the video side first

// A video side that reads the value back from the controller inside its notification, on whichever
// thread notifies, and tries a change there too, which must be refused at once.
class ReadBackVideo : public testsupport::RecordingVideo
{
  public:
    // Null until a case sets it, and while it is null the class just records. The cases set it
    // after init and clear it at their end, so starting and stopping cause no read-back.
    ISensorController* controller = nullptr;
    // The counters are mutable because the notification is a const method, and atomic because the
    // scheduler's thread may notify while the test's thread reads them.
    mutable std::atomic<int> readBacks{0};
    mutable std::atomic<int> refusedChanges{0};
    mutable std::atomic<bool> onOtherThread{false};
    // Taken when the object is built, so it has to be built on the thread that plays the host.
    std::thread::id hostThread = std::this_thread::get_id();

    int notifySensorParam(int channel, int key, int value) const override
    {
        if (controller != nullptr && key == kMirror) {
            int read = -1;
            // This runs inside a setParameter or a scheme switch that has not returned yet. The
            // read has to get through all the same, without waiting for the call it is part of.
            if (controller->getParameter(KEY_BRIGHTNESS, read)) {
                ++readBacks;
            }
            // A change made here has to come back with -1 at once; waiting would block the thread
            // on itself. The value 12 is used nowhere else, so it would give itself away if it
            // landed.
            if (controller->setParameter(KEY_BRIGHTNESS, 12, true) == -1) {
                ++refusedChanges;
            }
            if (std::this_thread::get_id() != hostThread) {
                // Set after both counters, so a test that sees this flag also sees the read-back
                // and the refusal of the same notification.
                onOtherThread = true;
            }
        }
        return RecordingVideo::notifySensorParam(channel, key, value);
    }
};

TEST_F(HostileInputTest, CarelessHostCallsAreRefusedOrHarmless)
{
    std::vector<Case> cases = {
        {"video side swapped while notifications run",
         [](Checks& checks) {
             Started s;
             testsupport::RecordingVideo other;
             std::atomic<bool> stop{false};
             std::thread host([&] {
                 for (int i = 0; i < 400; ++i) {
                     // The value alternates between 0 and 1, so each set is a change from the one
                     // before.
                     s.c.setParameter(kMirror, i % 2, true);
                     s.c.getUIStyleFile();
                 }
                 stop = true;
             });
             for (int i = 0; !stop; ++i) {
                 // Goes round null, the second video side and the first one. A notification that
                 // is under way must neither call through null nor work with half a swap.
                 s.c.setVideoStreamModule(i % 3 == 0 ? nullptr : (i % 3 == 1 ? &other : &s.video));
             }
             host.join();
             // Which of the two gets a notification depends on timing, so one in either place is
             // enough.
             checks.expect(!s.video.notifications().empty() || !other.notifications().empty(),
                           "no notification reached either video side");
         }},
        {"setChannelID on a started controller",
         [](Checks& checks) {
             Started s;
             s.c.setChannelID(2);
             // The channel selects the file names and the ISP index, so a change under a running
             // controller would split its state between two channels.
             checks.expect(s.c.cameraID() == 1, "channel became " + std::to_string(s.c.cameraID()));
             checks.expect(s.c.setParameter(KEY_BRIGHTNESS, 61, true) == 0 && s.c.flush() == 0,
                           "set and flushed");
             checks.expect(!testsupport::fileExists("/mnt/mtd/code/config_file/sensor2_0.cfg"),
                           "the flush wrote channel 2's file");
             // The record of brightness as stored: key 34 is 22 00 00 00 and value 61 is 3d 00 00
             // 00, lowest byte first. The length of 8 keeps the zero bytes in the search text.
             checks.expect(readFile(kScheme0).find(std::string("\x22\0\0\0\x3d\0\0\0", 8)) !=
                               std::string::npos,
                           "channel 1's file lacks " + testsupport::pairs({{KEY_BRIGHTNESS, 61}}));
         }},
        {"buildKeyCmdMap while another thread sets",
         [](Checks& checks) {
             Started s;
             // Kept to compare the address at the end: the host thread looks keys up in this map
             // without a pause, so a rebuild that replaced it would pull it away under a running
             // call.
             const keycmd* map = s.c.keyCmdMap();
             std::atomic<bool> stop{false};
             std::thread host([&] {
                 for (int i = 0; !stop; ++i) {
                     s.c.setParameter(KEY_BRIGHTNESS, i % 100, true);
                 }
             });
             for (int i = 0; i < 200; ++i) {
                 s.c.buildKeyCmdMap();
             }
             stop = true;
             host.join();
             checks.expect(s.c.keyCmdMap() == map, "the map in use was replaced");
             checks.expect(s.c.setParameter(KEY_BRIGHTNESS, 63, true) == 0 &&
                               ispsim::value(0, KEY_BRIGHTNESS) == 63,
                           "set after");
         }},
        {"started controller destroyed without uinit",
         [](Checks& checks) {
             testsupport::RecordingVideo video;
             // Built by hand, because Started would call uinit in its destructor and hide what the
             // controller's own destructor has to do.
             auto* c = new ISensorController();
             c->setChannelID(1);
             c->setVideoStreamModule(&video);
             c->init(firstModule());
             checks.expect(c->getSensorStatus(), "started");
             delete c; // the leak check of the case follows
         }},
        {"uinit while another thread's init is finishing",
         [](Checks& checks) {
             Started s(false);
             std::atomic<bool> inTail{false};
             // init's own scheduler cycle begins with its pause: hold the init there a moment.
             VelmarTime::setWaitHook([&inTail](const VelmarTime& span) {
                 // The one-second span marks the pause meant here, and the exchange lets only the
                 // first such wait through to the sleep; later ones go on at once.
                 if (span.seconds() == 1 && !inTail.exchange(true)) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(200));
                 }
             });
             std::thread starter([&] { s.c.init(firstModule()); });
             // Without this wait uinit could run before init had begun, and the controller would
             // then rightly be started at the end.
             while (!inTail) {
                 std::this_thread::yield();
             }
             // Called while init is held in its pause. It has to win: once both calls are over,
             // the controller must be stopped.
             s.c.uinit();
             starter.join();
             // The hook holds a reference to inTail, which goes before s does, so it has to be
             // taken out before the destructor of s stops the controller again.
             VelmarTime::setWaitHook(nullptr);
             checks.expect(!s.c.getSensorStatus(), "still started after uinit returned");
         }},
        {"video side reads a value back from its notification, host thread",
         [](Checks& checks) {
             // Declared before the controller, so it still exists when uinit runs at the end of
             // the case.
             ReadBackVideo video;
             Started s(false);
             // Replaces the plain recording side that Started put in, and does so before init so
             // that the controller works with this one from the start.
             s.c.setVideoStreamModule(&video);
             s.c.init(firstModule());
             video.controller = &s.c;
             checks.expect(s.c.setParameter(kMirror, 1, true) == 0, "mirror set");
             checks.expect(video.readBacks > 0, "no value read back");
             // Together with the result 0 of the mirror set this shows that the refusal hits just
             // the inner call, not the one that notified.
             checks.expect(video.refusedChanges > 0, "the change from the notification was not refused");
             int brightness = -1;
             checks.expect(s.c.getParameter(KEY_BRIGHTNESS, brightness) && brightness != 12,
                           "the refused change landed");
             video.controller = nullptr;
         }},
        {"video side reads a value back from its notification, scheduler thread",
         [](Checks& checks) {
             ReadBackVideo video;
             Started s(false);
             s.c.setVideoStreamModule(&video);
             s.c.init(firstModule());
             checks.expect(s.c.setParameter(KEY_SCHEME_MODE, 2, true) == 0, "day/night scheme mode");
             // Stored in the night scheme only, so the notification for kMirror comes from the
             // scheduler's own thread when it applies that scheme, and not from a set by the host.
             s.c.setKeyValToCache(1, kMirror, 1, true); // the night scheme mirrors
             video.controller = &s.c;
             ispsim::setDayNight(0, 1);
             // Asks every 100 microseconds, up to 20000 times, which gives the scheduler at least
             // 2 seconds, and goes on as soon as the notification has come.
             for (int i = 0; i < 20000 && !video.onOtherThread; ++i) {
                 std::this_thread::sleep_for(std::chrono::microseconds(100));
             }
             checks.expect(video.onOtherThread, "the scheduler did not switch to the night scheme");
             int scheme = -1;
             // The night scheme is number 1, so this shows that the switch was completed although
             // a set was refused in the middle of it.
             checks.expect(s.c.getParamScheme(scheme) && scheme == 1, "scheme " + std::to_string(scheme));
             checks.expect(video.readBacks > 0 && video.refusedChanges > 0, "read back / refused");
             video.controller = nullptr;
         }},
    };
    runCases(cases);
}

} // namespace
