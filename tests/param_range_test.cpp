// Range texts of the dynamic commands and the ISP's correction of stored values.
#include "KeyCodes.h"
#include "SensorFixture.h"

#include "ISensorController.h"
#include "SensorKeyVal.h"
#include "ispsim.h"

#include <string>
#include <vector>

using testsupport::SensorTest;

namespace
{

// Matches a plain substring anywhere in the text. An empty part is found in every text, so a check
// needs a non-empty part to prove something.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

using ParamRangeTest = SensorTest;

// Runs one controller call per table row against a simulated command list, and checks the result,
// both outputs and the printed line together.
TEST_F(ParamRangeTest, RangeTextOfTheFourCommands)
{
    struct Case {
        const char* name;
        std::vector<ispsim::DynamicCmd> list;
        int cmd;
        // An armed failure returns -1 for a single call, either on the command's range read or,
        // for IA_CMD_DYNAMIC_PARAMS_CMDS_GET, on the read of the list itself.
        int failCmd; // command whose range read fails once, 0 for none
        bool expectResult;
        // -9 means the call must leave the default untouched, as the variable starts at -9 and no
        // list here uses that value.
        int expectDef;
        std::string expectRange;
    };
    // A true result does not imply that a default was delivered: a list entry with its fourth
    // field set to 1 gives true with the default still -9, while an entry with no items gives true
    // with its default 7 and an empty range.
    const Case cases[] = {
        {"max shutter", {{KEY_MAX_SHUTTER, 4, {1, 2, 4, 8}}}, KEY_MAX_SHUTTER, 0, true, 4, "1 2 4 8"},
        {"iris position",
         {{KEY_FIX_SHUTTER, 1, {1}}, {KEY_IRIS_POSITION, 512, {256, 512, 1024}}},
         KEY_IRIS_POSITION,
         0,
         true,
         512,
         "256 512 1024"},
        {"listed but not one of the four", {{KEY_SHARPNESS, 5, {1, 2, 3}}}, KEY_SHARPNESS, 0, false, -9, ""},
        {"not listed", {{KEY_FIX_SHUTTER, 4, {1, 2}}}, KEY_MAX_SHUTTER, 0, false, -9, ""},
        {"item list not valid", {{KEY_MAX_SHUTTER, 4, {1, 2, 4, 8}, 1}}, 49, 0, true, -9, ""},
        {"no items", {{KEY_AUTO_FOCUS_NEAR_LIMIT, 7, {}}}, KEY_AUTO_FOCUS_NEAR_LIMIT, 0, true, 7, ""},
        {"range record not read",
         {{KEY_MAX_SHUTTER, 4, {1, 2, 4, 8}}},
         KEY_MAX_SHUTTER,
         KEY_MAX_SHUTTER,
         false,
         -9,
         ""},
        {"command list not read",
         {{KEY_MAX_SHUTTER, 4, {1, 2, 4, 8}}},
         KEY_MAX_SHUTTER,
         IA_CMD_DYNAMIC_PARAMS_CMDS_GET,
         false,
         -9,
         ""},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ispsim::setDynamicCommands(0, tc.list);
        // The rows share one simulator, so a failure armed for an earlier row must not reach this
        // one.
        ispsim::clearFailures();
        // The two reads use different options: the command list is fetched with IA_CMD_OPT_GET, a
        // single command's range with IA_CMD_OPT_GET_PARAM_RNAGE. The failure has to be armed on
        // the matching pair.
        if (tc.failCmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET) {
            ispsim::failNext(tc.failCmd, IA_CMD_OPT_GET, -1, 1);
        } else if (tc.failCmd != 0) {
            ispsim::failNext(tc.failCmd, IA_CMD_OPT_GET_PARAM_RNAGE, -1, 1);
        }
        ISensorController ctl;
        int def = -9;
        std::string range;
        testing::internal::CaptureStdout();
        EXPECT_EQ(tc.expectResult, ctl.getSensorParamRange(tc.cmd, def, range));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(tc.expectDef, def);
        EXPECT_EQ(tc.expectRange, range);
        // The line is expected only when a default was really delivered. The first row must print
        // "cmd=49 DefaltParam=4 strParamRange=1 2 4 8"; the spelling "DefaltParam" is part of the
        // matched text.
        const bool reported = tc.expectResult && tc.expectDef != -9;
        EXPECT_EQ(reported, contains(out, "cmd=" + std::to_string(tc.cmd) +
                                              " DefaltParam=" + std::to_string(tc.expectDef) +
                                              " strParamRange=" + tc.expectRange + "\n"))
            << out;
    }
}

TEST_F(ParamRangeTest, RangeIsReadOnTheControllersChannel)
{
    ispsim::setDynamicCommands(2, {{KEY_MAX_SHUTTER, 8, {8, 16}}});
    ISensorController ctl;
    // The controller counts channels from 1 and the ISP from 0, so channel 3 here must reach the
    // list set on ISP channel 2.
    ctl.setChannelID(3);
    int def = 0;
    std::string range;
    EXPECT_TRUE(ctl.getSensorParamRange(49, def, range));
    EXPECT_EQ(8, def);
    EXPECT_EQ("8 16", range);
    // One call reads the command list and one the range; both must arrive on channel 2.
    EXPECT_EQ(2u,
              ispsim::calls(2, IA_CMD_OPT_GET).size() + ispsim::calls(2, IA_CMD_OPT_GET_PARAM_RNAGE).size());
}

TEST_F(ParamRangeTest, CorrectionRewritesListedValuesInPlace)
{
    // Default list: 49, 50 (items 1 2 4 8 16 ...), 1537 (10 30 50 100 ...), 2368 (0 1 2).
    KeyVal kv[] = {{KEY_BRIGHTNESS, 5},
                   {KEY_MAX_SHUTTER, 7},
                   {KEY_FIX_SHUTTER, 3},
                   {KEY_AUTO_FOCUS_NEAR_LIMIT, 120},
                   {KEY_WDR_MODE, 2}};
    testsupport::setDebugFlags("6\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(SNS_SUCCESS, keyval_correct(1, kv, 5));
    const std::string out = testing::internal::GetCapturedStdout();

    // 7 becomes 8, 120 becomes 100, and 3, midway between the items 2 and 4, becomes 4. Brightness
    // is not in the command list, so its 5 stays.
    const KeyVal expect[] = {{KEY_BRIGHTNESS, 5},
                             {KEY_MAX_SHUTTER, 8},
                             {KEY_FIX_SHUTTER, 4},
                             {KEY_AUTO_FOCUS_NEAR_LIMIT, 100},
                             {KEY_WDR_MODE, 2}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(expect[i].key, kv[i].key);
        EXPECT_EQ(expect[i].value, kv[i].value) << "key " << kv[i].key;
    }
    // The ISP is asked once for each listed command found in the array, even for KEY_WDR_MODE,
    // whose 2 already fits. Brightness must not appear.
    std::vector<int> corrected;
    for (const ispsim::Call& call : ispsim::calls(1, IA_CMD_OPT_CORRECT_PARAM)) {
        corrected.push_back(call.cmd);
    }
    EXPECT_EQ((std::vector<int>{KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_AUTO_FOCUS_NEAR_LIMIT, KEY_WDR_MODE}),
              corrected);
    // keyval_correct takes the ISP's own channel number, with no shift by one as in setChannelID.
    EXPECT_TRUE(ispsim::calls(0, IA_CMD_OPT_CORRECT_PARAM).empty());
    EXPECT_TRUE(contains(out, "[sensor dbg] file:SensorKeyVal fun:keyval_correct")) << out;
    EXPECT_TRUE(contains(out, "before correct: (49,7)\n")) << out;
    EXPECT_TRUE(contains(out, "after correct: (49,8)\n")) << out;
    EXPECT_FALSE(contains(out, "cmd_list[")) << out;
}

// A listed command missing from the array is a headed, logged report in the default colour, never
// an abort, even with assertions switched on; the walk goes on.
TEST_F(ParamRangeTest, ListedCommandMissingFromTheArrayIsReportedAndPassedOver)
{
    KeyVal kv[] = {{KEY_AUTO_FOCUS_NEAR_LIMIT, 120}};
    testsupport::setDebugFlags("1\n1\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(SNS_SUCCESS, keyval_correct(0, kv, 1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(100u, kv[0].value);
    // The index is the position in the ISP's command list, not in the array. Position 2 is 1537,
    // the one command the array holds, so it must not be reported.
    for (const char* line : {"cmd_list[0]=49\n", "cmd_list[1]=50\n", "cmd_list[3]=2368\n"}) {
        // The search stops at "line:" so that the test does not depend on the line number that
        // follows.
        EXPECT_TRUE(
            contains(out, std::string("\033[0m\033[0m[sensor assert] file:SensorKeyVal fun:keyval_correct "
                                      "line:")))
            << out;
        EXPECT_TRUE(contains(out, line)) << line;
    }
    EXPECT_FALSE(contains(out, "cmd_list[2]")) << out;
    EXPECT_FALSE(contains(out, "Assertion failed")) << out;
    const std::string log = testsupport::readFile("/mnt/mtd/log/SensorError.log");
    EXPECT_TRUE(contains(log, "[sensor assert] cmd_list[1]=50")) << log;
    EXPECT_TRUE(contains(log, "[sensor assert] file:SensorKeyVal fun:keyval_correct line:")) << log;
}

TEST_F(ParamRangeTest, CorrectionFailuresAndNullArray)
{
    // A failed correction is reported and leaves the value as the ISP left it; the rest go on.
    KeyVal kv[] = {
        {KEY_MAX_SHUTTER, 7}, {KEY_FIX_SHUTTER, 3}, {KEY_AUTO_FOCUS_NEAR_LIMIT, 100}, {KEY_WDR_MODE, 0}};
    ispsim::failNext(KEY_MAX_SHUTTER, IA_CMD_OPT_CORRECT_PARAM, -2, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SNS_SUCCESS, keyval_correct(0, kv, 4));
    std::string out = testing::internal::GetCapturedStdout();
    // The failure is armed for one call only: 7 stays, while the next entry is still corrected
    // from 3 to 4.
    EXPECT_EQ(7u, kv[0].value);
    EXPECT_EQ(4u, kv[1].value);
    // The report carries the failed condition word for word, so respelling that expression in
    // keyval_correct also changes the text to match here.
    EXPECT_TRUE(contains(out, "SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, (ia_cmd_e)p_pKeyval[index].key, "
                              "IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value)   ~~~Assertion failed."))
        << out;

    // A list that cannot be read corrects nothing.
    ispsim::clearCalls();
    ispsim::failNext(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, -1, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SNS_SUCCESS, keyval_correct(0, kv, 4));
    out = testing::internal::GetCapturedStdout();
    // The 7 left from the failed correction is not a listed item, so a correction made by mistake
    // would show up as 8.
    EXPECT_EQ(7u, kv[0].value);
    EXPECT_TRUE(ispsim::calls(0, IA_CMD_OPT_CORRECT_PARAM).empty());
    EXPECT_TRUE(contains(out, "SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
                              "IA_CMD_OPT_GET, (void*)(&dnaCmdList))   ~~~Assertion failed."))
        << out;

    // No array: -1 before the ISP is asked anything.
    ispsim::clearCalls();
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, keyval_correct(0, nullptr, 4));
    out = testing::internal::GetCapturedStdout();
    // Called without arguments, the query covers every channel and option, so even a read of the
    // command list would fail this check.
    EXPECT_TRUE(ispsim::calls().empty());
    EXPECT_TRUE(contains(out, "NULL != p_pKeyval   ~~~Assertion failed.")) << out;
}

} // namespace
