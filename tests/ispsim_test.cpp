// Tests of the simulated ISP: values, records, dynamic ranges, correction, failures, log and threads.
#include "KeyCodes.h"
#include "ispsim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// Little-endian bytes of 32-bit words, as the records travel on this host.
Bytes le(std::initializer_list<uint32_t> words)
{
    // Each word gives four bytes, lowest first: 0x0102 becomes 02 01 00 00. The cast keeps only
    // the low eight bits of the shifted word.
    Bytes out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

// Copies the object as it lies in memory, so a comparison with le() holds only for records made of
// 32-bit words without padding, on a little-endian host. Taking a reference keeps an array's full
// size: a uint32_t[4] gives 16 bytes, not the size of a pointer.
template <typename T> Bytes bytesOf(const T& rec)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&rec);
    return Bytes(p, p + sizeof rec);
}

// The call gets the address of this function's own copy of v, so whatever it might write back is
// lost; only the return code reaches the test.
int set(int ch, int cmd, int32_t v)
{
    return ia_ioctrl_v2(ch, cmd, IA_CMD_OPT_SET, &v);
}

// Passes the caller's variable itself, so a test can preset a marker value and see whether a
// failing call left it alone.
int get(int ch, int cmd, int32_t& v)
{
    return ia_ioctrl_v2(ch, cmd, IA_CMD_OPT_GET, &v);
}

// The simulator's state is global to the process. Resetting on both sides keeps stored values,
// failure rules and log entries from leaking between these tests and into others that run in the
// same binary.
class IspSim : public ::testing::Test
{
  protected:
    void SetUp() override { ispsim::reset(); }
    void TearDown() override { ispsim::reset(); }
};

TEST_F(IspSim, FreshChannelsAnswerBuiltInDefaults)
{
    struct Case {
        const char* name;
        int cmd;
        int32_t expected;
    } cases[] = {
        {"brightness", KEY_BRIGHTNESS, 50},
        {"saturation", KEY_SATURATION, 50},
        {"expose mode", 16, 0},
        {"day/night state is day", 153, 0},
        {"max shutter is its list default", 49, 25},
        {"fix shutter", 50, 25},
        {"focus near limit", 1537, 100},
        {"wdr mode", 2368, 0},
        {"zoom position", KEY_MZ_POSITION, 16384},
        {"unknown command", 7777, 0},
    };
    for (const Case& c : cases) {
        // The first and the last valid channel.
        for (int ch : {0, 7}) {
            // No row expects -99, so a GET that returns 0 without writing its answer is caught.
            int32_t v = -99;
            EXPECT_EQ(0, get(ch, c.cmd, v)) << c.name;
            EXPECT_EQ(c.expected, v) << c.name << " channel " << ch;
            // Checked after the GET: reading a default must not turn it into a stored value.
            EXPECT_FALSE(ispsim::hasValue(ch, c.cmd)) << c.name;
        }
    }
}

TEST_F(IspSim, GetReturnsLastSetPerChannel)
{
    ASSERT_EQ(0, set(2, KEY_BRIGHTNESS, 77));
    // Overwrites the 77 and shows that -1 is an ordinary value, not a mark for "nothing stored".
    ASSERT_EQ(0, set(2, KEY_BRIGHTNESS, -1));
    ASSERT_EQ(0, set(3, KEY_BRIGHTNESS, 12));
    int32_t v = 0;
    ASSERT_EQ(0, get(2, KEY_BRIGHTNESS, v));
    EXPECT_EQ(-1, v);
    ASSERT_EQ(0, get(3, KEY_BRIGHTNESS, v));
    EXPECT_EQ(12, v);
    ASSERT_EQ(0, get(0, KEY_BRIGHTNESS, v));
    EXPECT_EQ(50, v) << "other channels keep their default";
    EXPECT_TRUE(ispsim::hasValue(2, KEY_BRIGHTNESS));
    EXPECT_FALSE(ispsim::hasValue(0, KEY_BRIGHTNESS));
    EXPECT_EQ(-1, ispsim::value(2, KEY_BRIGHTNESS));
}

TEST_F(IspSim, DisallowedValueOfDynamicCommandIsStoredAsGiven)
{
    // 7 is not among the default items of command 49, yet SET does not adjust it. Moving to an
    // allowed item happens only with IA_CMD_OPT_CORRECT_PARAM, which would give 8 here.
    ASSERT_EQ(0, set(0, 49, 7));
    int32_t v = 0;
    ASSERT_EQ(0, get(0, 49, v));
    EXPECT_EQ(7, v);
}

TEST_F(IspSim, PresetsReachGetWithoutLoggingOrCountingAsSet)
{
    ispsim::setValue(1, IA_CMD_TEMPERATURE, 41);
    ispsim::setDayNight(1, 1);
    int32_t v = 0;
    // Reading by number what was preset by name also ties the two together: the test passes only
    // while 1607 and IA_CMD_TEMPERATURE are the same command, and likewise 153 and
    // IA_CMD_DN_STATE.
    ASSERT_EQ(0, get(1, 1607, v));
    EXPECT_EQ(41, v);
    ASSERT_EQ(0, get(1, 153, v));
    EXPECT_EQ(1, v);
    ASSERT_EQ(0, get(0, 153, v));
    EXPECT_EQ(0, v) << "day/night state is per channel";
    EXPECT_FALSE(ispsim::hasValue(1, 153));
    EXPECT_EQ(3u, ispsim::calls().size()) << "only the three GETs are logged";

    // A SET replaces the preset 1, so both ways of writing end in the same value.
    ASSERT_EQ(0, set(1, 153, 0));
    EXPECT_EQ(0, ispsim::value(1, IA_CMD_DN_STATE));

    // Channel -1 presets all channels; the first and the last are checked.
    ispsim::setDayNight(-1, 1);
    EXPECT_EQ(1, ispsim::value(0, IA_CMD_DN_STATE));
    EXPECT_EQ(1, ispsim::value(7, IA_CMD_DN_STATE));
}

TEST_F(IspSim, RefusesBadChannelNullDataAndUnknownOptionAndLogsThem)
{
    int32_t v = 5;
    // -1 and 8 lie just outside the valid channels 0 to 7.
    EXPECT_EQ(-1, ia_ioctrl_v2(-1, KEY_BRIGHTNESS, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(-1, ia_ioctrl_v2(8, KEY_BRIGHTNESS, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(-1, ia_ioctrl_v2(0, KEY_BRIGHTNESS, IA_CMD_OPT_SET, nullptr));
    EXPECT_EQ(-1, ia_ioctrl_v2(0, KEY_BRIGHTNESS, IA_CMD_OPT_GET, nullptr));
    EXPECT_EQ(-1, ia_ioctrl_v2(0, KEY_BRIGHTNESS, 5, &v));
    EXPECT_EQ(-1, ia_ioctrl_v2(0, KEY_BRIGHTNESS, -1, &v));
    EXPECT_EQ(5, v);
    // The refused SETs carried 5, so a default of 50 shows that none of them was stored.
    EXPECT_EQ(50, ispsim::value(0, KEY_BRIGHTNESS));
    EXPECT_FALSE(ispsim::hasValue(0, KEY_BRIGHTNESS));
    std::vector<ispsim::Call> log = ispsim::calls();
    // Six refused calls give six entries; value() and hasValue() above added none.
    ASSERT_EQ(6u, log.size());
    // The channel is logged as the caller passed it, even when it is out of range.
    EXPECT_EQ(8, log[1].channel);
    for (const ispsim::Call& c : log)
        EXPECT_EQ(-1, c.result);
}

// A GET of a day/night command answers that command's own value, one word; the caller's words
// after it stay as they were.
void expectDayNightWords(int ch, const std::vector<std::pair<int, uint32_t>>& expected)
{
    // Fills the buffer so that a write beyond the first word shows up, which zeros could hide.
    constexpr uint32_t kUntouched = 0xA5A5A5A5u;
    for (const auto& [cmd, value] : expected) {
        uint32_t words[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        // A fatal failure here leaves only this helper, not the test that called it. Each pair
        // adds exactly one GET to the log, which callers may count on.
        ASSERT_EQ(0, ia_ioctrl_v2(ch, cmd, IA_CMD_OPT_GET, words)) << cmd;
        EXPECT_EQ(value, words[0]) << cmd;
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(kUntouched, words[i]) << cmd << " wrote word " << i;
        // The inspection call must agree with the GET and is not logged.
        EXPECT_EQ(static_cast<int32_t>(value), ispsim::value(ch, cmd)) << cmd;
    }
}

TEST_F(IspSim, DayNightRecordsAreStoredFieldByFieldAndReadAsOneWord)
{
    // Built-in thresholds 70/30/3 and times 18:00/06:00.
    expectDayNightWords(0, {{KEY_DTN_THR, 70},
                            {KEY_NTD_THR, 30},
                            {KEY_DN_SENSITIVITY, 3},
                            {KEY_DTN_H, 18},
                            {KEY_DTN_M, 0},
                            {KEY_NTD_H, 6},
                            {KEY_NTD_M, 0}});
    std::vector<ispsim::Call> getLog = ispsim::calls(0, IA_CMD_OPT_GET);
    // One entry for each of the seven pairs above, in their order, so index 1 is the GET of
    // KEY_NTD_THR.
    ASSERT_EQ(7u, getLog.size());
    EXPECT_EQ(30, getLog[1].value);
    EXPECT_TRUE(getLog[1].bytes.empty()) << "a GET answers a word, not a record";

    // Whichever command of the group sends the record, every field lands under its own command.
    ia_dn_thr_st thr{80, 25, 4};
    // One SET fills three commands: 80 goes to KEY_DTN_THR, 25 to KEY_NTD_THR and 4 to
    // KEY_DN_SENSITIVITY.
    ASSERT_EQ(0, ia_ioctrl_v2(0, 146, IA_CMD_OPT_SET, &thr));
    ia_dn_time_st times{6, 15, 18, 0};
    // Sent to another channel on purpose: channel 0 must keep its built-in times and channel 4 its
    // built-in thresholds. The words land in the order KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M.
    ASSERT_EQ(0, ia_ioctrl_v2(4, 150, IA_CMD_OPT_SET, &times));
    expectDayNightWords(0, {{KEY_DTN_THR, 80},
                            {KEY_NTD_THR, 25},
                            {KEY_DN_SENSITIVITY, 4},
                            {KEY_DTN_H, 18},
                            {KEY_DTN_M, 0},
                            {KEY_NTD_H, 6},
                            {KEY_NTD_M, 0}});
    expectDayNightWords(4, {{KEY_DTN_THR, 70},
                            {KEY_NTD_THR, 30},
                            {KEY_DN_SENSITIVITY, 3},
                            {KEY_DTN_H, 6},
                            {KEY_DTN_M, 15},
                            {KEY_NTD_H, 18},
                            {KEY_NTD_M, 0}});

    // Two views of one SET: the values are spread over the whole group, while record() and
    // hasValue() know only the command that was actually sent.
    EXPECT_EQ(le({80, 25, 4}), ispsim::record(0, 146));
    EXPECT_TRUE(ispsim::record(0, 145).empty()) << "record() is what each command carried";
    EXPECT_TRUE(ispsim::record(1, 146).empty());
    EXPECT_EQ(le({6, 15, 18, 0}), ispsim::record(4, 150));
    EXPECT_TRUE(ispsim::hasValue(0, 146));
    EXPECT_FALSE(ispsim::hasValue(0, 145)) << "only the command that was sent counts as reached";

    std::vector<ispsim::Call> setsLog = ispsim::sets(0);
    // The times went to channel 4, so channel 0 has a single SET.
    ASSERT_EQ(1u, setsLog.size());
    EXPECT_EQ(146, setsLog[0].cmd);
    // Command 146 owns the second word of the record, so the logged value is 25 although the first
    // word sent was 80.
    EXPECT_EQ(25, setsLog[0].value) << "the field the command carries";
    EXPECT_EQ(le({80, 25, 4}), setsLog[0].bytes);

    // A preset of one command changes that command's word only.
    ispsim::setValue(0, KEY_DN_SENSITIVITY, 9);
    expectDayNightWords(0, {{KEY_DTN_THR, 80}, {KEY_NTD_THR, 25}, {KEY_DN_SENSITIVITY, 9}});
}

TEST_F(IspSim, SensorCheckCarriesFourWordsBothWays)
{
    // The same buffer carries the query in and the answer out, so the four words sent are
    // overwritten by the reply.
    uint32_t query[4] = {5, 2, 0, 0};
    ASSERT_EQ(0, ia_ioctrl_v2(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, query));
    EXPECT_EQ(le({1, 1, 1, 1}), bytesOf(query));
    ASSERT_EQ(1u, ispsim::calls().size());
    // sentBytes keeps what came in and bytes what went out; without the first, the query would be
    // lost once the reply overwrites it.
    EXPECT_EQ(le({5, 2, 0, 0}), ispsim::calls()[0].sentBytes) << "the query is logged";
    EXPECT_EQ(le({1, 1, 1, 1}), ispsim::calls()[0].bytes);

    uint32_t write[4] = {5, 1, 7, 0};
    // Once a record is set, later GETs on this channel answer it instead of the default four ones.
    ASSERT_EQ(0, ia_ioctrl_v2(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_SET, write));
    EXPECT_EQ(le({5, 1, 7, 0}), ispsim::record(0, IA_CMD_SENSOR_CHECK));
    uint32_t back[4] = {};
    ASSERT_EQ(0, ia_ioctrl_v2(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, back));
    EXPECT_EQ(le({5, 1, 7, 0}), bytesOf(back));

    const uint32_t preset[4] = {9, 8, 7, 6};
    ispsim::setSensorCheck(3, preset);
    // back still holds 5, 1, 7, 0 from channel 0, so the preset can only appear if this GET writes
    // it.
    ASSERT_EQ(0, ia_ioctrl_v2(3, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, back));
    EXPECT_EQ(le({9, 8, 7, 6}), bytesOf(back));
    EXPECT_TRUE(ispsim::record(3, IA_CMD_SENSOR_CHECK).empty()) << "a preset is not a SET";
}

TEST_F(IspSim, VersionTextFillsFiftyTerminatedBytes)
{
    struct Case {
        const char* name;
        std::string configured;
        std::string expected;
    } cases[] = {
        {"built-in", "", ispsim::kDefaultVersionText},
        {"short", "V2.3.4 build 7", "V2.3.4 build 7"},
        {"49 characters fit", std::string(49, 'a'), std::string(49, 'a')},
        {"longer text is cut to 49", std::string(60, 'b'), std::string(49, 'b')},
    };
    for (const Case& c : cases) {
        // Each row starts from the built-in text, so nothing configured by the row before carries
        // over.
        ispsim::reset();
        if (!c.configured.empty())
            ispsim::setVersionText(1, c.configured);
        // The eight extra bytes are a guard zone behind the 50 that the command may write.
        char buffer[ispsim::kVersionTextBytes + 8];
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_EQ(0, ia_ioctrl_v2(1, 2496, IA_CMD_OPT_GET, buffer)) << c.name;
        EXPECT_EQ(c.expected, std::string(buffer)) << c.name;
        // The rest of the field must be cleared, not just terminated: the 14 characters of the
        // short text leave bytes 14 to 49 at zero, and 49 characters leave only byte 49.
        for (size_t i = c.expected.size(); i < ispsim::kVersionTextBytes; ++i)
            EXPECT_EQ('\0', buffer[i]) << c.name << " byte " << i;
        for (size_t i = ispsim::kVersionTextBytes; i < sizeof buffer; ++i)
            EXPECT_EQ('x', buffer[i]) << c.name << ": wrote past 50 bytes";
    }
}

TEST_F(IspSim, ReadOnlyCommandsRefuseSet)
{
    char text[ispsim::kVersionTextBytes] = "new";
    EXPECT_EQ(-1, ia_ioctrl_v2(0, 2496, IA_CMD_OPT_SET, text));
    ia_dynamic_params_cmds_st list{};
    EXPECT_EQ(-1, ia_ioctrl_v2(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_SET, &list));
    // text still holds "new" from the refused SET. Reading the default text over it shows both
    // that the GET wrote and that the SET stored nothing.
    ASSERT_EQ(0, ia_ioctrl_v2(0, 2496, IA_CMD_OPT_GET, text));
    EXPECT_STREQ(ispsim::kDefaultVersionText, text);
}

TEST_F(IspSim, CommandListReportsChannelsDynamicCommands)
{
    ia_dynamic_params_cmds_st list;
    // A non-zero fill, so the unused slots compare as zero only if the call writes them.
    std::memset(&list, 0xAB, sizeof list);
    ASSERT_EQ(0, ia_ioctrl_v2(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    // Seventeen words: the count, four commands and twelve zeroed slots.
    EXPECT_EQ(le({4, 49, 50, 1537, 2368, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), bytesOf(list));

    std::vector<ispsim::DynamicCmd> many;
    // Commands 100 to 116 are one more than the record's 16 slots, so 116 is dropped and 115 is
    // the last.
    for (uint32_t i = 0; i < 17; ++i)
        many.push_back({100 + i, 1, {1, 2}});
    ispsim::setDynamicCommands(2, many);
    // The cut is visible through the inspection call too, so the stored list itself holds 16
    // entries, not just the record.
    EXPECT_EQ(16u, ispsim::dynamicCommands(2).size());
    ASSERT_EQ(0, ia_ioctrl_v2(2, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    EXPECT_EQ(16u, list.cmd_cnt);
    EXPECT_EQ(100u, list.cmd_list[0]);
    EXPECT_EQ(115u, list.cmd_list[15]);

    ispsim::setDynamicCommands(2, {});
    // list still holds command 100 from the call before; the zero in its first slot proves that
    // the old entries are cleared.
    ASSERT_EQ(0, ia_ioctrl_v2(2, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    EXPECT_EQ(0u, list.cmd_cnt);
    EXPECT_EQ(0u, list.cmd_list[0]);
    ASSERT_EQ(0, ia_ioctrl_v2(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    EXPECT_EQ(4u, list.cmd_cnt) << "lists are per channel";
}

TEST_F(IspSim, RangeRecordOfListedCommand)
{
    ia_dynamic_params_attr_st attr;
    std::memset(&attr, 0xAB, sizeof attr);
    ASSERT_EQ(0, ia_ioctrl_v2(0, 49, IA_CMD_OPT_GET_PARAM_RNAGE, &attr));
    EXPECT_EQ(0u, attr.attr_type);
    EXPECT_EQ(25u, attr.def_val);
    EXPECT_EQ(1u, attr.min_val);
    EXPECT_EQ(250u, attr.max_val);
    ASSERT_EQ(12u, attr.items_cnt);
    const uint32_t expected[12] = {1, 2, 4, 8, 16, 25, 30, 50, 60, 100, 120, 250};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], attr.item[i]) << i;
    // The slots behind the twelve items were filled with 0xAB and must come back as zero.
    for (int i = 12; i < IA_DYNAMIC_ITEMS_MAX; ++i)
        EXPECT_EQ(0u, attr.item[i]) << i;

    // min and max are the first and last items as listed, not the smallest and largest.
    std::vector<uint32_t> seventy;
    // Counts down from 500 to 431, so the cut to 64 items ends at 500 - 63 = 437.
    for (uint32_t i = 0; i < 70; ++i)
        seventy.push_back(500 - i);
    // Each entry holds the command, the default, the items and the attribute type. The default 3
    // is not one of the items 30, 10, 20 and is still reported unchanged.
    ispsim::setDynamicCommands(5, {{82, 3, {30, 10, 20}, 0}, {1537, 7, seventy, 1}});
    ASSERT_EQ(0, ia_ioctrl_v2(5, 82, IA_CMD_OPT_GET_PARAM_RNAGE, &attr));
    const Bytes head = bytesOf(attr);
    // The first eight words in record order: type 0, default 3, min 30, max 20, count 3, then the
    // three items. Comparing raw bytes pins the field layout as well as the values.
    EXPECT_EQ(le({0, 3, 30, 20, 3, 30, 10, 20}), Bytes(head.begin(), head.begin() + 32));
    ASSERT_EQ(0, ia_ioctrl_v2(5, 1537, IA_CMD_OPT_GET_PARAM_RNAGE, &attr));
    EXPECT_EQ(1u, attr.attr_type);
    EXPECT_EQ(64u, attr.items_cnt) << "at most 64 items";
    EXPECT_EQ(500u, attr.min_val);
    // The maximum is the last item kept after the cut, 437, not the 431 that ended the list as
    // given.
    EXPECT_EQ(437u, attr.max_val);
    EXPECT_EQ(437u, attr.item[63]);
}

TEST_F(IspSim, RangeOfUnlistedCommandFailsAndLeavesBuffer)
{
    ia_dynamic_params_attr_st attr;
    std::memset(&attr, 0xAB, sizeof attr);
    const Bytes before = bytesOf(attr);
    EXPECT_EQ(-1, ia_ioctrl_v2(0, 2321, IA_CMD_OPT_GET_PARAM_RNAGE, &attr));
    EXPECT_EQ(before, bytesOf(attr));
    // Command 49 is in the default list; with the list emptied its range query fails like that of
    // any unlisted command.
    ispsim::setDynamicCommands(0, {});
    EXPECT_EQ(-1, ia_ioctrl_v2(0, 49, IA_CMD_OPT_GET_PARAM_RNAGE, &attr));
    EXPECT_EQ(before, bytesOf(attr));
}

TEST_F(IspSim, CorrectionMovesValueToNearestAllowedItem)
{
    // Adds two special entries: 1537 has no items, and 2368 has items but type 1, which makes
    // correction ignore them.
    ispsim::setDynamicCommands(0, {{49, 25, {1, 2, 4, 8, 16, 25, 30, 50, 60, 100, 120, 250}, 0},
                                   {82, 3, {30, 10, 20}, 0},
                                   {1537, 7, {}, 0},
                                   {2368, 1, {0, 1, 2}, 1}});
    // Worked rows: 5 is 1 away from 4 and 3 away from 8, so it becomes 4. 3 is 1 away from both 2
    // and 4, and the larger wins. 15 is 5 away from both 10 and 20, so the order of the items does
    // not matter. -5 must be compared as a signed number; taken as unsigned it would be huge and
    // end at 250 instead of 1.
    struct Case {
        const char* name;
        int cmd;
        int32_t in;
        int32_t out;
    } cases[] = {
        {"allowed value stays", 49, 25, 25},
        {"below the first item", 49, 0, 1},
        {"negative", 49, -5, 1},
        {"nearer to the lower", 49, 5, 4},
        {"nearer to the upper", 49, 7, 8},
        {"tie takes the larger", 49, 3, 4},
        {"tie between 100 and 120", 49, 110, 120},
        {"above the last item", 49, 1000, 250},
        {"unsorted items, nearer", 82, 14, 10},
        {"unsorted items, tie", 82, 15, 20},
        {"unsorted items, above all", 82, 99, 30},
        {"no items gives the default", 1537, 42, 7},
        {"items not valid leaves the value", 2368, 9, 9},
    };
    for (const Case& c : cases) {
        int32_t v = c.in;
        // Works in place: v goes in as the wanted value and comes back as the allowed one.
        ASSERT_EQ(0, ia_ioctrl_v2(0, c.cmd, IA_CMD_OPT_CORRECT_PARAM, &v)) << c.name;
        EXPECT_EQ(c.out, v) << c.name;
        // The newest entry is the call just made; it keeps both the value sent and the corrected
        // one.
        ispsim::Call last = ispsim::calls().back();
        EXPECT_EQ(c.in, last.sentValue) << c.name;
        EXPECT_EQ(c.out, last.value) << c.name;
    }
    EXPECT_FALSE(ispsim::hasValue(0, 49)) << "correction changes no stored value";
    EXPECT_EQ(25, ispsim::value(0, KEY_MAX_SHUTTER));

    int32_t v = 13;
    // Brightness is not in this channel's list, so there is nothing to correct against: the call
    // fails and v stays as it was.
    EXPECT_EQ(-1, ia_ioctrl_v2(0, KEY_BRIGHTNESS, IA_CMD_OPT_CORRECT_PARAM, &v));
    EXPECT_EQ(13, v);
}

TEST_F(IspSim, ExecStatusIsDoneUnlessConfigured)
{
    ispsim::setExecStatus(1, 1539, 2);
    int32_t status = -7;
    ASSERT_EQ(0, ia_ioctrl_v2(1, 1539, IA_CMD_OPT_EXEC_STATUS, &status));
    EXPECT_EQ(2, status);
    // The configured status belongs to one channel and one command. The same command on channel 0
    // and another command on channel 1 both answer 0.
    ASSERT_EQ(0, ia_ioctrl_v2(0, 1539, IA_CMD_OPT_EXEC_STATUS, &status));
    EXPECT_EQ(0, status);
    // Set back to a marker, because the 0 left by the call before would hide a GET that writes
    // nothing.
    status = -7;
    ASSERT_EQ(0, ia_ioctrl_v2(1, 1616, IA_CMD_OPT_EXEC_STATUS, &status));
    EXPECT_EQ(0, status);
}

// A failing call of any option returns the injected code, writes nothing and changes nothing.
TEST_F(IspSim, InjectedFailureChangesNothingForEveryOption)
{
    struct Case {
        const char* name;
        int cmd;
        int option;
        size_t bytes;
    } cases[] = {
        {"set", 49, IA_CMD_OPT_SET, 4},
        {"get", 49, IA_CMD_OPT_GET, 4},
        {"range", 49, IA_CMD_OPT_GET_PARAM_RNAGE, sizeof(ia_dynamic_params_attr_st)},
        {"correct", 49, IA_CMD_OPT_CORRECT_PARAM, 4},
        {"exec", 49, IA_CMD_OPT_EXEC_STATUS, 4},
        {"set record", 146, IA_CMD_OPT_SET, sizeof(ia_dn_thr_st)},
        {"get day/night value", 146, IA_CMD_OPT_GET, 4},
        {"get list", IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, sizeof(ia_dynamic_params_cmds_st)},
        {"get version", 2496, IA_CMD_OPT_GET, ispsim::kVersionTextBytes},
        {"get sensor check", IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, 16},
    };
    for (const Case& c : cases) {
        // Clears the state and log left by the successful call of the row before; otherwise the
        // check for exactly one log entry would fail.
        ispsim::reset();
        ispsim::failNext(c.cmd, c.option, -7, 1);
        // The range record is the largest payload in the table, so one buffer serves all rows.
        uint8_t buffer[sizeof(ia_dynamic_params_attr_st)];
        // For the SET rows this is also the data sent, 0x03030303 per word. Had a refused SET
        // stored it, the defaults 25 and 30 checked below would be gone.
        std::memset(buffer, 3, sizeof buffer);
        EXPECT_EQ(-7, ia_ioctrl_v2(0, c.cmd, c.option, buffer)) << c.name;
        for (size_t i = 0; i < sizeof buffer; ++i)
            ASSERT_EQ(3, buffer[i]) << c.name << " byte " << i;
        EXPECT_FALSE(ispsim::hasValue(0, c.cmd)) << c.name;
        EXPECT_TRUE(ispsim::record(0, c.cmd).empty()) << c.name;
        EXPECT_EQ(25, ispsim::value(0, KEY_MAX_SHUTTER)) << c.name;
        EXPECT_EQ(30, ispsim::value(0, KEY_NTD_THR)) << c.name;
        ASSERT_EQ(1u, ispsim::calls().size()) << c.name;
        EXPECT_EQ(-7, ispsim::calls()[0].result) << c.name;

        // The rule is used up: the same call now succeeds.
        std::memset(buffer, 0, sizeof buffer);
        EXPECT_EQ(0, ia_ioctrl_v2(0, c.cmd, c.option, buffer)) << c.name;
    }
}

TEST_F(IspSim, FailNextCountsMatchingCallsOnly)
{
    // Fails the next two matching calls with -3, on channel 1 only.
    ispsim::failNext(KEY_BRIGHTNESS, IA_CMD_OPT_SET, -3, 2, 1);
    // This call and the two after it each differ from the rule in one point. If any of them used
    // up the budget, the SETs of 60 and 61 could not both fail.
    EXPECT_EQ(0, set(0, KEY_BRIGHTNESS, 1)) << "other channel";
    int32_t v = 0;
    EXPECT_EQ(0, get(1, KEY_BRIGHTNESS, v)) << "other option";
    EXPECT_EQ(0, set(1, 35, 1)) << "other command";
    EXPECT_EQ(-3, set(1, KEY_BRIGHTNESS, 60));
    EXPECT_EQ(-3, set(1, KEY_BRIGHTNESS, 61));
    // The third match finds the rule spent and is stored; 60 and 61 never were.
    EXPECT_EQ(0, set(1, KEY_BRIGHTNESS, 62));
    EXPECT_EQ(62, ispsim::value(1, KEY_BRIGHTNESS));

    std::vector<ispsim::Call> s = ispsim::sets(1);
    // Channel 1 saw SETs of command 35 and of brightness 60, 61 and 62, so index 1 is the first
    // refused one. The SET on channel 0 is not in this list.
    ASSERT_EQ(4u, s.size()) << "refused SETs are logged too";
    EXPECT_EQ(60, s[1].value);
    EXPECT_EQ(-3, s[1].result);
    EXPECT_EQ(0, s[3].result);

    ispsim::failNext(KEY_BRIGHTNESS, IA_CMD_OPT_SET, -3, 0);
    EXPECT_EQ(0, set(1, KEY_BRIGHTNESS, 63)) << "a count of 0 adds no rule";
}

TEST_F(IspSim, FailAlwaysUntilCleared)
{
    // The injected code is returned as given, even when it is positive.
    ispsim::failAlways(IA_CMD_DN_STATE, IA_CMD_OPT_GET, 9, 2);
    // Presets bypass failure rules: the 1 written here is stored while GETs fail and shows up once
    // the rule is cleared.
    ispsim::setDayNight(2, 1);
    for (int i = 0; i < 3; ++i) {
        int32_t v = -4;
        EXPECT_EQ(9, get(2, 153, v));
        EXPECT_EQ(-4, v);
    }
    int32_t v = -4;
    EXPECT_EQ(0, get(3, 153, v));
    ispsim::clearFailures();
    EXPECT_EQ(0, get(2, 153, v));
    EXPECT_EQ(1, v);

    // -1 matches any command and option.
    ispsim::failAlways(-1, -1, -2, 4);
    EXPECT_EQ(-2, set(4, 16, 3));
    EXPECT_EQ(-2, get(4, 16, v));
    EXPECT_EQ(0, set(5, 16, 3));
}

TEST_F(IspSim, LogHoldsEveryCallInOrder)
{
    ASSERT_EQ(0, set(0, KEY_BRIGHTNESS, 40));
    int32_t v = 0;
    ASSERT_EQ(0, get(1, KEY_SATURATION, v));
    ASSERT_EQ(0, set(1, KEY_SATURATION, 61));
    ASSERT_EQ(0, get(1, KEY_SATURATION, v));
    // A single word is enough as buffer only because 2321 has no range and the failing call writes
    // nothing. With a listed command a whole range record would be written over v.
    ASSERT_EQ(-1, ia_ioctrl_v2(0, 2321, IA_CMD_OPT_GET_PARAM_RNAGE, &v));

    // In these rows option 0 is SET, 1 is GET and 2 is the range query. The failed range query is
    // logged with value 0, although v held 61 at that moment.
    struct Expected {
        int channel, cmd, option;
        int32_t value;
        int result;
    } expected[] = {
        {0, KEY_BRIGHTNESS, 0, 40, 0}, {1, KEY_SATURATION, 1, 50, 0}, {1, KEY_SATURATION, 0, 61, 0},
        {1, KEY_SATURATION, 1, 61, 0}, {0, 2321, 2, 0, -1},
    };
    std::vector<ispsim::Call> log = ispsim::calls();
    ASSERT_EQ(5u, log.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(expected[i].channel, log[i].channel) << i;
        EXPECT_EQ(expected[i].cmd, log[i].cmd) << i;
        EXPECT_EQ(expected[i].option, log[i].option) << i;
        EXPECT_EQ(expected[i].value, log[i].value) << i;
        EXPECT_EQ(expected[i].result, log[i].result) << i;
        EXPECT_TRUE(log[i].bytes.empty()) << i;
    }
    // -1 leaves a filter open: channel 1 has two GETs and one SET, hence three calls with any
    // option, and the SETs of all channels add up to two.
    EXPECT_EQ(2u, ispsim::calls(1, IA_CMD_OPT_GET).size());
    EXPECT_EQ(1u, ispsim::calls(0, IA_CMD_OPT_SET).size());
    EXPECT_EQ(3u, ispsim::calls(1, -1).size());
    EXPECT_EQ(2u, ispsim::calls(-1, IA_CMD_OPT_SET).size());
    EXPECT_EQ("ch1 SET " + std::to_string(KEY_SATURATION) + " = 61 -> 0", ispsim::toText(log[2]));

    ispsim::clearCalls();
    EXPECT_TRUE(ispsim::calls().empty());
    EXPECT_EQ(61, ispsim::value(1, KEY_SATURATION)) << "clearing the log keeps the state";
}

TEST_F(IspSim, LogLimitDropsOldestCalls)
{
    // Five SETs of 0 to 4 leave the entries 2, 3 and 4.
    ispsim::setLogLimit(3);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(0, set(0, KEY_BRIGHTNESS, i));
    std::vector<ispsim::Call> log = ispsim::calls();
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(2, log[0].value);
    EXPECT_EQ(4, log[2].value);

    // Numbered from the reset: a mark taken on a full log still finds the calls after it.
    const std::size_t mark = ispsim::callCount();
    EXPECT_EQ(5u, mark);
    ASSERT_EQ(0, set(0, KEY_BRIGHTNESS, 5));
    std::size_t first = 0;
    log = ispsim::callsFrom(mark, &first);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(5, log[0].value);
    EXPECT_EQ(5u, first);
    // A mark older than the log gives what is left of it, numbered as before.
    log = ispsim::callsFrom(0, &first);
    // The sixth call pushed out one more entry, so calls 3, 4 and 5 are left and first tells the
    // caller that 0 to 2 are gone.
    EXPECT_EQ(3u, log.size());
    EXPECT_EQ(3u, first);
    EXPECT_TRUE(ispsim::callsFrom(ispsim::callCount() + 7).empty());
    // Clearing restarts the numbering at 0, so a mark taken before it must not be used afterwards.
    ispsim::clearCalls();
    EXPECT_EQ(0u, ispsim::callCount());
}

TEST_F(IspSim, ResetRestoresEverything)
{
    // Changes several kinds of state, so that each check after the reset would fail if its part
    // survived.
    ASSERT_EQ(0, set(0, KEY_BRIGHTNESS, 1));
    ia_dn_thr_st thr{1, 2, 3};
    ASSERT_EQ(0, ia_ioctrl_v2(0, 145, IA_CMD_OPT_SET, &thr));
    ispsim::setDynamicCommands(0, {});
    ispsim::setVersionText(0, "other");
    ispsim::setExecStatus(0, 1539, 1);
    ispsim::setDayNight(0, 1);
    ispsim::failAlways(KEY_EXPOSE_MODE, IA_CMD_OPT_SET, -9);

    ispsim::reset();
    EXPECT_TRUE(ispsim::calls().empty());
    EXPECT_FALSE(ispsim::hasValue(0, KEY_BRIGHTNESS));
    EXPECT_EQ(50, ispsim::value(0, KEY_BRIGHTNESS));
    EXPECT_EQ(0, ispsim::value(0, IA_CMD_DN_STATE));
    EXPECT_EQ(70, ispsim::value(0, KEY_DTN_THR));
    EXPECT_TRUE(ispsim::record(0, 145).empty());
    EXPECT_EQ(4u, ispsim::dynamicCommands(0).size());
    // Succeeds only if the permanent failure rule for KEY_EXPOSE_MODE, the same command as 16, is
    // gone.
    EXPECT_EQ(0, set(0, 16, 3));
    int32_t status = -1;
    ASSERT_EQ(0, ia_ioctrl_v2(0, 1539, IA_CMD_OPT_EXEC_STATUS, &status));
    EXPECT_EQ(0, status);
    char text[ispsim::kVersionTextBytes];
    ASSERT_EQ(0, ia_ioctrl_v2(0, 2496, IA_CMD_OPT_GET, text));
    EXPECT_STREQ(ispsim::kDefaultVersionText, text);
}

TEST_F(IspSim, InspectionIgnoresChannelsOutOfRange)
{
    ispsim::setValue(9, KEY_BRIGHTNESS, 1);
    ispsim::setDynamicCommands(8, {});
    // An invalid channel answers the built-in default, not the 1 that was offered for it.
    EXPECT_EQ(50, ispsim::value(9, KEY_BRIGHTNESS));
    EXPECT_FALSE(ispsim::hasValue(-3, KEY_BRIGHTNESS));
    EXPECT_TRUE(ispsim::record(12, 145).empty());
    EXPECT_TRUE(ispsim::dynamicCommands(8).empty());
    // Makes sure the ignored writes did not land on a valid channel instead, as they would if 9
    // were wrapped to 1.
    for (int ch = 0; ch < ispsim::kChannelSum; ++ch) {
        EXPECT_EQ(50, ispsim::value(ch, KEY_BRIGHTNESS)) << ch;
        EXPECT_EQ(4u, ispsim::dynamicCommands(ch).size()) << ch;
    }
}

// Threads hammer the entry and the inspection API at once: every call is logged exactly once,
// a shared failure budget is used exactly, and each channel ends with its thread's last value.
TEST_F(IspSim, ConcurrentCallersKeepStateAndLogConsistent)
{
    // One thread for each channel 0 to 7, so every channel has a single writer and its final value
    // is predictable.
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    // Must stay below kRounds. The rule is spent on the first 100 brightness SETs of all threads
    // together, and a thread's last SET comes after 499 of its own, so it can't be refused and the
    // final value is certain.
    constexpr int kFailures = 100;
    // Without a channel argument the rule matches all channels, so the threads compete for one
    // budget.
    ispsim::failNext(KEY_BRIGHTNESS, IA_CMD_OPT_SET, -6, kFailures);
    std::atomic<int> failed{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while the threads run; failed is shared by
        // reference and outlives the threads, which are joined below.
        workers.emplace_back([t, &failed] {
            for (int i = 0; i < kRounds; ++i) {
                int r = set(t, KEY_BRIGHTNESS, i);
                if (r == -6)
                    ++failed;
                int32_t v = 0;
                EXPECT_EQ(0, get(t, KEY_SATURATION, v));
                ia_dn_thr_st thr{uint32_t(t), uint32_t(i), 3};
                EXPECT_EQ(0, ia_ioctrl_v2(t, 145, IA_CMD_OPT_SET, &thr));
            }
        });
    }
    // Reads and presets while the workers run. None of these calls is logged, so the exact call
    // count below still holds, and the preset touches only the day/night state.
    std::thread reader([&done] {
        while (!done) {
            std::vector<ispsim::Call> snapshot = ispsim::calls(0, IA_CMD_OPT_SET);
            (void)ispsim::value(3, KEY_BRIGHTNESS);
            (void)ispsim::record(2, 145);
            ispsim::setDayNight(1, static_cast<int>(snapshot.size() % 2));
        }
    });
    for (std::thread& w : workers)
        w.join();
    // Set after the workers have ended, so the reader overlaps with all of their work, and before
    // its join, which would otherwise wait forever.
    done = true;
    reader.join();

    EXPECT_EQ(kFailures, failed.load());
    // Three calls per round: 8 * 500 * 3 = 12000, refused ones included.
    EXPECT_EQ(size_t(kThreads * kRounds * 3), ispsim::calls().size());
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(kRounds - 1, ispsim::value(t, KEY_BRIGHTNESS)) << t;
        EXPECT_EQ(le({uint32_t(t), kRounds - 1, 3}), ispsim::record(t, 145)) << t;
        std::vector<ispsim::Call> s = ispsim::sets(t);
        ASSERT_EQ(size_t(kRounds * 2), s.size()) << t;
        // Each round logs a brightness SET and then a record SET, so even positions hold the
        // brightness values 0, 1, 2 and so on. Refused SETs keep their place and value, so
        // failures leave no gaps.
        for (int i = 0; i < kRounds; ++i)
            ASSERT_EQ(i, s[2 * i].value) << "thread " << t << " calls out of order";
    }
}

} // namespace
