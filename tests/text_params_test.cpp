// Text parameter interface: pair-text converters, item texts, the text setter and getters, the
// sensor check.
#include "ControllerHarness.h"

#include "ISensorController.h"
#include "KeyCodes.h"
#include "KeyText.h"
#include "SensorFixture.h"
#include "SensorKeyVal.h"

#include "ispsim.h"

#include <string>
#include <vector>

using namespace lifetest;
using testsupport::joined;
using testsupport::keys;
using testsupport::num;
using testsupport::pairs;

namespace
{

// Checks the text form of parameters, from the bare converters up to a started controller. The
// pair converters run on plain arrays, and the item parser and the sensor check on a controller
// without init, while the setter and getters need a Harness that has started. Results are checked
// at both ends: in the calls the simulated ISP logged and in the text read back. The log keeps
// growing, so a test clears it right before the call it wants to examine.
struct Str2stCase {
    const char* name;
    std::string text;
    u32 capacity;
    std::vector<KeyVal> pairs;
};

// Negative numbers wrap when stored as unsigned, so -5 becomes 4294967291, the same bits the
// parser stores for "-5".
KeyVal kv(int key, int value)
{
    return {static_cast<u32>(key), static_cast<u32>(value)};
}

TEST(PairText, ParsesGroupsAsTheRulesSay)
{
    // A number that does not parse keeps what the previous group left, starting from 0 and 0. So
    // "(7)" after a value of 50 gives 7 and 50, and in "(,9)" the missing key also keeps the 9
    // from being read, which gives 0 and 0.
    const Str2stCase cases[] = {
        {"two groups",
         pairs({{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, 60}}),
         8,
         {kv(KEY_BRIGHTNESS, 50), kv(KEY_SATURATION, 60)}},
        {"text around a group", "xx" + pairs({{KEY_BRIGHTNESS, 50}}) + "yy", 8, {kv(KEY_BRIGHTNESS, 50)}},
        {"empty text", "", 8, {}},
        {"no closing parenthesis", "(" + num(KEY_BRIGHTNESS), 8, {}},
        {"opening parenthesis last", pairs({{KEY_BRIGHTNESS, 50}}) + "(", 8, {kv(KEY_BRIGHTNESS, 50)}},
        // 7 is no key the library knows: the parser does not look keys up.
        {"missing value repeats the previous",
         pairs({{KEY_BRIGHTNESS, 50}}) + "(7)",
         8,
         {kv(KEY_BRIGHTNESS, 50), kv(7, 50)}},
        {"nothing parses before the first group", "(,9)", 8, {kv(0, 0)}},
        {"empty group", "()", 8, {kv(0, 0)}},
        {"negative numbers", "(-5,-1)", 8, {kv(-5, -1)}},
        {"blanks and signs", "( 3, +4)", 8, {kv(3, 4)}},
        {"capacity bounds the pairs", "(1,1)(2,2)(3,3)", 2, {kv(1, 1), kv(2, 2)}},
        {"capacity zero", "(1,1)", 0, {}},
        // The ")" is searched from the position: a stray ")" ahead of a group reads that group
        // from its "(" and then once more.
        {"stray closing parenthesis", "(1,2))(3,4)", 8, {kv(1, 2), kv(3, 4), kv(3, 4)}},
    };
    for (const Str2stCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The array has 8 slots even where the capacity is smaller, and each starts as a marker
        // pair, so a write past the stored pairs shows up in the loop below.
        std::vector<KeyVal> out(8, kv(-7, -7));
        // Starts at a count no case expects, so a call that returns early without setting it, as
        // might happen for an empty text, is noticed.
        u32 nCount = 99;
        keyval_str2st(c.text, out.data(), &nCount, c.capacity);
        // Fatal because the count bounds the iterators on the next line; a wrong one could run
        // past the array.
        ASSERT_EQ(nCount, c.pairs.size());
        EXPECT_EQ(std::vector<KeyVal>(out.begin(), out.begin() + nCount), c.pairs);
        for (size_t i = nCount; i < out.size(); ++i) {
            EXPECT_EQ(out[i], kv(-7, -7)) << "slot " << i << " beyond the stored pairs was written";
        }
    }
}

TEST(PairText, ManyGroupsNeverPassTheCapacity)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "(" + std::to_string(i) + ",1)";
    }
    // Holds exactly as many slots as the capacity, so any further write would leave the
    // allocation. Of the groups 0 to 999 the first three are kept, which makes the last pair
    // (2,1).
    std::vector<KeyVal> out(3);
    u32 nCount = 0;
    keyval_str2st(text, out.data(), &nCount, static_cast<u32>(out.size()));
    EXPECT_EQ(nCount, 3u);
    EXPECT_EQ(out[2], kv(2, 1));
}

TEST(PairText, WritesGroupsAfterWhatTheTextHolds)
{
    // The value -1 is stored as 4294967295 and has to come out as "-1" again, so the writer must
    // print it as a signed number.
    const KeyVal pairs[] = {kv(KEY_BRIGHTNESS, 50), kv(KEY_SATURATION, -1)};
    std::string out = "x";
    keyval_st2str(out, pairs, 2);
    // The qualifier is needed because the local array named pairs hides the helper.
    const std::string written = "x" + testsupport::pairs({{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, -1}});
    EXPECT_EQ(out, written);
    // A count of zero must leave the text as it is, without even an empty group.
    keyval_st2str(out, pairs, 0);
    EXPECT_EQ(out, written);
}

struct ItemCase {
    std::string text;
    bool ok;
    std::vector<std::string> items;
};

class TextParamsTest : public KnownDeviceTest
{
};

TEST_F(TextParamsTest, ItemTextParser)
{
    // Unlike the pair converter, this parser refuses anything around its one pair of parentheses,
    // even a leading blank, and a second group. Empty items are allowed once there is a comma:
    // "(,)" gives two, while "()" is refused.
    const ItemCase cases[] = {
        {keys({KEY_BRIGHTNESS, KEY_SATURATION}), true, {num(KEY_BRIGHTNESS), num(KEY_SATURATION)}},
        {"(5)", true, {"5"}},
        {"(,)", true, {"", ""}},
        {"", false, {}},
        {"()", false, {}},
        {joined({KEY_BRIGHTNESS, KEY_SATURATION}), false, {}},
        {keys({KEY_BRIGHTNESS, KEY_SATURATION}) + "x", false, {}},
        {"(" + joined({KEY_BRIGHTNESS, KEY_SATURATION}), false, {}},
        {"(1)(2)", false, {}},
        {" (1)", false, {}},
    };
    ISensorController objController;
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> items;
        EXPECT_EQ(objController.parseSensorParameter(c.text, items), c.ok);
        // The items are compared only after success; what a refused text leaves in the list is not
        // laid down here.
        if (c.ok) {
            EXPECT_EQ(items, c.items);
        }
    }
}

struct SetCase {
    std::string text;
    std::vector<KeyVal> sent;
};

TEST_F(TextParamsTest, SetParametersAppliesTheGroupsOfTheText)
{
    Harness h;
    ASSERT_TRUE(h.start());
    // The rows share one controller and depend on their order: the third sends nothing only
    // because the second has already stored brightness 52.
    const SetCase cases[] = {
        {pairs({{KEY_BRIGHTNESS, 51}, {KEY_METER_AREA, 3}}), {kv(KEY_BRIGHTNESS, 51), kv(KEY_METER_AREA, 3)}},
        {"xx" + pairs({{KEY_BRIGHTNESS, 52}}) + "yy", {kv(KEY_BRIGHTNESS, 52)}},
        {pairs({{KEY_BRIGHTNESS, 52}}), {}}, // equal to the record: skipped
        {"", {}},
        {"(" + num(KEY_BRIGHTNESS), {}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this, the SETs of the earlier rows and of the start would be counted for this
        // row.
        ispsim::clearCalls();
        EXPECT_EQ(h->setParameters(c.text, true), 0);
        std::vector<KeyVal> sent;
        for (const ispsim::Call& call : ispsim::sets(0)) {
            sent.push_back(kv(call.cmd, call.value));
        }
        EXPECT_EQ(sent, c.sent);
    }
    // Brightness ends at 52 because the second row replaced 51, and the last two rows changed
    // nothing.
    EXPECT_EQ(readPairs(*h, {KEY_BRIGHTNESS, KEY_METER_AREA}),
              pairs({{KEY_BRIGHTNESS, 52}, {KEY_METER_AREA, 3}}));
}

TEST_F(TextParamsTest, SetParametersTextLongerThanTheRecordIsCut)
{
    Harness h;
    ASSERT_TRUE(h.start());
    std::string text;
    for (int i = 0; i < 100; ++i) {
        // Each group repeats one key with a new value, 0 to 99, so no pair equals the one before
        // it and the number of SETs shows how many pairs were taken from the text.
        text += "(113," + std::to_string(i) + ")";
    }
    ispsim::clearCalls();
    EXPECT_EQ(h->setParameters(text, false), 0);
    EXPECT_EQ(ispsim::sets(0).size(), kLayout.size()) << "one pair per entry of the scratch array";
}

TEST_F(TextParamsTest, GetParametersReadsTheItemsKeys)
{
    Harness h;
    ASSERT_TRUE(h.start());
    std::string out = "old";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(h->getParameters(keys({KEY_BRIGHTNESS, KEY_DEFLG_STRG}), out));
    std::string printed = testing::internal::GetCapturedStdout();
    const std::string expected = pairs({{KEY_BRIGHTNESS, 50}, {KEY_DEFLG_STRG, 30}});
    // The earlier content "old" is gone: this getter replaces the text, whereas getAllParameters
    // appends to it.
    EXPECT_EQ(out, expected);
    EXPECT_NE(printed.find("@@ out_Parameters = " + expected + " @@\n"), std::string::npos) << printed;

    EXPECT_EQ(readPairs(*h, {KEY_IR_SWITCH}), pairs({{KEY_IR_SWITCH, -1}}))
        << "IR keys absent from the record read as -1";

    const std::string both = joined({KEY_BRIGHTNESS, KEY_SATURATION});
    // The first text lacks parentheses, the second has a character after them, and the last two
    // hold no item. All must leave the output untouched and be repeated in the printed report.
    for (const std::string& bad : {both, "(" + both + ")x", std::string("()"), std::string()}) {
        SCOPED_TRACE(bad);
        out = "kept";
        testing::internal::CaptureStdout();
        EXPECT_FALSE(h->getParameters(bad, out));
        printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "kept");
        EXPECT_NE(printed.find(std::string(" getParameters fail p_strIds = ") + bad + " \n"),
                  std::string::npos)
            << printed;
    }
}

TEST_F(TextParamsTest, GetAllParametersCorrectsTheRecordWhenTheStyleHasNoShutterList)
{
    Harness h;
    ASSERT_TRUE(h.start());
    // 26 is not among the simulator's shutter items; the correction moves it to 25 in the record.
    ASSERT_EQ(h->setParameters(pairs({{KEY_MAX_SHUTTER, 26}}), true), 0);
    std::string out = "pre";
    EXPECT_TRUE(h->getAllParameters(out));
    // Appended to what the text held, in the layout's order; the shutter reads as the corrected 25.
    EXPECT_EQ(out, "pre" + pairs(kLayout));
    // Read separately to show that the correction was stored in the record and not just applied to
    // the returned text.
    EXPECT_EQ(readPairs(*h, {KEY_MAX_SHUTTER}), pairs({{KEY_MAX_SHUTTER, 25}}));
}

TEST_F(TextParamsTest, GetAllParametersReportsTheSchemeFileWhenTheStyleHasAShutterList)
{
    Harness h;
    ASSERT_TRUE(h.start());
    const std::string merged = "/tmp/merge_style_ch1.xml";
    // The merged style now offers a shutter item, which is what makes the getter take its values
    // from the scheme file.
    testsupport::writeFile(merged, "<style><tab key=\"a\">" + testsupport::item(KEY_MAX_SHUTTER, 205) +
                                       "</tab></style>");
    // The file differs from the record in brightness, 99 against 50, so the result tells which of
    // the two was read.
    const std::vector<KeyVal> inFile = withValues(kLayout, {{KEY_BRIGHTNESS, 99}});
    writeRecords(schemePath(1, 0), inFile);

    std::string out;
    EXPECT_TRUE(h->getAllParameters(out));
    const std::string kFileText = pairs(inFile);
    EXPECT_EQ(out, kFileText) << "the file, not the record (which holds brightness 50)";

    // A short file gives only its records, not an earlier call's scratch pairs.
    const std::vector<KeyVal> shortFile(inFile.begin(), inFile.begin() + 2);
    writeRecords(schemePath(1, 0), shortFile);
    // Needed before each further call because the getter appends; the earlier text would otherwise
    // stay in front.
    out.clear();
    EXPECT_TRUE(h->getAllParameters(out));
    EXPECT_EQ(out, pairs(shortFile));

    // Without a merged style the value stays at 200: the file again.
    testsupport::removeFile(merged);
    writeRecords(schemePath(1, 0), inFile);
    out.clear();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(h->getAllParameters(out));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, kFileText);
    EXPECT_NE(printed.find("objStyleXmlDoc.LoadFile(filename, TIXML_ENCODING_UTF8)"), std::string::npos)
        << printed;

    // The factory set has no file: nothing is added.
    ASSERT_TRUE(h->setParamScheme(static_cast<int>(h->schemeSum())));
    out = "unchanged";
    EXPECT_TRUE(h->getAllParameters(out));
    EXPECT_EQ(out, "unchanged");
}

TEST_F(TextParamsTest, GetAllParametersBeforeInitFails)
{
    ISensorController objController;
    std::string out = "x";
    EXPECT_FALSE(objController.getAllParameters(out));
    EXPECT_EQ(out, "x");
}

TEST_F(TextParamsTest, SensorCheckReadsAndWrites)
{
    ISensorController objController;
    // Four 32-bit words, of which the last is the reply that a read turns into text.
    const uint32_t words[4] = {9, 9, 9, 1234};
    ispsim::setSensorCheck(0, words);

    std::string text = "(5,2,0)";
    // The second item selects the direction: 2 reads and puts the reply into the text, 1 writes
    // and leaves the text alone.
    EXPECT_EQ(objController.SensorCheck(text), 0);
    EXPECT_EQ(text, "1234");
    std::vector<ispsim::Call> calls = ispsim::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cmd, IA_CMD_SENSOR_CHECK);
    EXPECT_EQ(calls[0].option, 1);
    const std::vector<uint8_t> query = calls[0].sentBytes;
    ASSERT_EQ(query.size(), 16u);
    // The three items and the reply are 32-bit words, so they begin at bytes 0, 4, 8 and 12.
    // Comparing one byte is enough for such small values on a little-endian machine.
    EXPECT_EQ(query[0], 5);
    EXPECT_EQ(query[4], 2);
    EXPECT_EQ(query[12], 0) << "the reply word goes out as 0";

    ispsim::clearCalls();
    text = "(5,1,7)";
    EXPECT_EQ(objController.SensorCheck(text), 0);
    EXPECT_EQ(text, "(5,1,7)");
    calls = ispsim::sets(0);
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<uint8_t> record = ispsim::record(0, IA_CMD_SENSOR_CHECK);
    ASSERT_EQ(record.size(), 16u);
    EXPECT_EQ(record[0], 5);
    EXPECT_EQ(record[4], 1);
    EXPECT_EQ(record[8], 7);

    // The ISP's result passes up; a read still replaces the text.
    ispsim::failNext(IA_CMD_SENSOR_CHECK, 1, -3, 1);
    text = "(5,2,0)";
    EXPECT_EQ(objController.SensorCheck(text), -3);
    // The text becomes "0", the value the reply word is sent with, so a caller must look at the
    // result to tell a failed read from a reply of 0.
    EXPECT_EQ(text, "0");
}

TEST_F(TextParamsTest, SensorCheckRefusesTextsWithoutThreeItems)
{
    ISensorController objController;
    // The first two texts are well formed but have fewer than three items; the others already fail
    // as item texts.
    for (const char* bad : {"(5,2)", "(5)", "5,2,0", "(5,2,0)x", ""}) {
        SCOPED_TRACE(bad);
        ispsim::clearCalls();
        std::string text = bad;
        testing::internal::CaptureStdout();
        // A refused text returns 0 just like a successful check, so the refusal is recognised by
        // the unchanged text, the empty call log and the printed report.
        EXPECT_EQ(objController.SensorCheck(text), 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(text, bad);
        EXPECT_TRUE(ispsim::calls().empty());
        EXPECT_NE(printed.find(" getParameters fail p_strIds = "), std::string::npos) << printed;
    }
}

} // namespace
