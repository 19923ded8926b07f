// sensorctl's promise about bad input: a command list is checked whole before anything runs, so
// exit status 2 means that no file under the device root changed.
#include "KeyCodes.h"
#include "sensorctl_harness.h"

#include <sys/stat.h>

namespace
{

using namespace sensorctl_test;
using testsupport::pairs;

TEST_F(SensorctlTest, BadCommandListsChangeNoFileAndSayWhatIsWrongInOneLine)
{
    ASSERT_EQ(run({"set", "--save", "brightness=61"}).status, 0);
    const std::string notScheme = m_work + "/three-bytes.cfg";
    std::ofstream(notScheme) << "abc";
    writeDevice(kDebugFlags, "3\n");
    const std::string before = digests();
    ASSERT_TRUE(contains(before, "./mnt/mtd/code/config_file/sensor1_0.cfg")) << before;

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    };
    // clang-format off
    const Case cases[] = {
        {"unknown command", {"sett", "brightness=1"}, "unknown command; did you mean set?"},
        {"unknown option", {"--trcae", "info"}, "unknown option --trcae; did you mean --trace?"},
        {"option value", {"--time", "25:00", "info"}, "--time 25:00"},
        {"option after the command", {"set", pairs({{KEY_BRIGHTNESS, 62}}), ";", "--trace", "flush"}, "before the first command"},
        {"argument count", {"set", "brightness=62", ";", "wait"}, "usage: wait N"},
        {"malformed pair text", {"set", "(" + testsupport::num(KEY_BRIGHTNESS) + ",62", ";", "flush"}, "malformed pair text"},
        {"value not a number", {"set", "brightness=62", ";", "set", "contrast=lots"}, "\"lots\" of KEY_CONTRAST"},
        {"mistyped key name", {"set", "brightnes=62", ";", "flush"}, "did you mean KEY_BRIGHTNESS?"},
        {"unknown key number", {"set", pairs({{KEY_BRIGHTNESS, 62}}) + "(99999,1)", ";", "flush"}, "unknown key 99999"},
        {"key after a flush", {"set", "brightness=62", ";", "flush", ";", "set", "foo=1"}, "unknown key \"foo\""},
        {"value above the style's range",
         {"set", "brightness=62", ";", "flush", ";", "set", "brightness=500"},
         KEY_LABEL(KEY_BRIGHTNESS) + " allows 0 to 100"},
        {"value off the shutter ladder", {"set", "--save", "max_shutter=3"}, "allows one of 1 (1/1), 2 (1/2), 4 (1/4), 8 (1/8),"},
        {"save without recording", {"set", "--save", "--no-record", "brightness=62"}, "cannot go with --no-record"},
        {"scheme beyond any device", {"set", "brightness=62", ";", "scheme", "42"}, "scheme 42 is out of range"},
        {"scheme beyond this device", {"set", "brightness=62", ";", "scheme", "9", ";", "flush"},
         "channel 1 has schemes 0 to 4"},
        {"channel option", {"--channel", "3", "set", pairs({{KEY_BRIGHTNESS, 62}})}, "channel 3"},
        {"channel command", {"set", "brightness=62", ";", "channel", "2", ";", "flush"}, "channels 1 to 1"},
        {"not a scheme file", {"set", "brightness=62", ";", "dump", notScheme}, "is not a scheme file"},
        {"style into a missing folder", {"set", "brightness=62", ";", "style", "--out", m_work + "/no/such/ui.xml"},
         "not a file in an existing folder"},
        {"fresh with a mistyped key", {"--fresh", "set", "brightnes=1"}, "did you mean KEY_BRIGHTNESS?"},
        {"mistyped sensor check", {"set", "brightness=62", ";", "sensor-check", "5", "x", "0"}, "is not a number"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Outcome result = run(c.args);
        EXPECT_EQ(result.status, 2) << c.name;
        const std::vector<std::string> errLines = lines(result.err);
        ASSERT_EQ(errLines.size(), 1u) << c.name << ":\n" << result.err;
        EXPECT_EQ(errLines[0].find("sensorctl: "), 0u) << c.name << ": " << errLines[0];
        EXPECT_TRUE(contains(errLines[0], c.says)) << c.name << ": " << errLines[0];
        EXPECT_FALSE(contains(result.out, "sent")) << c.name << ":\n" << result.out;
        EXPECT_EQ(digests(), before) << c.name << " changed a file";
    }
}

// The roots a refusal must leave as they are, byte for byte.
enum class RootKind { kNormal, kDamaged, kEmpty, kSpecial };

class RootsTest : public SensorctlTest
{
  protected:
    // kNormal: a saved value. kDamaged: a 3-byte version file, a cut scheme 1, no scheme 2, a
    // temporary file of an interrupted save, an error log. kEmpty: an empty folder. kSpecial: the
    // debug flag file a link to scheme 0's file, scheme 3 a FIFO.
    void makeRoot(RootKind kind)
    {
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        if (kind == RootKind::kEmpty) {
            return;
        }
        ASSERT_EQ(run({"set", "--save", "brightness=61"}).status, 0);
        if (kind == RootKind::kDamaged) {
            writeDevice(kVersionFile, "abc");
            fs::resize_file(m_root + kScheme1, 20);
            fs::remove(m_root + kScheme2);
            writeDevice(kScheme0 + ".tmp", "half a save");
            writeDevice(kErrorLog, "an old entry\n");
        } else if (kind == RootKind::kSpecial) {
            fs::remove(m_root + kDebugFlags);
            fs::create_symlink(m_root + kScheme0, m_root + kDebugFlags);
            fs::remove(m_root + kScheme3);
            ASSERT_EQ(mkfifo((m_root + kScheme3).c_str(), 0644), 0);
        }
    }

    const std::string kVersionFile = "/mnt/mtd/code/config_file/snsversion.cfg";
};

// A refusal, exit 2, means nothing under the root changed: not the scheme files a start would
// repair, not the error log, not --fresh's wipe or --log's file, not the debug flag file.
TEST_F(RootsTest, EveryRefusalOnEveryKindOfRootExits2AndChangesNothing)
{
    const std::string log = m_work + "/asked.log";
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // clang-format off
    const Case cases[] = {
        {"value above the live range", {"set", "brightness=62", ";", "set", "brightness=500"}},
        {"value off the shutter ladder", {"set", "--save", "max_shutter=3"}},
        {"unknown key number", {"set", pairs({{KEY_BRIGHTNESS, 62}}) + "(99999,1)"}},
        {"scheme beyond this device", {"scheme", "9"}},
        {"channel beyond this device", {"channel", "2", ";", "flush"}},
        {"fresh with a value out of range", {"--fresh", "set", "brightness=500"}},
        {"log with a value out of range", {"--log", log, "set", "--save", "brightness=500"}},
        {"log with an unknown key to look at", {"--log", log, "get", "99999"}},
        {"debug with a value out of range", {"--debug", "7", "set", "brightness=500"}},
        {"window past 24:00", {"windows", "1", "22:00-25:00"}},
        {"an empty list item", {"set", "brightness=1,,contrast=2"}},
        {"dump of a folder", {"dump", "/mnt"}},
    };
    // clang-format on
    for (RootKind kind : {RootKind::kNormal, RootKind::kDamaged, RootKind::kEmpty, RootKind::kSpecial}) {
        makeRoot(kind);
        const std::string before = digests();
        for (const Case& c : cases) {
            const Outcome result = run(c.args);
            const std::string label =
                std::string(c.name) + " on root kind " + std::to_string(static_cast<int>(kind));
            EXPECT_EQ(result.status, 2) << label << ":\n" << result.err;
            EXPECT_EQ(lines(result.err).size(), 1u) << label << ":\n" << result.err;
            EXPECT_EQ(digests(), before) << label << " changed the root";
            EXPECT_FALSE(fs::exists(log)) << label << " made the --log file";
        }
    }
}

// The debug flag file is sensorctl's own write into the root: a link or a FIFO there is refused,
// never followed or opened.
TEST_F(RootsTest, TheDebugFlagFileIsNeverALinkOrAFifo)
{
    makeRoot(RootKind::kSpecial);
    const std::string scheme0 = device(kScheme0);
    const Outcome linked = run({"--debug", "7", "info"});
    EXPECT_EQ(linked.status, 2);
    EXPECT_TRUE(contains(linked.err, "is a link")) << linked.err;
    EXPECT_EQ(device(kScheme0), scheme0);

    fs::remove(m_root + kDebugFlags);
    ASSERT_EQ(mkfifo((m_root + kDebugFlags).c_str(), 0644), 0);
    const Outcome fifo = run({"--debug", "7", "info"}); // would hang if the FIFO were opened
    EXPECT_EQ(fifo.status, 2);
    EXPECT_TRUE(contains(fifo.err, "not a regular file")) << fifo.err;
}

// Inspection reads the files as the next start would and writes nothing; its verdicts and status
// say what that start would do.
TEST_F(RootsTest, InspectingADamagedDeviceChangesNothingAndSaysWhatAStartWouldDo)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // clang-format off
    const Case cases[] = {
        {"check", {"check"}, 1, "rebuilt: too short to hold a version"},
        {"files", {"files"}, 0, "rebuilt"},
        {"dump of the cut file", {"dump", "1"}, 2, "is not a scheme file"},
        {"dump of the missing file", {"dump", kScheme2}, 2, "no such file"},
        {"diff", {"diff", "0", "3"}, 1, ""},
        {"controls", {"controls"}, 0, "KEY_BRIGHTNESS"},
        {"info and get", {"info", ";", "get", "brightness"}, 0, KEY_LABEL(KEY_BRIGHTNESS)},
    };
    // clang-format on
    makeRoot(RootKind::kDamaged);
    const std::string before = digests();
    for (const Case& c : cases) {
        const Outcome result = run(c.args);
        EXPECT_EQ(result.status, c.status) << c.name << ":\n" << result.out << result.err;
        EXPECT_TRUE(contains(result.out + result.err, c.says)) << c.name << ":\n" << result.out << result.err;
        EXPECT_EQ(digests(), before) << c.name << " changed the root";
    }

    // A missing scheme file under a good version file: check says a start makes it, and makes
    // nothing itself; the next start that runs a change does make it.
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    ASSERT_EQ(run({"set", "--save", "brightness=61"}).status, 0);
    fs::remove(m_root + kScheme2);
    const Outcome check = run({"check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(contains(check.out, "missing")) << check.out;
    EXPECT_FALSE(fs::exists(m_root + kScheme2));
    ASSERT_EQ(run({"set", "brightness=62"}).status, 0);
    EXPECT_TRUE(fs::exists(m_root + kScheme2));
    EXPECT_EQ(run({"check"}).status, 0);
}

// A refusal names the part that is wrong: the time, not the scheme; what the path is, not "no such
// file"; the empty item.
TEST_F(SensorctlTest, ARefusalNamesThePartThatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // clang-format off
    const Case cases[] = {
        {{"windows", "1", "22:00-25:00"}, "time 25:00 of the window 22:00-25:00"},
        {{"windows", "7", "22:00-23:00"}, "scheme 7: a window belongs to a user scheme, 0 to 3"},
        {{"dump", m_work}, "a folder, not a scheme file"},
        {{"dump", "/dev/zero"}, "a device file, not a scheme file"},
        {{"set", "a=1,,b=2"}, "\"a=1,,b=2\" has an empty item"},
        {{"get", "brightness,,contrast"}, "has an empty item"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Outcome result = run(c.args);
        EXPECT_EQ(result.status, 2) << c.says;
        EXPECT_TRUE(contains(result.err, c.says)) << c.says << ":\n" << result.err;
    }
    // A word's last comma before the next word is not an empty item.
    EXPECT_EQ(run({"set", "brightness=60,", "contrast=40"}).status, 0);
}

// What a run changes but no file keeps is said, as set says it of an unsaved value.
TEST_F(SensorctlTest, SchemeModeAndWindowChangesSayWhetherTheNextRunKeepsThem)
{
    const Outcome scheme = run({"scheme", "2", ";", "mode", "0"});
    ASSERT_EQ(scheme.status, 0) << scheme.err;
    EXPECT_EQ(countOf(scheme.out, "not kept:"), 2) << scheme.out;
    EXPECT_TRUE(contains(scheme.out, "the next run starts in the scheme its scheduler chooses"))
        << scheme.out;

    const Outcome recorded = run({"windows", "1", "18:00-24:00"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_TRUE(contains(recorded.out, "not saved: " + kScheme1)) << recorded.out;
    const std::string unsaved = device(kScheme1);

    // --save saves the active scheme; another scheme's window is refused with the way to save it.
    const Outcome other = run({"windows", "--save", "1", "18:00-24:00"});
    EXPECT_EQ(other.status, 1);
    EXPECT_TRUE(contains(other.err, "switch to scheme 1 first")) << other.err;
    EXPECT_EQ(device(kScheme1), unsaved);
    const Outcome saved =
        run({"mode", "0", ";", "scheme", "1", ";", "windows", "--save", "1", "18:00-24:00"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(holdsPair(device(kScheme1), KEY_SCHEME_START_HOUR, 18)) << saved.out;
}

TEST_F(SensorctlTest, AMistypedRootIsRefusedAndNotCreated)
{
    const std::string missing = m_work + "/nonexistent/deeper/root";
    // The last argument keeps commandLine() from adding the case's own --root, which exists and
    // would defeat the test.
    const Outcome refused = run({"--root", missing, "info"}, "", false);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "sensorctl: the root " + missing +
                               " does not exist; add --create to make a new device there\n");
    // Looks at the topmost missing folder, so a path made only in part is caught as well.
    EXPECT_FALSE(fs::exists(m_work + "/nonexistent"));

    // With --create the same path gets all three missing levels; --log is given by hand because
    // commandLine() adds it only together with its own root.
    const Outcome created =
        run({"--root", missing, "--create", "--log", m_work + "/library.log", "info"}, "", false);
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_TRUE(fs::exists(missing + kScheme0));
}

// Checked whole means: when a later command fails at run time, the earlier ones did run, and the
// status and the message say so.
TEST_F(SensorctlTest, AFailureAfterOthersRanSaysWhatRanAndExits1)
{
    ASSERT_EQ(run({"info"}).status, 0);
    // A time window that ends before it starts: the flush is refused by the library, not by us.
    const std::string endsBeforeItStarts = pairs({{KEY_SCHEME_START_HOUR, 10}, {KEY_SCHEME_END_HOUR, 8}});
    const Outcome result = run({"set", endsBeforeItStarts, ";", "flush"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(contains(result.err, "sensorctl: flush: scheme 0 not saved (code 507)")) << result.err;
    EXPECT_TRUE(contains(result.err, "stopped at command 2 of 2; already ran: set " + endsBeforeItStarts))
        << result.err;
}

TEST_F(SensorctlTest, ForceSendsAnOutOfRangeValueAsGiven)
{
    const Outcome result = run({"--trace", "set", "--force", "brightness=500"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, ISP_SET(KEY_BRIGHTNESS, 500))) << result.out;
}

TEST_F(SensorctlTest, KeysAreFullNamesOfAnyCaseAndPairsMayBeCommaSeparated)
{
    const Outcome result = run({"set", "key_mixstream_distance_height_offset=3,Brightness=66", ";", "get",
                                "KEY_MIXSTREAM_DISTANCE_HEIGHT_OFFSET,brightness"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "KEY_MIXSTREAM_DISTANCE_HEIGHT_OFFSET (")) << result.out;
    EXPECT_TRUE(contains(result.out, KEY_COLUMN(KEY_BRIGHTNESS) + "= 66")) << result.out;
}

TEST_F(SensorctlTest, HelpAndVersionExit0)
{
    for (const char* option : {"--help", "-h"}) {
        const Outcome result = run({option}, "", false);
        EXPECT_EQ(result.status, 0) << option;
        EXPECT_TRUE(contains(result.out, "usage: sensorctl [options] command")) << option << ":\n"
                                                                                << result.out;
    }
    const Outcome version = run({"--version"}, "", false);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.find("sensorctl "), 0u) << version.out;

    // The manual page is written from the tables help prints: every command and option of help is
    // in it, with the same summary.
    const Outcome help = run({"--help"}, "", false);
    const Outcome manual = run({"--manual-page"}, "", false);
    ASSERT_EQ(manual.status, 0);
    EXPECT_EQ(manual.out.find(".TH SENSORCTL 1"), 0u) << manual.out;
    const auto unroff = [](std::string text) {
        for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) {
            text.erase(at, 1);
        }
        return text;
    };
    const std::string page = unroff(manual.out);
    int options = 0;
    for (const std::string& line : lines(help.out)) {
        // "  --trace         show the ISP calls ...": the text after the option's gap.
        const std::size_t gap = line.find("  ", 4);
        if (line.compare(0, 4, "  --") == 0 && gap != std::string::npos) {
            ++options;
            // The default root is this build's in help and the installed one in the manual.
            std::string said = line.substr(line.find_first_not_of(' ', gap));
            said = said.substr(0, std::min<std::size_t>(said.find(" (default /"), 30));
            EXPECT_TRUE(contains(page, said)) << "the manual lacks the option text: " << said;
        }
    }
    EXPECT_GT(options, 10) << help.out;
    const Outcome json = run({"--json", "help"}, "", false);
    int commands = 0;
    for (std::size_t at = json.out.find("\"summary\":\""); at != std::string::npos;
         at = json.out.find("\"summary\":\"", at + 1)) {
        ++commands;
        const std::size_t end = json.out.find('"', at + 11);
        const std::string summary = json.out.substr(at + 11, std::min<std::size_t>(end - at - 11, 30));
        EXPECT_TRUE(contains(page, summary)) << "the manual lacks the command: " << summary;
    }
    EXPECT_GT(commands, 20) << json.out;
}

// Every option's value is read where it is given, in both forms, and a value it does not take is
// refused with the option's own line before anything starts.
TEST_F(SensorctlTest, OptionValuesAreReadInBothFormsAndRefusedWithTheirOwnLine)
{
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    // clang-format off
    const Case refusals[] = {
        {{"--root=", "info"}, "sensorctl: --root needs a folder"},
        {{"--device", "tv", "info"}, "sensorctl: --device tv: unknown device, use one of ipc, dome, lpr, thermal"},
        {{"--channel=9", "info"}, "sensorctl: --channel 9: expected a channel number from 1 to 8"},
        {{"--time", "7h", "info"}, "sensorctl: --time 7h: expected HH:MM from 00:00 to 23:59"},
        {{"--debug", "x", "info"}, "sensorctl: --debug x: expected a debug level such as 7"},
        {{"--speed=2000", "info"}, "sensorctl: --speed 2000: expected a time scale from 0 to 1000, such as 0.01"},
        {{"--log=", "info"}, "sensorctl: --log needs a file"},
        {{"--json=1", "info"}, "sensorctl: --json takes no value"},
        {{"--channel"}, "sensorctl: --channel needs a value"},
    };
    // clang-format on
    for (const Case& c : refusals) {
        const Outcome result = run(c.args, "", false);
        EXPECT_EQ(result.status, 2) << c.line;
        EXPECT_EQ(result.err, std::string(c.line) + "\n");
        EXPECT_EQ(result.out, "");
    }
    const Outcome joined = run({"--time=07:05", "--speed=0", "demo"});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_TRUE(contains(joined.out, "at 07:05 device time")) << joined.out;
}

} // namespace
