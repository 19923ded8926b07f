// Tests of the key-command map and the small dispatch handlers: the rows that matter, the lookup,
// what reaches the simulated ISP and when it is held back.
#include "engine_peer.h"

#include "SensorFixture.h"
#include "ispsim.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using Peer = ISensorControllerTestPeer;

namespace
{

using testsupport::Sent;
using testsupport::sentOn;


class KeyCmdMapTest : public testsupport::SensorTest
{
  protected:
    ISensorController c;
    Peer peer{c, 4, {{8000, 0}, {8001, 0}, {8002, 0}, {8003, 23}, {8004, 0}, {34, 50}, {83, 0}, {17, 0}}};
    const keycmd* map() const { return Peer::map(c); }
};

TEST_F(KeyCmdMapTest, BuildFillsTheTableIntoAZeroedAllocation)
{
    EXPECT_EQ(Peer::keyCmdSum(c), 156);
    ASSERT_NE(map(), nullptr);
    const keycmd zero{};
    for (int i = 156; i < 160; ++i) {
        EXPECT_EQ(std::memcmp(&map()[i], &zero, sizeof(keycmd)), 0) << "row " << i;
    }
    // First and last rows, so an off-by-one copy shows.
    EXPECT_EQ(map()[0].key, 8240u);
    EXPECT_STREQ(map()[0].name, "KEY__DDE_MANUAL_STRG");
    EXPECT_EQ(map()[155].key, 2571u);
    EXPECT_STREQ(map()[155].name, "KEY_LDC_STRG");
}

TEST_F(KeyCmdMapTest, KeysAreUnique)
{
    std::set<u32> keys;
    for (int i = 0; i < Peer::keyCmdSum(c); ++i) {
        EXPECT_TRUE(keys.insert(map()[i].key).second) << "key " << map()[i].key << " twice";
    }
    EXPECT_EQ(keys.size(), 156u);
}

TEST_F(KeyCmdMapTest, OnlyTheListedRowsTranslateTheirKey)
{
    const std::map<u32, u32> translated = {
        {83, 85},   {17, 83},   {18, 84},     {170, 168},   {171, 169},   {172, 170},
        {173, 171}, {174, 172}, {2497, 2464}, {2570, 2048}, {2571, 2064},
    };
    std::map<u32, u32> found;
    for (int i = 0; i < Peer::keyCmdSum(c); ++i) {
        if (map()[i].func != nullptr && map()[i].ia_cmd != map()[i].key) {
            found[map()[i].key] = map()[i].ia_cmd;
        }
    }
    EXPECT_EQ(found, translated);
}

TEST_F(KeyCmdMapTest, RowsWithoutAHandler)
{
    const std::set<u32> expected = {8000, 8001, 8002, 8003, 8004, 10, 11, 168, 175, 200, 203};
    std::set<u32> found;
    for (int i = 0; i < Peer::keyCmdSum(c); ++i) {
        const keycmd& row = map()[i];
        if (row.func == nullptr) {
            found.insert(row.key);
            EXPECT_EQ(row.ia_cmd, 0u) << row.key;
            EXPECT_STREQ(row.func_name, "NULL") << row.key;
        }
    }
    EXPECT_EQ(found, expected);
}

TEST_F(KeyCmdMapTest, HandlerNamesNameTheirHandlers)
{
    const std::map<std::string, KeyCmdFunc> handlers = {
        {"&ISensorController::doIaCmd", &ISensorController::doIaCmd},
        {"&ISensorController::doIaCmd_User", &ISensorController::doIaCmd_User},
        {"&ISensorController::doIaCmdShutter", &ISensorController::doIaCmdShutter},
        {"&ISensorController::doIoCrtl", &ISensorController::doIoCrtl},
        {"&ISensorController::doHwdr", &ISensorController::doHwdr},
        {"&ISensorController::doImageAdjust", &ISensorController::doImageAdjust},
        {"&ISensorController::doDIS", &ISensorController::doDIS},
        {"&ISensorController::doIaCmd_PanoTuning", &ISensorController::doIaCmd_PanoTuning},
        {"&ISensorController::doMirror", &ISensorController::doMirror},
        {"&ISensorController::doBeaway", &ISensorController::doBeaway},
        {"&ISensorController::doDNThr", &ISensorController::doDNThr},
        {"&ISensorController::doDNTime", &ISensorController::doDNTime},
        {"&ISensorController::test_debugParam", &ISensorController::test_debugParam},
    };
    for (int i = 0; i < Peer::keyCmdSum(c); ++i) {
        const keycmd& row = map()[i];
        if (row.func == nullptr) {
            continue;
        }
        auto it = handlers.find(row.func_name);
        ASSERT_NE(it, handlers.end()) << "row " << i << " names " << row.func_name;
        EXPECT_TRUE(it->second == row.func) << "row " << i << " calls another handler than " << row.func_name;
    }
    // A few rows whose handler matters to a feature.
    const std::pair<u32, KeyCmdFunc> samples[] = {
        {2368, &ISensorController::doHwdr},
        {8211, &ISensorController::doIaCmdShutter},
        {8104, &ISensorController::doIoCrtl},
        {1539, &ISensorController::doIaCmd_User},
        {154, &ISensorController::doDNThr},
        {152, &ISensorController::doDNTime},
        {9406, &ISensorController::doIaCmd_PanoTuning},
        {193, &ISensorController::test_debugParam},
    };
    for (const auto& [key, func] : samples) {
        keycmd row{};
        ASSERT_GE(c.findFromKeyCmdMap(map(), key, row), 0) << key;
        EXPECT_TRUE(row.func == func) << key;
    }
}

TEST_F(KeyCmdMapTest, LongNamesFillTheFieldWithoutTerminator)
{
    const std::pair<int, const char*> rows[] = {
        {80, "KEY_MIXSTREAM_THERMAL_TO_VISION_"},
        {83, "KEY_MIXSTREAM_DISTANCE_WIDTH_OFF"},
        {84, "KEY_MIXSTREAM_DISTANCE_HEIGHT_OF"},
    };
    for (const auto& [index, cut] : rows) {
        EXPECT_EQ(std::string(map()[index].name, sizeof(map()[index].name)), cut) << "row " << index;
    }
    EXPECT_STREQ(map()[82].name, "KEY_MIXSTREAM_DISTANCE_Y_OFFSET"); // 31 characters still fit
}

TEST_F(KeyCmdMapTest, TruncatedNamePrintsAsAtMost32Characters)
{
    testsupport::setDebugFlags("6\n");
    KeyVal kv{8104, 1};
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.setParameters(&kv, 1, false), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        out.find(
            "set KEY_MIXSTREAM_THERMAL_TO_VISION_ (8104,1) func:&ISensorController::doIoCrtl ia_cmd:8104 "),
        std::string::npos)
        << out;
}

TEST_F(KeyCmdMapTest, LookupHitCopiesTheRow)
{
    keycmd row{};
    EXPECT_EQ(c.findFromKeyCmdMap(map(), 10, row), 90);
    EXPECT_EQ(row.key, 10u);
    EXPECT_EQ(row.ia_cmd, 0u);
    EXPECT_STREQ(row.name, "KEY_EMPTY1");
    EXPECT_EQ(c.findFromKeyCmdMap(map(), 83, row), 14);
    EXPECT_EQ(row.ia_cmd, 85u);
    EXPECT_STREQ(row.func_name, "&ISensorController::doIaCmd");
    EXPECT_STREQ(row.name, "KEY_IRIS_SIZE");
}

TEST_F(KeyCmdMapTest, LookupMissTracesAndLeavesTheOutputRow)
{
    testsupport::setDebugFlags("6\n");
    keycmd row;
    std::memset(&row, 0xAB, sizeof(row));
    keycmd before;
    std::memcpy(&before, &row, sizeof(row));
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.findFromKeyCmdMap(map(), 201, row), -1); // a light-type twin, engine-only
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\033[0m\033[0mcand not find key-cmd while key=201\n\033[0m");
    EXPECT_EQ(std::memcmp(&row, &before, sizeof(row)), 0);
    EXPECT_EQ(c.findFromKeyCmdMap(nullptr, 34, row), -1);
    EXPECT_EQ(std::memcmp(&row, &before, sizeof(row)), 0);
}

TEST_F(KeyCmdMapTest, RebuildKeepsOneMap)
{
    c.buildKeyCmdMap(); // the earlier map is released, not leaked (ASan checks)
    EXPECT_EQ(Peer::keyCmdSum(c), 156);
    keycmd row{};
    EXPECT_EQ(c.findFromKeyCmdMap(Peer::map(c), 2571, row), 155);
    // The peer releases the map the controller holds now.
}

TEST_F(KeyCmdMapTest, DispatchReachesTheIspOnTheChannelBelowTheCameraId)
{
    c.setChannelID(3);
    KeyVal pairs[] = {{34, 60}, {83, 7}};
    EXPECT_EQ(c.setParameters(pairs, 2, false), 0);
    EXPECT_EQ(sentOn(2), (std::vector<Sent>{{34, 60}, {85, 7}}));
    EXPECT_TRUE(sentOn(0).empty());
}

TEST_F(KeyCmdMapTest, DoIaCmdPassesTheIspResultUp)
{
    ispsim::failNext(34, IA_CMD_OPT_SET, -7, 1);
    u32 v = 1;
    EXPECT_EQ(c.doIaCmd(34, IA_CMD_OPT_SET, &v), -7);
    EXPECT_EQ(c.doIaCmd(34, IA_CMD_OPT_SET, &v), 0);
    ispsim::setValue(0, 2321, 33);
    EXPECT_EQ(c.doIaCmd(2321, IA_CMD_OPT_GET, &v), 0);
    EXPECT_EQ(v, 33u);
}

TEST_F(KeyCmdMapTest, LockedLensHoldsBackOnlyLensCommands)
{
    const struct {
        u32 cmd;
        bool sentLocked;
    } cases[] = {
        {1535, true}, {1536, false}, {1569, false}, {1616, false}, {1617, true}, {1632, true}, {34, true},
    };
    for (bool locked : {true, false}) {
        Peer::setLensLocked(c, locked);
        for (const auto& tc : cases) {
            SCOPED_TRACE(std::to_string(tc.cmd) + (locked ? " locked" : " unlocked"));
            ispsim::clearCalls();
            u32 v = 3;
            EXPECT_EQ(c.doIaCmd(tc.cmd, IA_CMD_OPT_SET, &v), 0);
            const bool expectSent = !locked || tc.sentLocked;
            EXPECT_EQ(sentOn(0).size(), expectSent ? 1u : 0u);
        }
    }
}

TEST_F(KeyCmdMapTest, MomentaryCommandsAreHeldBackInEveryBulkApply)
{
    const struct {
        const char* name;
        u8 flags;
        bool sent;
    } cases[] = {
        {"idle", 0, true},
        {"ready", STATE_READY, true},
        {"uniniting", STATE_UNINITING, true},
        {"initing", STATE_INITING, false},
        {"resetting", STATE_RESETTING, false},
        {"reloading", STATE_RELOADING | STATE_READY, false},
        {"switching", STATE_SWITCHING | STATE_READY, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Peer::setStateFlags(c, tc.flags);
        ispsim::clearCalls();
        KeyVal kv{17, 1}; // KEY_IRIS_UP, ISP command 83
        EXPECT_EQ(c.setParameters(&kv, 1, false), 0);
        const std::vector<Sent> expected = tc.sent ? std::vector<Sent>{{83, 1}} : std::vector<Sent>{};
        EXPECT_EQ(sentOn(0), expected);
    }
}

TEST_F(KeyCmdMapTest, AutoFocusOnceNeedsALens)
{
    Peer::setHasLens(c, false);
    u32 v = 1;
    EXPECT_EQ(c.doIaCmd_User(1539, IA_CMD_OPT_SET, &v), 0);
    EXPECT_TRUE(sentOn(0).empty());
    EXPECT_EQ(c.doIaCmd_User(1553, IA_CMD_OPT_SET, &v), 0); // focus near is not gated by the lens
    EXPECT_EQ(sentOn(0), (std::vector<Sent>{{1553, 1}}));
    Peer::setHasLens(c, true);
    ispsim::clearCalls();
    EXPECT_EQ(c.doIaCmd_User(1539, IA_CMD_OPT_SET, &v), 0);
    EXPECT_EQ(sentOn(0), (std::vector<Sent>{{1539, 1}}));
}

TEST_F(KeyCmdMapTest, MomentaryCommandPassesTheIspResultUp)
{
    ispsim::failNext(83, IA_CMD_OPT_SET, -4, 1);
    u32 v = 1;
    EXPECT_EQ(c.doIaCmd_User(83, IA_CMD_OPT_SET, &v), -4);
}

TEST_F(KeyCmdMapTest, ShutterPassLetsOneAdjustmentThroughABulkApply)
{
    u32 v = 2;
    Peer::setStateFlags(c, STATE_INITING);
    EXPECT_EQ(c.doIaCmdShutter(8211, IA_CMD_OPT_SET, &v), 0);
    EXPECT_TRUE(sentOn(0).empty()) << "no pass after construction";

    Peer::setShutterPass(c, true); // as uinit leaves it
    EXPECT_EQ(c.doIaCmdShutter(8211, IA_CMD_OPT_SET, &v), 0);
    EXPECT_EQ(sentOn(0), (std::vector<Sent>{{8211, 2}}));
    EXPECT_FALSE(Peer::shutterPass(c));
    EXPECT_EQ(c.doIaCmdShutter(8211, IA_CMD_OPT_SET, &v), 0);
    EXPECT_EQ(sentOn(0).size(), 1u) << "the pass works once";

    Peer::setStateFlags(c, STATE_READY);
    EXPECT_EQ(c.doIaCmdShutter(8211, IA_CMD_OPT_SET, &v), 0);
    EXPECT_EQ(c.doIaCmdShutter(8211, IA_CMD_OPT_SET, &v), 0);
    EXPECT_EQ(sentOn(0).size(), 3u) << "outside bulk applies every adjustment is sent";
}

TEST_F(KeyCmdMapTest, FieldOfViewRequestIsPostedNotSent)
{
    u32 v = 1;
    EXPECT_EQ(c.doIoCrtl(8103, IA_CMD_OPT_SET, &v), 0);
    EXPECT_EQ(ISensorController::m_nPassKeycmd, -1);
    EXPECT_EQ(ISensorController::m_nChanneldDosomething, -1);

    c.setChannelID(2);
    KeyVal kv{8104, 1};
    EXPECT_EQ(c.setParameters(&kv, 1, false), 0);
    EXPECT_EQ(ISensorController::m_nPassKeycmd, 8104);
    EXPECT_EQ(ISensorController::m_nChanneldDosomething, 1) << "channel 1 serves the request";
    EXPECT_TRUE(ispsim::calls().empty());
}

} // namespace
