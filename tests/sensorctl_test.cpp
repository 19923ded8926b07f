// The command-line host driven as a person drives it: single commands, a piped shell session, JSON.
#include "KeyCodes.h"
#include "sensorctl_harness.h"

namespace
{

using namespace sensorctl_test;
using testsupport::keys;
using testsupport::num;
using testsupport::pairs;

// Follows a value the whole way: set changes the record in memory, get reads it in the same run,
// flush writes it to scheme 0's file, and a second process gets it from there. Without the flush
// the second process would still see the old values, because set alone saves nothing.
TEST_F(SensorctlTest, SetThenGetRoundTripsInOneRunAndAcrossRunsAfterFlush)
{
    // One argument carries two pairs back to back, the first with its key as a number and the
    // second with its key as a name, so a single set has to parse both spellings.
    const Outcome first = run({"set", pairs({{KEY_BRIGHTNESS, 61}}) + "(saturation,72)", ";", "get",
                               keys({KEY_BRIGHTNESS, KEY_SATURATION}), ";", "flush"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The run that makes the device root says so on standard error, hence an exact text here and
    // not an empty string. Tests that need standard error empty, or count its lines, run info
    // first.
    EXPECT_EQ(first.err, "sensorctl: made the device root " + m_root + " from the ipc sample device\n");
    EXPECT_NE(first.out.find(KEY_COLUMN(KEY_BRIGHTNESS) + "= 61"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find(KEY_COLUMN(KEY_SATURATION) + "= 72"), std::string::npos) << first.out;

    const std::string file = device(kScheme0);
    EXPECT_TRUE(holdsPair(file, KEY_BRIGHTNESS, 61));
    EXPECT_TRUE(holdsPair(file, KEY_SATURATION, 72));

    // A new process reads the scheme file back.
    const Outcome second = run({"get", "brightness", "KEY_SATURATION"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find(KEY_COLUMN(KEY_BRIGHTNESS) + "= 61"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find(KEY_COLUMN(KEY_SATURATION) + "= 72"), std::string::npos) << second.out;
}

// Items are named as the style names them: set takes a name in any case, the views and JSON give
// the value and its name.
TEST_F(SensorctlTest, ItemsGoByTheStylesNames)
{
    const Outcome set = run({"--trace", "set", "--save", "mirror=Horizontal", ";", "get", "mirror"});
    ASSERT_EQ(set.status, 0) << set.err;
    // The name is resolved before anything is sent: the ISP gets 1 for Horizontal, and the scheme
    // file below holds the same number.
    EXPECT_TRUE(contains(set.out, ISP_SET(KEY_MIRROR, 1))) << set.out;
    EXPECT_TRUE(contains(set.out, KEY_COLUMN(KEY_MIRROR) + "= 1 (Horizontal)")) << set.out;
    EXPECT_TRUE(holdsPair(device(kScheme0), KEY_MIRROR, 1));

    // Typed in lower case, vertical must still find value 2, and the JSON gives the style's
    // spelling, Vertical, not the typed one.
    const Outcome json = run({"--json", "set", "mirror=vertical", ";", "controls"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(contains(json.out, "\"value\":2,\"item\":\"Vertical\"")) << json.out;
    EXPECT_TRUE(contains(json.out, "{\"value\":1,\"name\":\"Horizontal\"}")) << json.out;
    const Outcome text = run({"controls"});
    EXPECT_TRUE(contains(text.out, "one of 0 (Off), 1 (Horizontal), 2 (Vertical), 3 (Both)")) << text.out;

    // Neither refused set below may change what is stored, so the digests are taken here and
    // compared again after both.
    const std::string before = digests();
    const Outcome near = run({"set", "mirror=Horizantal"});
    EXPECT_EQ(near.status, 2);
    EXPECT_TRUE(contains(near.err, "names no item: one of 0 (Off)")) << near.err;
    EXPECT_TRUE(contains(near.err, "did you mean Horizontal?")) << near.err;
    const Outcome unnamed = run({"set", "brightness=bright"});
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_TRUE(contains(unnamed.err, "the key has no named items")) << unnamed.err;
    EXPECT_EQ(digests(), before);
}

// The library's own lines are dropped unless asked for: kept with --log, shown with --verbose.
TEST_F(SensorctlTest, TheLibrarysLinesGoWhereTheUserChooses)
{
    // Makes the device root beforehand; otherwise the message about making it would end up in the
    // standard error that is compared with an empty string below.
    ASSERT_EQ(run({"info"}).status, 0);
    writeDevice(kDebugFlags, "7\n"); // the library reports everything
    // With the flags at 7 the library has lines to report, but neither --log nor --verbose is
    // given, so none may show on either stream.
    const Outcome quiet = run({"--root", m_root, "set", "brightness=62"}, "", false);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_FALSE(contains(quiet.out, "[sensor")) << quiet.out;
    EXPECT_FALSE(contains(quiet.out, "@@")) << quiet.out;

    const Outcome shown = run({"--root", m_root, "--verbose", "set", "brightness=62"}, "", false);
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The library's lines go to standard error even when asked for, which keeps standard output
    // for the command's own result.
    EXPECT_TRUE(contains(shown.err, "[sensor")) << shown.err;
    EXPECT_FALSE(contains(shown.out, "[sensor")) << shown.out;

    const std::string log = m_work + "/kept.log";
    const Outcome kept = run({"--root", m_root, "--log", log, "set", "brightness=62"}, "", false);
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    EXPECT_TRUE(contains(readFile(log), "[sensor")) << readFile(log);
}

TEST_F(SensorctlTest, IspLogNamesACommandThatNoKeyCarries)
{
    // The day/night state is read by command 153, which is not in the key-command map.
    const Outcome out = run({"night", ";", "isp-log", "1"});
    ASSERT_EQ(out.status, 0) << out.err;
    // The entry must carry the name DN_STATE although no key gives one for this command.
    EXPECT_NE(out.out.find("GET 153 = 1 -> 0  DN_STATE"), std::string::npos) << out.out;
}

// Changes one key and flushes, then compares the file's size with that of scheme 1, which nobody
// touched. Equal sizes show that flush writes the full set of pairs and not just the changed one.
TEST_F(SensorctlTest, FlushWritesTheWholeSchemeAsTheFileOfAnUntouchedScheme)
{
    const Outcome made = run({"info"}); // the first start creates every scheme file from the factory set
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string untouched = device(kScheme1);
    ASSERT_FALSE(untouched.empty());
    // A stored pair takes 8 bytes, so a file of whole pairs leaves no remainder.
    ASSERT_EQ(untouched.size() % 8, 0u);

    const Outcome flushed = run({"--json", "set", pairs({{KEY_BRIGHTNESS, 63}}), ";", "flush"});
    ASSERT_EQ(flushed.status, 0) << flushed.err;
    const std::string file = device(kScheme0);
    EXPECT_EQ(file.size(), untouched.size());
    EXPECT_TRUE(holdsPair(file, KEY_BRIGHTNESS, 63));
    EXPECT_NE(flushed.out.find("\"bytes\":" + std::to_string(file.size())), std::string::npos) << flushed.out;
    EXPECT_NE(flushed.out.find("\"file\":\"" + kScheme0 + "\""), std::string::npos) << flushed.out;
}

TEST_F(SensorctlTest, JsonGivesOneObjectPerCommandAndNothingElseOnStandardOutput)
{
    // Four commands separated by semicolons must give four lines. The traffic that --trace asks
    // for goes inside the set record, not on lines of its own.
    const Outcome result = run({"--json", "--trace", "set", pairs({{KEY_BRIGHTNESS, 64}}), ";", "get",
                                num(KEY_BRIGHTNESS), ";", "scheme", ";", "sensor-check", "5", "2", "0"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> records = lines(result.out);
    ASSERT_EQ(records.size(), 4u) << result.out;
    for (const std::string& record : records) {
        ASSERT_FALSE(record.empty());
        EXPECT_EQ(record.front(), '{') << record;
        EXPECT_EQ(record.back(), '}') << record;
        // Counting stands in for a JSON parser. It works while no string in these records holds a
        // lone brace, bracket or quote; a command added here whose output does would upset the
        // counts.
        EXPECT_EQ(countOf(record, "{"), countOf(record, "}")) << record;
        EXPECT_EQ(countOf(record, "["), countOf(record, "]")) << record;
        EXPECT_EQ(countOf(record, "\"") % 2, 0) << record;
        EXPECT_NE(record.find("\"ok\":true"), std::string::npos) << record;
    }
    EXPECT_EQ(records[0].find("{\"command\":\"set\""), 0u);
    // Channels as the user numbers them, in the ISP's traffic too.
    EXPECT_NE(records[0].find("{\"channel\":1,\"cmd\":" + num(KEY_BRIGHTNESS) +
                              ",\"name\":\"KEY_BRIGHTNESS\",\"option\":\"SET\",\"value\":64"),
              std::string::npos)
        << records[0];
    // Brightness has no named items, so item is null and not left out.
    EXPECT_NE(records[1].find("\"pairs\":[{\"key\":" + num(KEY_BRIGHTNESS) +
                              ",\"name\":\"KEY_BRIGHTNESS\",\"value\":64,\"item\":null}]"),
              std::string::npos)
        << records[1];
    EXPECT_NE(records[2].find("\"scheme\":0"), std::string::npos) << records[2];
    // The ISP's reply words are numbers, not a text.
    EXPECT_NE(records[3].find("\"reply\":[1]"), std::string::npos) << records[3];
}

// A JSON line stays valid whatever bytes a key, a file name or a message carries: a byte that is not
// UTF-8 becomes U+FFFD (EF BF BD), control bytes are escaped, UTF-8 passes as it is.
TEST_F(SensorctlTest, JsonLinesStayValidForBytesThatAreNotUtf8)
{
    // These two pieces enclose the offending key and together make up the whole line, final
    // newline included. The key stands in quotes inside a JSON string, so the literal's
    // backslashes yield an escaped quote on each side of it.
    const std::string refused = "{\"command\":\"set\",\"ok\":false,\"status\":2,\"error\":\"unknown key \\\"";
    const std::string see = "\\\" (see sensorctl keys)\"}\n";
    // A hex escape in C++ takes in every hex digit that follows. The y after ff ends it; a letter
    // from a to f there would change the byte.
    const std::string file = m_work + "/st\xffyle.xml";
    // C3 opens a two-byte sequence. Followed by A9 it is a valid character and passes unchanged;
    // at the end of the key it is cut short and becomes EF BF BD. 7F also passes as it is, since
    // JSON requires escapes only for control bytes below 20 hex.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string part; // of the JSON line
    } cases[] = {
        {"key with a bad byte", {"set", "bad\xff=1"}, 2, refused + "bad\xef\xbf\xbd" + see},
        {"key with a cut sequence", {"set", "caf\xc3=1"}, 2, refused + "caf\xef\xbf\xbd" + see},
        {"key with control bytes", {"set", "\x01\b\f\n\x7f=1"}, 2, refused + "\\u0001\\b\\f\\n\x7f" + see},
        {"key in UTF-8", {"set", "caf\xc3\xa9=1"}, 2, refused + "caf\xc3\xa9" + see},
        {"file name with a bad byte",
         {"style", "--out", file},
         0,
         "\"file\":\"" + m_work + "/st\xef\xbf\xbdyle.xml\",\"ok\":true,\"status\":0}\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome result = run(args);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        EXPECT_TRUE(contains(result.out, c.part)) << c.name << ": " << result.out;
    }
    // Only the report replaces the bad byte: the file must exist under the name with the raw FF.
    EXPECT_TRUE(fs::is_regular_file(file));
}

// Values of both schemes are set by the test, so what the switch must send is known exactly.
TEST_F(SensorctlTest, SchemeSwitchSendsOnlyTheValuesThatDiffer)
{
    // Brightness is 61 in both schemes and saturation is 71 in scheme 0 and 72 in scheme 1. Each
    // of the last two switches therefore has one value to send: 71 going to scheme 0, then 72
    // going back.
    const Outcome traced = run(
        {"--trace", "set", pairs({{KEY_BRIGHTNESS, 61}, {KEY_SATURATION, 71}}), ";", "scheme", "1", ";",
         "set", pairs({{KEY_BRIGHTNESS, 61}, {KEY_SATURATION, 72}}), ";", "scheme", "0", ";", "scheme", "1"});
    ASSERT_EQ(traced.status, 0) << traced.err;
    // The output is cut at the switch messages. The first switch also prints "scheme 1 active (was
    // 0)", so the second search starts inside toZero to find the later one. If a message is
    // missing, substr throws and the test fails.
    const std::string toZero = traced.out.substr(traced.out.find("scheme 0 active (was 1)"));
    const std::string back = toZero.substr(toZero.find("scheme 1 active (was 0)"));
    const std::string there = toZero.substr(0, toZero.size() - back.size());
    // The count proves that brightness was not sent; the search after it proves that the one SET
    // is the right one.
    EXPECT_EQ(countOf(there, "isp   ch0 SET"), 1) << there;
    EXPECT_NE(there.find(ISP_SET(KEY_SATURATION, 71)), std::string::npos) << there;
    EXPECT_EQ(countOf(back, "isp   ch0 SET"), 1) << back;
    EXPECT_NE(back.find(ISP_SET(KEY_SATURATION, 72)), std::string::npos) << back;
}

TEST_F(SensorctlTest, ShellRunsPipedLinesKeepsGoingAfterBadInputAndReportsIt)
{
    // Five lines are echoed: the two sets, scheme 42, the get with its flush, and quit. The
    // comment and the blank line are not, and nothing after quit is read.
    const std::string script = "set " + pairs({{KEY_BRIGHTNESS, 61}}) + "\n" +
                               "# a comment line\n"
                               "\n"
                               "set " +
                               pairs({{KEY_BRIGHTNESS, 62}}) + "(99999,1)\n" +
                               "scheme 42\n"
                               "get " +
                               num(KEY_BRIGHTNESS) + " ; flush\n" +
                               "quit\n"
                               "set " +
                               pairs({{KEY_BRIGHTNESS, 63}}) + "\n";
    // Standard error must hold exactly two lines, one for each bad input line, so the message
    // about making the root has to come out here.
    ASSERT_EQ(run({"info"}).status, 0);
    const Outcome result = run({"--speed", "0.01", "shell"}, script);
    // The good lines that follow do not clear the failure: the shell's exit status still tells of
    // the bad input.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(lines(result.err).size(), 2u) << result.err;
    EXPECT_NE(result.err.find("unknown key 99999"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("scheme 42 is out of range"), std::string::npos) << result.err;
    // No prompt of its own when the input is not a terminal: each line is echoed once, as a transcript.
    EXPECT_EQ(countOf(result.out, "sensorctl> "), 5) << result.out;
    EXPECT_NE(result.out.find(KEY_COLUMN(KEY_BRIGHTNESS) + "= 61"), std::string::npos) << result.out;
    // The set with 62 also names the unknown key 99999 and is refused as a whole, so its valid
    // pair must not take effect either. The flush then stores 61.
    EXPECT_EQ(result.out.find("= 62"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(pairs({{KEY_BRIGHTNESS, 63}})), std::string::npos) << "a line after quit ran:\n"
                                                                                 << result.out;
    EXPECT_TRUE(holdsPair(device(kScheme0), KEY_BRIGHTNESS, 61));
}

TEST_F(SensorctlTest, DemoRunsTheGuidedSessionAndStopsCleanly)
{
    ASSERT_EQ(run({"info"}).status, 0);
    const Outcome result = run({"--time", "12:00", "demo"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string brightness = num(KEY_BRIGHTNESS);
    const std::string saturation = num(KEY_SATURATION);
    // A braced list in a range-based for needs elements of one type, so the bare literals are
    // wrapped in std::string to match the concatenated ones.
    for (const std::string& step :
         {"sensorctl> set (" + brightness + ",", "sensorctl> get " + keys({KEY_BRIGHTNESS, KEY_SATURATION}),
          std::string("sensorctl> scheme 1"), std::string("sensorctl> flush"),
          "sensorctl> dump 0 " + brightness + " " + saturation, std::string("sensorctl> style --head 8"),
          std::string("stopped cleanly")}) {
        EXPECT_NE(result.out.find(step), std::string::npos) << step << " missing in:\n" << result.out;
    }
    EXPECT_NE(result.out.find("sent to the ISP (2): KEY_BRIGHTNESS="), std::string::npos) << result.out;
    // The library's own lines went to the log, none to our output.
    EXPECT_EQ(result.out.find("@@"), std::string::npos) << result.out;
    // The echoed command line has no angle bracket, so this match can only come from the printed
    // document.
    EXPECT_NE(result.out.find("<style"), std::string::npos) << result.out;
}

} // namespace
