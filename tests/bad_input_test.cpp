// Bad input at the public interface: device files, scheme and version files, texts, module detail,
// missing, read-only and full storage, a refusing video side. Each gets its report and fallback,
// and what was saved before stays.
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
#include "ispsim.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// KeyVal lives in the global namespace, so its comparison does too (found by lookup).
inline bool operator==(const KeyVal& a, const KeyVal& b)
{
    // Both fields count, so whole arrays of pairs can be compared with one ==, as the missing
    // folder test does between each scheme and the factory set.
    return a.key == b.key && a.value == b.value;
}

namespace
{

using testsupport::fileExists;
using testsupport::hostPath;
using testsupport::keys;
using testsupport::num;
using testsupport::pairs;
using testsupport::readFile;
using testsupport::removeFile;
using testsupport::writeFile;

using namespace devicepaths;

// Reports are matched by a fragment, so a case names just the part that identifies the failing
// step and is not tied to the rest of the log line.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string repeat(const std::string& part, size_t times)
{
    std::string out;
    // The full size is reserved up front because some inputs repeat a part a million times:
    // thirteen characters of a nested tab become 13,000,000 bytes without regrowing the string.
    out.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

// Pseudo-random bytes from a fixed seed, so a failing case fails the same way on each run. A
// shorter result is a prefix of a longer one: 300 bytes of junk are the first 300 of 1000.
std::string binaryJunk(size_t size)
{
    std::string out(size, '\0');
    unsigned state = 12345;
    for (char& c : out) {
        // The unsigned product wraps modulo 2^32 by definition. The byte is taken from bit 16
        // upwards because the lowest bits of such a generator repeat after very few steps.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return out;
}

// A started controller of channel 1 with a fake video side, stopped when it goes.
struct Started {
    // Declared before the controller, which holds a pointer to it: members are destroyed in
    // reverse order, so the video side outlives the controller.
    testsupport::RecordingVideo video;
    ISensorController c;
    bool ok = false;
    explicit Started(const ModuleConfigure& module, int channel = 1)
    {
        // Channel and video side are set before init, which already uses both when it applies the
        // first scheme. The answer is kept in ok for the test to assert on, since a fatal
        // assertion cannot be used inside a constructor.
        c.setChannelID(channel);
        c.setVideoStreamModule(&video);
        ok = c.init(module);
    }
    // Runs on an early return from a failed ASSERT as well, so no test leaves a started controller
    // behind.
    ~Started() { c.uinit(); }
};

// Shared ground of the tests: a fresh sample device per test, a module to start with, and a
// baseline save whose bytes later prove that bad input did not touch them.
class BadInputTest : public testsupport::SensorTest
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up first and the device files are installed on top of it; the
        // style text can be read only after that.
        testsupport::SensorTest::SetUp();
        testsupport::installSampleDevice("ipc");
        m_module = testsupport::firstModule();
        m_factoryStyle = readFile(kStyleFile);
    }

    // A first start that saves brightness 77 in scheme 0; returns the saved file.
    std::string saveBaseline()
    {
        // The checks here are EXPECT because a fatal assertion needs a function that returns void.
        // The file is read while the controller still runs, so the result is what flush wrote,
        // before the stop.
        Started s(m_module);
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.c.setParameter(KEY_BRIGHTNESS, 77, true), 0);
        EXPECT_EQ(s.c.flush(), 0);
        return readFile(kScheme0);
    }

    ModuleConfigure m_module;
    std::string m_factoryStyle;
};

// ---- device files at start-up ----------------------------------------------------------------

struct FileCase {
    // One broken file. content receives the present text of the file, so a case can damage the
    // real document rather than invent one; it is null when remove is set, and the loop tests
    // remove first so the null function is not called.
    const char* name;
    const char* path;
    std::function<std::string(const std::string& original)> content; // "" with remove: no file
    bool remove;
    const char* report; // a text the error log must then hold
};

// Each case saves a good scheme, damages one device file and starts again. The start must succeed,
// the log must name the failed step and the saved bytes must be unchanged.
TEST_F(BadInputTest, BrokenDeviceFilesAreReportedAndTheSavedSchemeStays)
{
    // 40,000 items of 27 characters, about 1.08 MB of valid XML. This document parses, so it tests
    // the limit on the number of keys and not the parser.
    const std::string big = "<tab key=\"big\">" + repeat("<item id=\"9999\" value=\"1\"/>", 40000) + "</tab>";
    const std::vector<FileCase> cases = {
        {"malformed style", kStyleFile,
         [](const std::string&) {
             // The text breaks off inside a tag, after an attribute name and before its equals
             // sign, so it cannot be completed to a document.
             return "<style><tab key=\"a\"><item id=\"" + num(KEY_BRIGHTNESS) + "\" value";
         },
         false, "doc_style.LoadMem"},
        {"truncated style", kStyleFile, [](const std::string& s) { return s.substr(0, s.size() / 2); }, false,
         "doc_style.LoadMem"},
        {"binary style", kStyleFile, [](const std::string&) { return binaryJunk(4096); }, false,
         "doc_style.LoadMem"},
        {"huge style", kStyleFile,
         [&](const std::string& s) {
             // The extra tab goes in front of the last closing tag, which keeps it inside the root
             // element and the document well formed.
             std::string out = s;
             out.insert(out.rfind("</"), big);
             return out;
         },
         false, "[sensor assert]"},
        {"empty style", kStyleFile, [](const std::string&) { return ""; }, false, "loadFromFile"},
        {"style nested a million levels", kStyleFile,
         [](const std::string&) { return "<style>" + repeat("<tab key=\"x\">", 1000000); }, false,
         "doc_style.LoadMem"},
        {"diversity nested a million levels", kDiversityFile,
         [](const std::string&) { return repeat("<rule sensor=\"VS2M27\">", 1000000); }, false,
         "doc_style_div.LoadMem"},
        {"missing style", kStyleFile, nullptr, true, "file.open(file_name)"},
        {"malformed diversity", kDiversityFile,
         [](const std::string&) { return "<rule sensor=\"VS2M27\"><Modify"; }, false,
         "doc_style_div.LoadMem"},
        {"binary diversity", kDiversityFile, [](const std::string&) { return binaryJunk(1000); }, false,
         "doc_style_div.LoadMem"},
        {"empty diversity", kDiversityFile, [](const std::string&) { return ""; }, false, "loadFromFile"},
        {"garbage machine information", kMachineInfo, [](const std::string&) { return binaryJunk(300); },
         false, "SystemInfoParser::parseMachineInfo"},
        {"missing machine information", kMachineInfo, nullptr, true, "SystemInfoParser::parseMachineInfo"},
    };
    for (const FileCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        // The root is rebuilt for each case, otherwise the file broken by the previous case would
        // still be broken in this one.
        testsupport::cleanRoot();
        testsupport::installSampleDevice("ipc");
        const std::string saved = saveBaseline();
        ASSERT_FALSE(saved.empty());
        // The log is cleared after the baseline start, so a report found below comes from the
        // start with the damaged file.
        removeFile(kErrorLog);
        const std::string original = readFile(fc.path);
        if (fc.remove) {
            removeFile(fc.path);
        } else {
            writeFile(fc.path, fc.content(original));
        }
        {
            // The inner scope stops the controller before the log and scheme file are compared, so
            // the comparison covers the stop as well as the start.
            Started s(m_module);
            EXPECT_TRUE(s.ok);
            EXPECT_TRUE(s.c.getSensorStatus());
            // The huge style offers 40,000 items; the number of keys taken over must still stay
            // within the table's capacity.
            EXPECT_LE(s.c.keyValSum(), static_cast<u32>(kKeyCmdCapacity));
            std::string all;
            EXPECT_TRUE(s.c.getAllParameters(all));
            (void)s.c.getUIStyleFile();
            int value = 0;
            // The answer is not checked because some cases leave no style and therefore perhaps no
            // such key; the call only has to return.
            s.c.getParameter(KEY_BRIGHTNESS, value);
        }
        EXPECT_TRUE(contains(readFile(kErrorLog), fc.report)) << "no report naming " << fc.report;
        EXPECT_EQ(readFile(kScheme0), saved) << "the saved scheme 0 changed";
    }
}

// The merged style is read again by getAllParameters; a damaged copy gets the report and the
// empty document, and the call still answers.
TEST_F(BadInputTest, DamagedMergedStyleStillAnswersGetAllParameters)
{
    Started s(m_module);
    ASSERT_TRUE(s.ok);
    for (const std::string& content : {std::string(), binaryJunk(2000), std::string("<style><tab"),
                                       "<style>" + repeat("<tab>", 1000000)}) {
        // One controller serves all the contents, since the file is read again on each call. The
        // log is cleared every round so that an earlier report cannot stand in for a missing one.
        writeFile(kMergedStyle, content);
        removeFile(kErrorLog);
        std::string all;
        EXPECT_TRUE(s.c.getAllParameters(all));
        EXPECT_TRUE(contains(readFile(kErrorLog), "objStyleXmlDoc.LoadFile")) << content.size() << " bytes";
    }
}

// ---- scheme and version files ----------------------------------------------------------------

TEST_F(BadInputTest, SchemeFilesOfWrongSizesAreCompletedFromTheFactorySet)
{
    std::vector<KeyVal> factory;
    std::vector<KeyVal> saved;
    {
        Started s(m_module);
        ASSERT_TRUE(s.ok);
        // The array after the user schemes holds the factory set: with four schemes, 0 to 3 are
        // the user's and index 4 is the factory set.
        factory = Peer::array(s.c, s.c.schemeSum());
        ASSERT_EQ(s.c.setParameter(KEY_BRIGHTNESS, 77, true), 0);
        ASSERT_EQ(s.c.flush(), 0);
        saved = Peer::array(s.c, 0);
    }
    const std::string whole = readFile(kScheme0);
    const size_t n = factory.size();
    // The cases below compute n - 1 and n - 2 in unsigned arithmetic, which would wrap for a
    // smaller record.
    ASSERT_GT(n, 2u);
    struct SizeCase {
        const char* name;
        std::string content;
        size_t keptRecords; // records of the saved file the array must still hold
    };
    // A record is 8 bytes, a key and a value of 4 bytes each, and only whole records count. With n
    // = 10 the file of one and a half records less has 8 * 9 - 4 = 68 bytes: eight records and a
    // 4-byte rest, hence n - 2. The last case has the right length but foreign keys, so nothing of
    // it may be kept.
    const std::vector<SizeCase> cases = {
        {"empty", "", 0},
        {"7 bytes", whole.substr(0, 7), 0},
        {"one record", whole.substr(0, 8), 1},
        {"one record short", whole.substr(0, 8 * (n - 1)), n - 1},
        {"one record and a half short", whole.substr(0, 8 * (n - 1) - 4), n - 2},
        {"one record long", whole + whole.substr(0, 8), n},
        {"a megabyte", whole + binaryJunk(1 << 20), n},
        {"binary of the right size", binaryJunk(8 * n), 0},
    };
    for (const SizeCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        // Written before the controller is created, because the scheme files are loaded during
        // init.
        writeFile(kScheme0, sc.content);
        Started s(m_module);
        ASSERT_TRUE(s.ok);
        const std::vector<KeyVal> loaded = Peer::array(s.c, 0);
        ASSERT_EQ(loaded.size(), n);
        for (size_t i = 0; i < n; ++i) {
            // The layout always; the saved values where the file had them, else factory values.
            EXPECT_EQ(loaded[i].key, factory[i].key) << "entry " << i;
            // For the file of one record, entry 0 must have the saved value and entry 1 onwards
            // the factory values.
            EXPECT_EQ(loaded[i].value, i < sc.keptRecords ? saved[i].value : factory[i].value)
                << "entry " << i;
        }
        // The completion happens in memory only; the short or damaged file stays as it was until
        // something is saved.
        EXPECT_EQ(readFile(kScheme0), sc.content) << "start-up rewrote the file";
    }
}

// Tries each length from 0 to 8 bytes. Fewer than four bytes give no version, so the schemes are
// rebuilt; four or more give a valid one and the schemes are kept. Either way the file ends up
// with exactly four bytes.
TEST_F(BadInputTest, VersionFilesOfZeroToEightBytes)
{
    const std::string saved = saveBaseline();
    // The length is passed explicitly because the text contains zero bytes, at which a plain C
    // string would end after the first byte.
    const std::string eight("\x08\0\0\0\x08\0\0\0", 8);
    for (size_t size = 0; size <= 8; ++size) {
        SCOPED_TRACE("version file of " + std::to_string(size) + " bytes");
        // Restored every round, since the rounds with an unreadable version replace the scheme
        // file.
        writeFile(kScheme0, saved);
        writeFile(kVersionFile, eight.substr(0, size));
        testsupport::setDebugFlags("4\n"); // warnings print and are logged
        removeFile(kErrorLog);
        {
            Started s(m_module);
            ASSERT_TRUE(s.ok);
        }
        testsupport::setDebugFlags("");
        EXPECT_EQ(readFile(kVersionFile), std::string("\x08\0\0\0", 4))
            << "the version file is rewritten whole";
        const bool readable = size >= 4; // a longer file is read for its first four bytes
        EXPECT_EQ(contains(readFile(kErrorLog), "check the sensor version"), !readable);
        if (readable) {
            EXPECT_EQ(readFile(kScheme0), saved) << "a valid version must keep the saved schemes";
        } else {
            // This works because the baseline holds brightness 77, so a rebuilt factory scheme
            // differs from it.
            EXPECT_NE(readFile(kScheme0), saved) << "an unreadable version rebuilds the schemes";
        }
    }
}

// ---- texts -----------------------------------------------------------------------------------

TEST_F(BadInputTest, PairAndItemTextsNeverOverrunOrCorruptTheRecord)
{
    Started s(m_module);
    ASSERT_TRUE(s.ok);
    const std::vector<KeyVal> before = Peer::array(s.c, 0);
    const std::string saved = readFile(kScheme0);
    struct TextCase {
        const char* name;
        std::string text;
    };
    const std::string brightness = num(KEY_BRIGHTNESS);
    std::string groups;
    // Each group sets brightness to its own index, so the value left in the record afterwards
    // tells how many groups were applied.
    for (int i = 0; i < 100000; ++i) {
        groups += pairs({{KEY_BRIGHTNESS, i}});
    }
    const std::vector<TextCase> cases = {
        {"missing closing", "(" + brightness + ",50"},
        {"missing opening", brightness + ",50)"},
        {"doubled", "(" + pairs({{KEY_BRIGHTNESS, 51}}) + ")"},
        {"huge value", "(" + brightness + ",99999999999999999999)"},
        {"huge key", "(99999999999999999999,1)"},
        {"negative", "(-1,-1)"},
        {"binary", binaryJunk(5000)},
        {"nul inside", pairs({{KEY_BRIGHTNESS, 52}}) + std::string(1, '\0') + pairs({{KEY_SATURATION, 9}})},
        {"100,000 groups", groups},
    };
    for (const TextCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        const int result = s.c.setParameters(tc.text, true);
        // Zero and negative results are both accepted, as some of these texts hold usable groups
        // and others none. What matters is the check below: values may change, but the number of
        // entries and their keys may not.
        EXPECT_LE(result, 0);
        const std::vector<KeyVal> after = Peer::array(s.c, 0);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].key, before[i].key) << "entry " << i << " lost its key";
        }
    }
    // Only as many groups as the scratch array holds are applied: the last brightness is the one
    // of the last group that fitted.
    int lastFitted = -1;
    // This reads what the last case of the table left behind, so the 100,000 groups must stay
    // last. Groups count from 0: if the scratch array holds 100, the last one applied is number
    // 99.
    ASSERT_TRUE(s.c.getParameter(KEY_BRIGHTNESS, lastFitted));
    EXPECT_EQ(lastFitted, static_cast<int>(s.c.keyValSum()) - 1);
    EXPECT_EQ(readFile(kScheme0), saved) << "texts are not saved without a flush";

    std::string items = "(";
    // The same key is asked for 10,000 times. Duplicates are not merged, so the answer must be
    // exactly 10,000 pairs long, far more than the record has entries.
    for (int i = 0; i < 10000; ++i) {
        items += (i ? "," : "") + brightness;
    }
    items += ")";
    std::string out;
    EXPECT_TRUE(s.c.getParameters(items, out));
    EXPECT_EQ(out.size(), 10000 * pairs({{KEY_BRIGHTNESS, lastFitted}}).size());
    for (const std::string& bad : {std::string(), std::string("()"), "(" + brightness, brightness + ")",
                                   keys({KEY_BRIGHTNESS}) + "x", binaryJunk(300)}) {
        // The texts range from no list at all to a valid list with one character behind it. Both
        // readers must refuse them: getParameters with false, SensorCheck with 0.
        std::string text = bad;
        EXPECT_FALSE(s.c.getParameters(bad, out)) << bad.size() << " bytes";
        EXPECT_EQ(s.c.SensorCheck(text), 0);
    }
    std::string two = "(5,2)";
    EXPECT_EQ(s.c.SensorCheck(two), 0) << "a sensor check of two items must not read a third";
}

// ---- module detail text ----------------------------------------------------------------------

TEST_F(BadInputTest, LongDetailTextsAndExtremeSchemeCounts)
{
    // The expected counts follow the reading of the field: the value is cut to nine characters, so
    // 4294967295 is read as 429496729 and clamped to 64, while 0 is refused and gives the default
    // of 4.
    struct DetailCase {
        const char* name;
        std::string detail;
        u32 schemes;
    };
    // Longer than the fixed detail field. A scheme count placed behind it is cut off with the rest
    // and counts as absent, giving 4; placed in front of it, it survives the cut.
    const std::string filler = repeat("(pad=123456789)", 700); // 10,500 characters
    const std::vector<DetailCase> cases = {
        {"max_scheme 0", "(lensId=3)(max_scheme=0)", 4},
        {"max_scheme 1", "(lensId=3)(max_scheme=1)", 1},
        {"max_scheme 4294967295", "(lensId=3)(max_scheme=4294967295)", 64},
        {"max_scheme 99999999999", "(max_scheme=99999999999)", 64},
        {"10,000 characters, field first", "(max_scheme=6)" + filler, 6},
        {"10,000 characters, field beyond the copy", filler + "(max_scheme=6)", 4},
        {"one field of 10,000 characters", "(max_scheme=5)(lensId=" + std::string(10000, '7') + ")", 5},
    };
    for (const DetailCase& dc : cases) {
        SCOPED_TRACE(dc.name);
        testsupport::cleanRoot();
        testsupport::installSampleDevice("ipc");
        ModuleConfigure module = m_module;
        module.setDetail(dc.detail);
        // The parameters text is copied into a fixed field too, so it gets an oversized value in
        // the same start.
        module.setParameters(std::string(10000, 'p'));
        Started s(module);
        ASSERT_TRUE(s.ok);
        // Strictly less than 512, because the terminator needs the last byte of the field.
        EXPECT_LT(Peer::detail(s.c).size(), 512u);
        EXPECT_EQ(s.c.schemeSum(), dc.schemes);
        // At the upper limit this expects 64 files, numbered 0 to 63.
        for (u32 k = 0; k < s.c.schemeSum(); ++k) {
            EXPECT_TRUE(fileExists("/mnt/mtd/code/config_file/sensor1_" + std::to_string(k) + ".cfg")) << k;
        }
        EXPECT_EQ(s.c.setParameter(KEY_BRIGHTNESS, 66, true), 0);
        EXPECT_EQ(s.c.flush(), 0);
    }
}

// With a single user scheme there is no night scheme: the scheduler must not make the factory set
// active, where a host's values would be applied but recorded nowhere.
TEST_F(BadInputTest, SingleSchemeDayNightModeKeepsRecordingHostValues)
{
    ModuleConfigure module = m_module;
    module.setDetail("(lensId=3)(max_scheme=1)");
    Started s(module);
    ASSERT_TRUE(s.ok);
    // With one user scheme, index 1 is already the factory set, which is where a scheduler that
    // simply took the next scheme for the night would land.
    ASSERT_EQ(s.c.schemeSum(), 1u);
    ASSERT_EQ(s.c.setParameter(KEY_SCHEME_MODE, 2, true), 0); // day and night
    ispsim::setDayNight(0, 1);
    // The cycle is called directly in the test's own thread, so the scheduler's decision is
    // complete before the next value is set and no waiting is needed.
    s.c.sensorThread(); // a night cycle
    ASSERT_EQ(s.c.setParameter(KEY_BRIGHTNESS, 61, true), 0);
    ASSERT_EQ(s.c.flush(), 0);
    // The file is read back instead of the record, because a value kept only in memory is exactly
    // the loss this test looks for.
    std::vector<KeyVal> file(s.c.keyValSum());
    u32 read = 0;
    keyValFromFile(kScheme0, file.data(), s.c.keyValSum(), &read);
    ASSERT_EQ(read, s.c.keyValSum());
    bool found = false;
    for (const KeyVal& kv : file) {
        if (kv.key == KEY_BRIGHTNESS) {
            found = true;
            EXPECT_EQ(kv.value, 61u) << "a brightness set with success at night never reached a scheme file";
        }
    }
    // Without this the loop would pass silently on a file that does not contain the key.
    EXPECT_TRUE(found);
}

// ---- storage ---------------------------------------------------------------------------------

using testsupport::ChildChecks;

// With no device files there is no style and so no keys. Each public call must still return, and
// neither the start nor the stop may create the root again.
TEST_F(BadInputTest, MissingDeviceRootStartsAndStopsWithReports)
{
    std::error_code ec;
    std::filesystem::remove_all(testsupport::root(), ec);
    {
        Started s(m_module);
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.c.keyValSum(), 0u);
        int value = 0;
        // The results of these two calls are ignored: with an empty record there is no key to set
        // or read, and the point is that they return.
        s.c.setParameter(KEY_BRIGHTNESS, 50, true);
        s.c.getParameter(KEY_BRIGHTNESS, value);
        std::string all;
        EXPECT_TRUE(s.c.getAllParameters(all));
        (void)s.c.getUIStyleFile();
        const int flushed = s.c.flush();
        EXPECT_TRUE(flushed == 0 || flushed == 507) << "an empty record has no time window: " << flushed;
        EXPECT_TRUE(s.c.resetParameters());
    }
    // Also catches a removal that failed at the top, since its error code is not examined.
    EXPECT_FALSE(std::filesystem::exists(testsupport::root()));
    testsupport::cleanRoot();
}

TEST_F(BadInputTest, MissingParameterFolderKeepsFactoryValuesAndReportsTheSave)
{
    std::error_code ec;
    std::filesystem::remove_all(hostPath(kConfigFolder), ec);
    Started s(m_module);
    ASSERT_TRUE(s.ok);
    const std::vector<KeyVal> factory = Peer::array(s.c, s.c.schemeSum());
    for (u32 k = 0; k < s.c.schemeSum(); ++k) {
        EXPECT_TRUE(Peer::array(s.c, k) == factory) << "scheme " << k << " is not the factory set";
    }
    ASSERT_EQ(s.c.setParameter(KEY_BRIGHTNESS, 71, true), 0);
    // The start reported the missing folder already; clearing the log leaves only what the flush
    // itself reports.
    removeFile(kErrorLog);
    const int result = s.c.flush();
    EXPECT_TRUE(result != 0 || contains(readFile(kErrorLog), "[sensor assert]"))
        << "a failed save went unreported";
    // Once the folder is back, the record is saved whole.
    std::filesystem::create_directories(hostPath(kConfigFolder), ec);
    // There is no new setParameter before this flush: the failed save must have left the change
    // pending, so that a later one still writes it.
    ASSERT_EQ(s.c.flush(), 0);
    const std::vector<KeyVal> record = Peer::array(s.c, 0);
    // A scheme file is the raw bytes of the record, so file and memory can be compared directly.
    EXPECT_EQ(readFile(kScheme0),
              std::string(reinterpret_cast<const char*>(record.data()), record.size() * sizeof(KeyVal)));
}

// The saving part runs in a child process because it gives up its privileges for good; the parent
// keeps them to restore the modes and compare the files.
TEST_F(BadInputTest, ReadOnlyParameterFolderKeepsTheSavedSchemes)
{
    const std::string saved = saveBaseline();
    const std::string savedVersion = readFile(kVersionFile);
    // The log and temporary folders are opened to everyone so that the unprivileged child can
    // still write its reports there.
    chmod(hostPath(kConfigFolder).c_str(), 0555);
    chmod(hostPath("/mnt/mtd/log").c_str(), 0777);
    chmod(hostPath("/tmp").c_str(), 0777);
    for (const std::string& f : {std::string(kScheme0), std::string(kVersionFile)}) {
        // A read-only folder prevents creating and renaming files but not writing into an existing
        // one, so the files are made read-only as well.
        chmod(hostPath(f).c_str(), 0444);
    }
    const testsupport::ChildRun child = testsupport::runInChild([&]() {
        // Root writes anywhere: the child runs as nobody.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            // The group is dropped before the user, since after setuid the process may no longer
            // change its group. 90 lies well above the number of checks below, so it cannot be
            // mistaken for a count of failures.
            return 90;
        }
        ChildChecks check;
        Started s(m_module);
        check.expect(s.ok, "init");
        check.expect(s.c.setParameter(KEY_BRIGHTNESS, 12, true) == 0, "setParameter");
        removeFile(kErrorLog);
        const int result = s.c.flush();
        check.expect(result != 0 || contains(readFile(kErrorLog), "[sensor assert]"),
                     "the failed flush is reported");
        int value = 0;
        check.expect(s.c.getParameter(KEY_BRIGHTNESS, value) && value == 12,
                     "the record keeps the new value");
        return check.failures;
    });
    const int code = child.exitCode();
    const std::string& output = child.output;
    // Restored before the first assertion, because an ASSERT that fails returns at once and would
    // leave a folder that cannot be cleaned.
    chmod(hostPath(kConfigFolder).c_str(), 0755);
    ASSERT_NE(code, 90) << "could not drop privileges";
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(readFile(kScheme0), saved) << "the saved scheme 0 changed";
    EXPECT_EQ(readFile(kVersionFile), savedVersion);
}

// The size limit and the ignored signal apply to a whole process, so they are set in a child and
// cannot affect other tests.
TEST_F(BadInputTest, FullDiskDuringFlushKeepsTheSavedScheme)
{
    const std::string saved = saveBaseline();
    const testsupport::ChildRun child = testsupport::runInChild([&]() {
        ChildChecks check;
        Started s(m_module);
        check.expect(s.ok, "init");
        check.expect(s.c.setParameter(KEY_BRIGHTNESS, 13, true) == 0, "setParameter");
        // From here no file may grow past 16 bytes: the storage is full.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {};
        getrlimit(RLIMIT_FSIZE, &limit);
        struct rlimit full = limit;
        // 16 bytes are two records, so a save can begin and then fail midway; writing over the
        // saved file in place would show up as damage. Only the soft limit is lowered, which lets
        // the process raise it again afterwards.
        full.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &full);
        const int result = s.c.flush();
        // Lifted before the checks, so that their own output is not held to 16 bytes.
        setrlimit(RLIMIT_FSIZE, &limit);
        check.expect(result != 0 || contains(readFile(kErrorLog), "[sensor assert]"),
                     "the failed flush is reported");
        std::vector<KeyVal> loaded(s.c.keyValSum());
        u32 read = 0;
        keyValFromFile(kScheme0, loaded.data(), s.c.keyValSum(), &read);
        // The child checks that the file still loads to its full count; the parent then compares
        // the bytes.
        check.expect(read == s.c.keyValSum(), "the saved scheme still loads whole");
        return check.failures;
    });
    const int code = child.exitCode();
    const std::string& output = child.output;
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(readFile(kScheme0), saved) << "the saved scheme 0 changed";
    EXPECT_TRUE(testsupport::fileExists(kScheme0));
}

// At a debug level above 5 a factory reset reads the module list again; a broken list, one nested
// a million levels deep or one without this machine's entry must still leave a started controller
// with the same module. Each case runs in a child, so that a crash shows as that case's failure.
TEST_F(BadInputTest, FactoryResetWithABrokenModuleList)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"binary", binaryJunk(700)},
        {"truncated", "<moduleConfig><module hardwareModel="},
        {"empty", ""},
        {"nested a million levels", "<moduleConfig>" + repeat("<module>", 1000000)},
        {"no entry for this machine",
         "<moduleConfig><module hardwareModel=\"other\" hardwareCode=\"x\" id=\"9\"/></moduleConfig>"},
    };
    for (const auto& mc : cases) {
        SCOPED_TRACE(mc.first);
        testsupport::cleanRoot();
        testsupport::installSampleDevice("ipc");
        const testsupport::ChildRun child = testsupport::runInChild([&]() {
            ChildChecks check;
            Started s(m_module);
            check.expect(s.ok, "init");
            const int sensorType = s.c.getSensorType();
            // The list is broken after the start has succeeded, so the reset is the step that
            // meets it.
            writeFile(kModuleList, mc.second);
            testsupport::setDebugFlags("6\n");
            check.expect(s.c.resetParameters(), "resetParameters");
            testsupport::setDebugFlags("");
            check.expect(s.c.getSensorStatus(), "started again");
            // The type noted before the reset must come back, which shows that the reset fell back
            // on the module it already had.
            check.expect(s.c.getSensorType() == sensorType, "the same module");
            int scheme = -1;
            check.expect(s.c.getParamScheme(scheme) && scheme == 0, "scheme 0 active");
            check.expect(s.c.setParameter(KEY_BRIGHTNESS, 44, true) == 0 && s.c.flush() == 0,
                         "set and flush");
            return check.failures;
        });
        const int code = child.exitCode();
        const std::string& output = child.output;
        // Only the last 2000 characters are shown, as a crash is explained by the end of the
        // output.
        const size_t tail = output.size() > 2000 ? output.size() - 2000 : 0;
        // An exit code above 128 stands for 128 plus the signal number, so 139 is reported as
        // signal 11.
        EXPECT_EQ(code, 0) << (code > 128 ? "the process ended with signal " + std::to_string(code - 128)
                                          : "")
                           << "\n..." << output.substr(tail);
    }
}

// ---- the video side --------------------------------------------------------------------------

TEST_F(BadInputTest, VideoSideThatRefusesEverything)
{
    // Built by hand instead of through Started, because the refusals must be in place before init
    // makes its first notifications.
    testsupport::RecordingVideo video;
    video.setNotifyResult(-1);
    // Far more busy answers than the style call will ask for, so its wait ends by the poll limit
    // and takes about 30 * 50 ms = 1.5 seconds.
    video.setBusyAnswers(1 << 30);
    ISensorController c;
    c.setChannelID(1);
    c.setVideoStreamModule(&video);
    ASSERT_TRUE(c.init(m_module));
    EXPECT_FALSE(c.getUIStyleFile().empty()) << "the style is built after the waits";
    // The poll counter is tested before the video side is asked, so a 31st question is not put.
    // The exact count also shows that init does not ask.
    EXPECT_EQ(video.busyQueries(), 30);

    struct VideoCase {
        const char* name;
        int key;
        int value;
        // When a refusal stops the engine the result is the negated key, so -2368 names the
        // setting that failed.
        int result;    // of setParameter
        bool recorded; // the record then holds the value
    };
    const std::vector<VideoCase> cases = {
        {"WDR mode: the refusal stops the engine", 2368, 1, -2368, false},
        {"mirror: reported, the ISP still applies it", 2384, 1, 0, true},
        {"image offset: the refusal stops the engine", 2436, 3, -2436, false},
        {"test key: video only, never a failure", 190, 4, 0, true},
    };
    // Looks the key up in the scheme that is active at the time of the call. When it is absent the
    // function returns false and leaves value untouched.
    auto recorded = [&c](int key, u32& value) {
        for (const KeyVal& kv : Peer::array(c, static_cast<u32>(Peer::curScheme(c)))) {
            if (kv.key == static_cast<u32>(key)) {
                value = kv.value;
                return true;
            }
        }
        return false;
    };
    for (const VideoCase& vc : cases) {
        SCOPED_TRACE(vc.name);
        u32 before = 0;
        const bool inRecord = recorded(vc.key, before);
        EXPECT_EQ(c.setParameter(vc.key, vc.value, true), vc.result);
        u32 after = 0;
        // Keys that the record does not hold are checked by their result alone. For the others a
        // refused change must leave the old value, which is why it was read before the call.
        if (inRecord && recorded(vc.key, after)) {
            EXPECT_EQ(after, vc.recorded ? static_cast<u32>(vc.value) : before);
        }
    }
    EXPECT_EQ(c.flush(), 0);
    const std::vector<KeyVal> record = Peer::array(c, 0);
    // After the refusals, memory and file must still agree byte for byte, so a refused value has
    // not reached one without the other.
    EXPECT_EQ(readFile(kScheme0),
              std::string(reinterpret_cast<const char*>(record.data()), record.size() * sizeof(KeyVal)));
    c.uinit();
}

} // namespace
