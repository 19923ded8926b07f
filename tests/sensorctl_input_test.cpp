// sensorctl's promise about bad input: a command list is checked whole before anything runs, so
// exit status 2 means that no file under the device root changed.
#include "sensorctl_harness.h"

namespace
{

using namespace sensorctl_test;

// Every row runs in its own sensorctl process on the same device root, so the digests taken once
// before the loop are the reference for them all, and a file changed by one row would fail the
// later rows too. Many rows put a good set before the bad command: a host that ran commands as it
// read them would already have sent 62 when it met the mistake.
TEST_F(SensorctlTest, BadCommandListsChangeNoFileAndSayWhatIsWrongInOneLine)
{
    // Saves a value other than the rows' 62, so a set and flush that slipped through would alter
    // the scheme file and its digest.
    ASSERT_EQ(run({"set", "--save", "brightness=61"}).status, 0);
    // Lies beside the device root, not in it, so digests() leaves it out; three bytes are less
    // than one 8-byte record.
    const std::string notScheme = m_work + "/three-bytes.cfg";
    std::ofstream(notScheme) << "abc";
    writeDevice(kDebugFlags, "3\n");
    const std::string before = digests();
    // digests() gives empty text when its command fails or finds nothing, and two empty texts
    // would compare equal for each row.
    ASSERT_TRUE(contains(before, "./mnt/mtd/code/config_file/sensor1_0.cfg")) << before;

    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    // clang-format off
    const Case cases[] = {
        {"unknown command", {"sett", "brightness=1"}, "unknown command; did you mean set?"},
        {"unknown option", {"--trcae", "info"}, "unknown option --trcae; did you mean --trace?"},
        {"option value", {"--time", "25:00", "info"}, "--time 25:00"},
        {"option after the command", {"set", "(34,62)", ";", "--trace", "flush"}, "before the first command"},
        {"argument count", {"set", "brightness=62", ";", "wait"}, "usage: wait N"},
        {"malformed pair text", {"set", "(34,62", ";", "flush"}, "malformed pair text"},
        {"value not a number", {"set", "brightness=62", ";", "set", "contrast=lots"}, "\"lots\" of KEY_CONTRAST"},
        {"mistyped key name", {"set", "brightnes=62", ";", "flush"}, "did you mean KEY_BRIGHTNESS?"},
        {"unknown key number", {"set", "(34,62)(99999,1)", ";", "flush"}, "unknown key 99999"},
        {"key after a flush", {"set", "brightness=62", ";", "flush", ";", "set", "foo=1"}, "unknown key \"foo\""},
        {"value above the style's range",
         {"set", "brightness=62", ";", "flush", ";", "set", "brightness=500"},
         "KEY_BRIGHTNESS (34) allows 0 to 100"},
        {"value off the shutter ladder", {"set", "--save", "max_shutter=3"}, "allows one of 1, 2, 4, 8,"},
        {"save without recording", {"set", "--save", "--no-record", "brightness=62"}, "cannot go with --no-record"},
        {"scheme beyond any device", {"set", "brightness=62", ";", "scheme", "42"}, "scheme 42 is out of range"},
        {"scheme beyond this device", {"set", "brightness=62", ";", "scheme", "9", ";", "flush"},
         "channel 1 has schemes 0 to 4"},
        {"channel option", {"--channel", "3", "set", "(34,62)"}, "channel 3"},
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
        // A crash cannot pass for a refusal: run() then gives -1 or the shell's 128 plus the
        // signal number.
        EXPECT_EQ(result.status, 2) << c.name;
        const std::vector<std::string> errLines = lines(result.err);
        // Ends the whole test, not just this row, because the checks below index errLines[0].
        ASSERT_EQ(errLines.size(), 1u) << c.name << ":\n" << result.err;
        EXPECT_EQ(errLines[0].find("sensorctl: "), 0u) << c.name << ": " << errLines[0];
        EXPECT_TRUE(contains(errLines[0], c.says)) << c.name << ": " << errLines[0];
        // Digests cannot show a value that reached only the ISP; the word "sent", which set prints
        // beside such a pair, can.
        EXPECT_FALSE(contains(result.out, "sent")) << c.name << ":\n" << result.out;
        EXPECT_EQ(digests(), before) << c.name << " changed a file";
    }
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
    const Outcome result = run({"set", "(8001,10)(8003,8)", ";", "flush"});
    // Status 1 marks a failure while running, unlike the 2 of a refused list. Set accepts the
    // hours 10 and 8 one by one; only together are they wrong, which the flush finds.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(contains(result.err, "sensorctl: flush: scheme 0 not saved (code 507)")) << result.err;
    EXPECT_TRUE(contains(result.err, "stopped at command 2 of 2; already ran: set (8001,10)(8003,8)"))
        << result.err;
}

TEST_F(SensorctlTest, ForceSendsAnOutOfRangeValueAsGiven)
{
    const Outcome result = run({"--trace", "set", "--force", "brightness=500"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The trace shows 500 itself, so --force neither clamps the value to the style's 100 nor drops
    // it.
    EXPECT_TRUE(contains(result.out, "isp   ch0 SET 34 = 500 -> 0  KEY_BRIGHTNESS")) << result.out;
}

TEST_F(SensorctlTest, KeysAreFullNamesOfAnyCaseAndPairsMayBeCommaSeparated)
{
    const Outcome result = run({"set", "key_mixstream_distance_height_offset=3,Brightness=66", ";", "get",
                                "KEY_MIXSTREAM_DISTANCE_HEIGHT_OFFSET,brightness"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Only the name and the opening bracket are compared, so the key's number is left open here.
    EXPECT_TRUE(contains(result.out, "KEY_MIXSTREAM_DISTANCE_HEIGHT_OFFSET (")) << result.out;
    EXPECT_TRUE(contains(result.out, "KEY_BRIGHTNESS (34)                  = 66")) << result.out;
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
}

} // namespace
