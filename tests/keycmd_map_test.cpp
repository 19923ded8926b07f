// Tests of the key-command map and the small dispatch handlers: the rows that matter, the lookup,
// what reaches the simulated ISP and when it is held back.
#include "TestPeer.h"

#include "KeyCodes.h"
#include "SensorFixture.h"
#include "ispsim.h"

#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using testsupport::Sent;
using testsupport::sentOn;

// Every handler of the map, under the text its rows carry.
const std::map<std::string, KeyCmdFunc>& handlersByName()
{
    // Built on the first call and shared by later ones. The keys must match the func_name text of
    // the rows character for character, prefix and ampersand included. A row that names a handler
    // absent from this list stops HandlerNamesNameTheirHandlers and
    // EveryRowHoldsItsKeyNameCommandAndHandler at an assertion, so a new handler has to be entered
    // here as well.
    static const std::map<std::string, KeyCmdFunc> handlers = {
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
    return handlers;
}

// The key-command map as the controller must build it, row by row, written out here by hand
// rather than taken from the library's table: index, key, full key name, ISP command, handler
// ("none" for the rows the engine intercepts).
struct ExpectedRow {
    // Position of the row in the controller's map, and also the value findFromKeyCmdMap must
    // return for the row's key.
    int index;
    u32 key;
    // Written uncut even where it is longer than the name field of keycmd; the comparison cuts it
    // to the field size.
    const char* name;
    // What the handler gets in place of the key. It is 0 in the rows without a handler.
    u32 ispCmd;
    // Member name without its class; the test puts "&ISensorController::" in front before it
    // compares or looks it up.
    const char* handler;
};

// Keys and ISP commands are separate number ranges that overlap, so the two columns must not be
// mixed up. Key 17 is sent as command 83, while key 83 is a row of its own and is sent as command
// 85. Inserting a row shifts every later index, and the count 156 is repeated in several tests
// below.
const ExpectedRow kExpectedRows[] = {
    {0, 8240, "KEY__DDE_MANUAL_STRG", 8240, "doIaCmd"},
    {1, 34, "KEY_BRIGHTNESS", 34, "doIaCmd"},
    {2, 2337, "KEY_SATURATION", 2337, "doIaCmd"},
    {3, 2353, "KEY_CONTRAST", 2353, "doIaCmd"},
    {4, 2321, "KEY_SHARPNESS", 2321, "doIaCmd"},
    {5, 96, "KEY_METER_AREA", 96, "doIaCmd"},
    {6, 16, "KEY_EXPOSE_MODE", 16, "doIaCmd"},
    {7, 49, "KEY_MAX_SHUTTER", 49, "doIaCmd"},
    {8, 50, "KEY_FIX_SHUTTER", 50, "doIaCmd"},
    {9, 65, "KEY_MAX_GAIN", 65, "doIaCmd"},
    {10, 66, "KEY_FIX_GAIN", 66, "doIaCmd"},
    {11, 80, "KEY_IRIS_SWITCH", 80, "doIaCmd"},
    {12, 81, "KEY_IRIS_SPEED", 81, "doIaCmd"},
    {13, 82, "KEY_IRIS_POSITION", 82, "doIaCmd"},
    {14, 83, "KEY_IRIS_SIZE", 85, "doIaCmd"},
    {15, 17, "KEY_IRIS_UP", 83, "doIaCmd_User"},
    {16, 18, "KEY_IRIS_DOWN", 84, "doIaCmd_User"},
    {17, 768, "KEY_WB_MODE", 768, "doIaCmd"},
    {18, 770, "KEY_R_GAIN", 770, "doIaCmd"},
    {19, 771, "KEY_B_GAIN", 771, "doIaCmd"},
    {20, 144, "KEY_DN_MODE", 144, "doIaCmd"},
    {21, 147, "KEY_DELAY", 147, "doIaCmd"},
    {22, 160, "KEY_IR_SWITCH", 160, "doIaCmd"},
    {23, 161, "KEY_IR_MODE", 161, "doIaCmd"},
    {24, 162, "KEY_IR_AUTO_STRG_NEAR", 162, "doIaCmd"},
    {25, 163, "KEY_IR_MANUAL_STRG_NEAR", 163, "doIaCmd"},
    {26, 164, "KEY_IR_AUTO_STRG_MEDIUM", 164, "doIaCmd"},
    {27, 165, "KEY_IR_MANUAL_STRG_MEDIUM", 165, "doIaCmd"},
    {28, 166, "KEY_IR_AUTO_STRG_FAR", 166, "doIaCmd"},
    {29, 167, "KEY_IR_MANUAL_STRG_FAR", 167, "doIaCmd"},
    {30, 155, "KEY_IR_ANTI_OVEREXP", 155, "doIaCmd"},
    {31, 170, "KEY_WHITE_SWITCH", 168, "doIaCmd"},
    {32, 171, "KEY_WHITE_MODE", 169, "doIaCmd"},
    {33, 172, "KEY_WHITE_MANUAL_STRG", 170, "doIaCmd"},
    {34, 173, "KEY_WHITE_MANUAL_STRG_MEDIUM", 171, "doIaCmd"},
    {35, 174, "KEY_WHITE_MANUAL_STRG_FAR", 172, "doIaCmd"},
    {36, 2304, "KEY_2D_NR_SWITCH", 2304, "doIaCmd"},
    {37, 2305, "KEY_2D_NR_MODE", 2305, "doIaCmd"},
    {38, 2306, "KEY_2D_NR_STRG_A", 2306, "doIaCmd"},
    {39, 2307, "KEY_2D_NR_STRG_M", 2307, "doIaCmd"},
    {40, 2308, "KEY_3D_NR_SWITCH", 2308, "doIaCmd"},
    {41, 2309, "KEY_3D_NR_MODE", 2309, "doIaCmd"},
    {42, 2312, "KEY_3D_NR_STRG_A", 2312, "doIaCmd"},
    {43, 2313, "KEY_3D_NR_STRG_M", 2313, "doIaCmd"},
    {44, 2368, "KEY_WDR_MODE", 2368, "doHwdr"},
    {45, 2369, "KEY_WDR_STRG", 2369, "doIaCmd"},
    {46, 112, "KEY_HLC_SWITCH", 112, "doIaCmd"},
    {47, 113, "KEY_HLC_STRG", 113, "doIaCmd"},
    {48, 128, "KEY_BLC_SWITCH", 128, "doIaCmd"},
    {49, 129, "KEY_BLC_MODE", 129, "doIaCmd"},
    {50, 130, "KEY_BLC_STRG", 130, "doIaCmd"},
    {51, 2416, "KEY_ANTI_SHAKE_SWITCH", 2416, "doDIS"},
    {52, 2417, "KEY_ANTI_SHAKE_STRG", 2417, "doIaCmd"},
    {53, 2400, "KEY_DEFLG_SWITCH", 2400, "doIaCmd"},
    {54, 2401, "KEY_DEFLG_STRG", 2401, "doIaCmd"},
    {55, 176, "KEY_IN_OUT_SIDE", 176, "doIaCmd"},
    {56, 190, "KEY_TEST_PARAM1", 190, "test_debugParam"},
    {57, 191, "KEY_TEST_PARAM2", 191, "test_debugParam"},
    {58, 192, "KEY_TEST_PARAM3", 192, "test_debugParam"},
    {59, 193, "KEY_TEST_PARAM4", 193, "test_debugParam"},
    {60, 2384, "KEY_MIRROR", 2384, "doMirror"},
    {61, 2385, "KEY_BEAWAY", 2385, "doBeaway"},
    {62, 145, "KEY_DTN_THR", 145, "doDNThr"},
    {63, 146, "KEY_NTD_THR", 146, "doDNThr"},
    {64, 154, "KEY_DN_SENSITIVITY", 154, "doDNThr"},
    {65, 149, "KEY_DTN_H", 149, "doDNTime"},
    {66, 150, "KEY_DTN_M", 150, "doDNTime"},
    {67, 151, "KEY_NTD_H", 151, "doDNTime"},
    {68, 152, "KEY_NTD_M", 152, "doDNTime"},
    {69, 1536, "KEY_AUTO_FOCUS_MODE", 1536, "doIaCmd"},
    {70, 1537, "KEY_AUTO_FOCUS_NEAR_LIMIT", 1537, "doIaCmd"},
    {71, 1538, "KEY_AUTO_FOCUS_SENSITIVITY", 1538, "doIaCmd"},
    {72, 1539, "KEY_AUTO_FOCUS_ONCE", 1539, "doIaCmd_User"},
    {73, 1616, "KEY_LENS_RESET", 1616, "doIaCmd_User"},
    {74, 1570, "KEY_ZOOM_OUT", 1570, "doIaCmd_User"},
    {75, 1569, "KEY_ZOOM_IN", 1569, "doIaCmd_User"},
    {76, 1553, "KEY_FOCUS_NEAR", 1553, "doIaCmd_User"},
    {77, 1554, "KEY_FOCUS_FAR", 1554, "doIaCmd_User"},
    {78, 1584, "KEY_DIGITAL_ZOOM", 1584, "doIaCmd"},
    {79, 1571, "KEY_MZOOM_SPEED", 1571, "doIaCmd"},
    {80, 8104, "KEY_MIXSTREAM_THERMAL_TO_VISION_SYNC_FOV", 8104, "doIoCrtl"},
    {81, 8100, "KEY_MIXSTREAM_DISTANCE", 8100, "doIaCmd_PanoTuning"},
    {82, 8101, "KEY_MIXSTREAM_DISTANCE_Y_OFFSET", 8101, "doIaCmd_PanoTuning"},
    {83, 8102, "KEY_MIXSTREAM_DISTANCE_WIDTH_OFFSET", 8102, "doIaCmd_PanoTuning"},
    {84, 8103, "KEY_MIXSTREAM_DISTANCE_HEIGHT_OFFSET", 8103, "doIaCmd_PanoTuning"},
    {85, 8000, "KEY_SCHEME_MODE", 0, "none"},
    {86, 8001, "KEY_SCHEME_START_HOUR", 0, "none"},
    {87, 8002, "KEY_SCHEME_START_MIN", 0, "none"},
    {88, 8003, "KEY_SCHEME_END_HOUR", 0, "none"},
    {89, 8004, "KEY_SCHEME_END_MIN", 0, "none"},
    {90, 10, "KEY_EMPTY1", 0, "none"},
    {91, 11, "KEY_EMPTY2", 0, "none"},
    {92, 1552, "KEY_MF_POSITION", 1552, "doIaCmd"},
    {93, 1568, "KEY_MZ_POSITION", 1568, "doIaCmd"},
    {94, 2432, "KEY_CAP_OFF_ADJ_DIRECTION", 2432, "doImageAdjust"},
    {95, 2433, "KEY_CAP_OFF_ADJ_STEP", 2433, "doIaCmd"},
    {96, 2434, "KEY_CAP_OFF_ADJ_H_MIN", 2434, "doIaCmd"},
    {97, 2435, "KEY_CAP_OFF_ADJ_H_MAX", 2435, "doIaCmd"},
    {98, 2436, "KEY_CAP_OFF_ADJ_H_CUR", 2436, "doImageAdjust"},
    {99, 2437, "KEY_CAP_OFF_ADJ_V_MIN", 2437, "doIaCmd"},
    {100, 2438, "KEY_CAP_OFF_ADJ_V_MAX", 2438, "doIaCmd"},
    {101, 2439, "KEY_CAP_OFF_ADJ_V_CUR", 2439, "doImageAdjust"},
    {102, 2497, "KEY_SENSOR_FPS", 2464, "doIaCmd_User"},
    {103, 2512, "KEY_FREEZE", 2512, "doIaCmd"},
    {104, 2528, "KEY_GAMMA", 2528, "doIaCmd"},
    {105, 2560, "KEY_DN_AF_MODE", 2560, "doIaCmd"},
    {106, 8201, "KEY_NONE_COLOR_MODE", 8201, "doIaCmd"},
    {107, 8202, "KEY_DVE_MODE", 8202, "doIaCmd"},
    {108, 8203, "KEY_AUTO_TIME", 8203, "doIaCmd"},
    {109, 8209, "KEY_AUTO_TEMPR", 8209, "doIaCmd"},
    {110, 8204, "KEY_CONTROL_FFC_MODE", 8204, "doIaCmd"},
    {111, 8205, "KEY_IMAGES_ADJUST", 8205, "doIaCmd"},
    {112, 8206, "KEY_IMAGES_REGULATE", 8206, "doIaCmd"},
    {113, 8207, "KEY_FOCUS_SPEED_LEVEL", 8207, "doIaCmd"},
    {114, 8208, "KEY_DVE_TYPE", 8208, "doIaCmd"},
    {115, 8211, "KEY_SHUTTER_ADJUST", 8211, "doIaCmdShutter"},
    {116, 8212, "KEY_BACKGROUND_ADJUST", 8212, "doIaCmd_User"},
    {117, 8217, "KEY_TEMPERATURE_STRIP_SWITCH", 8217, "doIaCmd"},
    {118, 8231, "IA_CMD_UI_SHUTTER_RESET", 8231, "doIaCmd_User"},
    {119, 9000, "KEY_PANO_STITCH_DIST", 9000, "doIaCmd_PanoTuning"},
    {120, 9001, "KEY_PANO_SAVE", 9001, "doIaCmd_PanoTuning"},
    {121, 9002, "KEY_PANO_RESET", 9002, "doIaCmd_PanoTuning"},
    {122, 9003, "KEY_PANO_PREVIEW", 9003, "doIaCmd_PanoTuning"},
    {123, 9004, "KEY_PANO_ADJUST_EN", 9004, "doIaCmd_PanoTuning"},
    {124, 9005, "KEY_PANO_ID", 9005, "doIaCmd_PanoTuning"},
    {125, 9101, "KEY_PANO_ADJUST_EN_1", 9101, "doIaCmd_PanoTuning"},
    {126, 9102, "KEY_PANO_YAW_1", 9102, "doIaCmd_PanoTuning"},
    {127, 9103, "KEY_PANO_PITCH_1", 9103, "doIaCmd_PanoTuning"},
    {128, 9104, "KEY_PANO_ROLL_1", 9104, "doIaCmd_PanoTuning"},
    {129, 9105, "KEY_PANO_OFFSETX_1", 9105, "doIaCmd_PanoTuning"},
    {130, 9106, "KEY_PANO_OFFSETY_1", 9106, "doIaCmd_PanoTuning"},
    {131, 9201, "KEY_PANO_ADJUST_EN_2", 9201, "doIaCmd_PanoTuning"},
    {132, 9202, "KEY_PANO_YAW_2", 9202, "doIaCmd_PanoTuning"},
    {133, 9203, "KEY_PANO_PITCH_2", 9203, "doIaCmd_PanoTuning"},
    {134, 9204, "KEY_PANO_ROLL_2", 9204, "doIaCmd_PanoTuning"},
    {135, 9205, "KEY_PANO_OFFSETX_2", 9205, "doIaCmd_PanoTuning"},
    {136, 9206, "KEY_PANO_OFFSETY_2", 9206, "doIaCmd_PanoTuning"},
    {137, 9301, "KEY_PANO_ADJUST_EN_3", 9301, "doIaCmd_PanoTuning"},
    {138, 9302, "KEY_PANO_YAW_3", 9302, "doIaCmd_PanoTuning"},
    {139, 9303, "KEY_PANO_PITCH_3", 9303, "doIaCmd_PanoTuning"},
    {140, 9304, "KEY_PANO_ROLL_3", 9304, "doIaCmd_PanoTuning"},
    {141, 9305, "KEY_PANO_OFFSETX_3", 9305, "doIaCmd_PanoTuning"},
    {142, 9306, "KEY_PANO_OFFSETY_3", 9306, "doIaCmd_PanoTuning"},
    {143, 9401, "KEY_PANO_ADJUST_EN_4", 9401, "doIaCmd_PanoTuning"},
    {144, 9402, "KEY_PANO_YAW_4", 9402, "doIaCmd_PanoTuning"},
    {145, 9403, "KEY_PANO_PITCH_4", 9403, "doIaCmd_PanoTuning"},
    {146, 9404, "KEY_PANO_ROLL_4", 9404, "doIaCmd_PanoTuning"},
    {147, 9405, "KEY_PANO_OFFSETX_4", 9405, "doIaCmd_PanoTuning"},
    {148, 9406, "KEY_PANO_OFFSETY_4", 9406, "doIaCmd_PanoTuning"},
    {149, 168, "KEY_IR_MODE_INTELL", 0, "none"},
    {150, 175, "KEY_WHITE_MODE_INTELL", 0, "none"},
    {151, 200, "KEY_IR_MANUAL_STRG_NEAR_INTELL", 0, "none"},
    {152, 203, "KEY_WHITE_MANUAL_STRG_INTELL", 0, "none"},
    {153, 224, "KEY_LIGHT_TYPE", 224, "doIaCmd"},
    {154, 2570, "KEY_LDC_SWITCH", 2048, "doIaCmd"},
    {155, 2571, "KEY_LDC_STRG", 2064, "doIaCmd"},
};

// Gives each test its own controller with a finished map. Tests either go through setParameters,
// which takes keys and translates them, or call a handler directly, which takes the ISP command.
class KeyCmdMapTest : public testsupport::SensorTest
{
  protected:
    // Declared before the peer, which takes it by reference. Members are destroyed in reverse
    // order, so the controller is still alive while the peer is torn down.
    ISensorController c;
    // The bare numbers 83 and 17 are the keys of KEY_IRIS_SIZE and KEY_IRIS_UP, two rows whose ISP
    // command differs from their key.
    Peer peer{c,
              4,
              {{KEY_SCHEME_MODE, 0},
               {KEY_SCHEME_START_HOUR, 0},
               {KEY_SCHEME_START_MIN, 0},
               {KEY_SCHEME_END_HOUR, 23},
               {KEY_SCHEME_END_MIN, 0},
               {KEY_BRIGHTNESS, 50},
               {83, 0},
               {17, 0}}};
    // Asks the controller on each call instead of keeping the pointer, because buildKeyCmdMap
    // releases the old map and a stored pointer would dangle.
    const keycmd* map() const { return Peer::map(c); }
};

// Checks the row count, the zeroed spare rows behind the table and both ends of the copy. The loop
// reads rows 156 to 159, so the allocation has to hold at least 160 rows although keyCmdSum
// reports 156.
TEST_F(KeyCmdMapTest, BuildFillsTheTableIntoAZeroedAllocation)
{
    EXPECT_EQ(Peer::keyCmdSum(c), 156);
    // An assertion that ends the test, because everything after it reads through the pointer.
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

// The lookup returns one index per key, so of two rows with the same key one could not be reached.
// Inserting into a set reports the second occurrence as false, which names the offending key; the
// size check then confirms that 156 different keys were seen.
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
    // ISP command by key for the rows where the two differ. Some numbers occur on both sides: 170
    // is the key that is sent as 168, and it is also the command sent for key 172.
    const std::map<u32, u32> translated = {
        {83, 85},   {17, 83},   {18, 84},     {170, 168},   {171, 169},   {172, 170},
        {173, 171}, {174, 172}, {2497, 2464}, {2570, 2048}, {2571, 2064},
    };
    std::map<u32, u32> found;
    for (int i = 0; i < Peer::keyCmdSum(c); ++i) {
        // Rows without a handler are left out because their command is 0. Key 8000, for instance,
        // would otherwise be counted as translated to 0.
        if (map()[i].func != nullptr && map()[i].ia_cmd != map()[i].key) {
            found[map()[i].key] = map()[i].ia_cmd;
        }
    }
    // Comparing the whole maps catches a translation that got lost, one that appeared by mistake
    // and one with a wrong target.
    EXPECT_EQ(found, translated);
}

TEST_F(KeyCmdMapTest, RowsWithoutAHandler)
{
    // Keys the engine intercepts. A key that gains or loses its handler makes the two sets differ,
    // whichever way it changed.
    const std::set<u32> expected = {8000, 8001, 8002, 8003, 8004, 10, 11, 168, 175, 200, 203};
    std::set<u32> found;
    for (int i = 0; i < Peer::keyCmdSum(c); ++i) {
        const keycmd& row = map()[i];
        if (row.func == nullptr) {
            found.insert(row.key);
            EXPECT_EQ(row.ia_cmd, 0u) << row.key;
            // The field holds the four letters NULL, not a null pointer, so it can be compared and
            // printed like any other handler name.
            EXPECT_STREQ(row.func_name, "NULL") << row.key;
        }
    }
    EXPECT_EQ(found, expected);
}

// Each row stores its handler twice, as a member pointer that is called and as text that is
// printed. Nothing in the language ties the two together, so the text is resolved through
// handlersByName and compared with the pointer.
TEST_F(KeyCmdMapTest, HandlerNamesNameTheirHandlers)
{
    const std::map<std::string, KeyCmdFunc>& handlers = handlersByName();
    for (int i = 0; i < Peer::keyCmdSum(c); ++i) {
        const keycmd& row = map()[i];
        if (row.func == nullptr) {
            // The text "NULL" has no entry among the handlers and would stop the test at the
            // assertion below.
            continue;
        }
        auto it = handlers.find(row.func_name);
        // Must end the test on a miss, since the next line dereferences the iterator.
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
    // These samples go through the lookup instead of an index, so they hold even if the rows are
    // reordered. A miss returns -1, which the assertion rejects before the empty row could be
    // compared.
    for (const auto& [key, func] : samples) {
        keycmd row{};
        ASSERT_GE(c.findFromKeyCmdMap(map(), key, row), 0) << key;
        EXPECT_TRUE(row.func == func) << key;
    }
}

// The name field is 32 bytes. A name of 32 characters or more fills it completely and leaves no
// room for a terminator, while 31 characters plus the terminator fit exactly.
TEST_F(KeyCmdMapTest, LongNamesFillTheFieldWithoutTerminator)
{
    const std::pair<int, const char*> rows[] = {
        {80, "KEY_MIXSTREAM_THERMAL_TO_VISION_"},
        {83, "KEY_MIXSTREAM_DISTANCE_WIDTH_OFF"},
        {84, "KEY_MIXSTREAM_DISTANCE_HEIGHT_OF"},
    };
    for (const auto& [index, cut] : rows) {
        // The string is built with an explicit length because a comparison that looks for a
        // terminator would run past the end of the field.
        EXPECT_EQ(std::string(map()[index].name, sizeof(map()[index].name)), cut) << "row " << index;
    }
    EXPECT_STREQ(map()[82].name, "KEY_MIXSTREAM_DISTANCE_Y_OFFSET"); // 31 characters still fit
}

// Guards the trace line against reading on behind an unterminated name. The expected text has "
// (8104,1)" directly after the 32nd character, so a print without a length limit would put the
// bytes of the following memory in between and fail.
TEST_F(KeyCmdMapTest, TruncatedNamePrintsAsAtMost32Characters)
{
    // Switches the trace on; without it there would be no text to capture.
    testsupport::setDebugFlags("6\n");
    KeyVal kv{8104, 1};
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.setParameters(&kv, 1, false), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Searches for the line instead of comparing the whole output, so other trace text around it
    // does not matter.
    EXPECT_NE(
        out.find(
            "set KEY_MIXSTREAM_THERMAL_TO_VISION_ (8104,1) func:&ISensorController::doIoCrtl ia_cmd:8104 "),
        std::string::npos)
        << out;
}

TEST_F(KeyCmdMapTest, LookupHitCopiesTheRow)
{
    keycmd row{};
    // A row without a handler still counts as a hit: the result is its index 90 and the command is
    // 0. Callers therefore have to look at the func field too, not just at the return value.
    EXPECT_EQ(c.findFromKeyCmdMap(map(), 10, row), 90);
    EXPECT_EQ(row.key, 10u);
    EXPECT_EQ(row.ia_cmd, 0u);
    EXPECT_STREQ(row.name, "KEY_EMPTY1");
    // Reuses the filled row to show that a second hit overwrites it. Key 83 must give row 14 with
    // command 85; a search that compared commands would stop at row 15, whose command is 83.
    EXPECT_EQ(c.findFromKeyCmdMap(map(), 83, row), 14);
    EXPECT_EQ(row.ia_cmd, 85u);
    EXPECT_STREQ(row.func_name, "&ISensorController::doIaCmd");
    EXPECT_STREQ(row.name, "KEY_IRIS_SIZE");
}

TEST_F(KeyCmdMapTest, LookupMissTracesAndLeavesTheOutputRow)
{
    testsupport::setDebugFlags("6\n");
    keycmd row;
    // Fills the row with a pattern no lookup would produce, so that even a write of zeros on a
    // miss would show in the byte comparison.
    std::memset(&row, 0xAB, sizeof(row));
    keycmd before;
    // Copied as bytes, so that padding is carried over too and the later memcmp compares like with
    // like.
    std::memcpy(&before, &row, sizeof(row));
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.findFromKeyCmdMap(map(), 201, row), -1); // a light-type twin, engine-only
    const std::string out = testing::internal::GetCapturedStdout();
    // The complete output is compared, including the colour escape sequences, so any change to the
    // trace format has to be made here as well.
    EXPECT_EQ(out, "\033[0m\033[0mcand not find key-cmd while key=201\n\033[0m");
    EXPECT_EQ(std::memcmp(&row, &before, sizeof(row)), 0);
    // The key does exist in the real map, so the miss comes from the null map alone. It must be
    // answered with -1 and without touching the output row.
    EXPECT_EQ(c.findFromKeyCmdMap(nullptr, KEY_BRIGHTNESS, row), -1);
    EXPECT_EQ(std::memcmp(&row, &before, sizeof(row)), 0);
}

// The fixture has already built a map, so this is a second build on the same controller. The count
// must be 156 again and not 312, and the last row must still be found at index 155.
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
    // Camera ids count from 1 and ISP channels from 0, so id 3 must arrive on channel 2.
    c.setChannelID(3);
    KeyVal pairs[] = {{KEY_BRIGHTNESS, 60}, {83, 7}};
    EXPECT_EQ(c.setParameters(pairs, 2, false), 0);
    // Both pairs arrive in the order given. The first keeps its number, and the second is sent as
    // command 85 for key 83.
    EXPECT_EQ(sentOn(2), (std::vector<Sent>{{KEY_BRIGHTNESS, 60}, {85, 7}}));
    EXPECT_TRUE(sentOn(0).empty());
}

TEST_F(KeyCmdMapTest, DoIaCmdPassesTheIspResultUp)
{
    // Arms a single failure for this command and direction. The first call below must return -7
    // unchanged, and the same call repeated must succeed.
    ispsim::failNext(KEY_BRIGHTNESS, IA_CMD_OPT_SET, -7, 1);
    u32 v = 1;
    EXPECT_EQ(c.doIaCmd(KEY_BRIGHTNESS, IA_CMD_OPT_SET, &v), -7);
    EXPECT_EQ(c.doIaCmd(KEY_BRIGHTNESS, IA_CMD_OPT_SET, &v), 0);
    ispsim::setValue(0, 2321, 33);
    // A get writes through the pointer: v goes from 1 to the 33 stored in the simulated ISP.
    EXPECT_EQ(c.doIaCmd(2321, IA_CMD_OPT_GET, &v), 0);
    EXPECT_EQ(v, 33u);
}

TEST_F(KeyCmdMapTest, LockedLensHoldsBackOnlyLensCommands)
{
    // The cases sit on both sides of the limits: 1535 and 1617 still pass a locked lens, 1536 and
    // 1616 do not. sentLocked tells whether the command reaches the ISP while the lens is locked.
    const struct {
        u32 cmd;
        bool sentLocked;
    } cases[] = {
        {1535, true}, {1536, false}, {1569, false},          {1616, false},
        {1617, true}, {1632, true},  {KEY_BRIGHTNESS, true},
    };
    for (bool locked : {true, false}) {
        Peer::setLensLocked(c, locked);
        for (const auto& tc : cases) {
            SCOPED_TRACE(std::to_string(tc.cmd) + (locked ? " locked" : " unlocked"));
            // The record of calls grows until it is cleared, and the check below counts the calls
            // of one case.
            ispsim::clearCalls();
            u32 v = 3;
            // A command that is held back also returns 0, so the result does not reveal whether
            // anything was sent; the recorded calls have to be checked.
            EXPECT_EQ(c.doIaCmd(tc.cmd, IA_CMD_OPT_SET, &v), 0);
            // With the lens unlocked every case is expected to be sent. For 1569 that gives no
            // call when locked and one call when unlocked.
            const bool expectSent = !locked || tc.sentLocked;
            EXPECT_EQ(sentOn(0).size(), expectSent ? 1u : 0u);
        }
    }
}

// Initing, resetting, reloading and switching each hold the command back, and a ready flag set at
// the same time does not lift that. Uniniting is not one of the blocking states.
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
        // Key 17 shows up as command 83 when it passes. When it is held back the list is empty,
        // although setParameters returns 0 in both situations.
        const std::vector<Sent> expected = tc.sent ? std::vector<Sent>{{83, 1}} : std::vector<Sent>{};
        EXPECT_EQ(sentOn(0), expected);
    }
}

TEST_F(KeyCmdMapTest, AutoFocusOnceNeedsALens)
{
    // Without a lens, command 1539 is dropped with result 0, so a caller sees no error.
    Peer::setHasLens(c, false);
    u32 v = 1;
    EXPECT_EQ(c.doIaCmd_User(1539, IA_CMD_OPT_SET, &v), 0);
    EXPECT_TRUE(sentOn(0).empty());
    EXPECT_EQ(c.doIaCmd_User(1553, IA_CMD_OPT_SET, &v), 0); // focus near is not gated by the lens
    EXPECT_EQ(sentOn(0), (std::vector<Sent>{{1553, 1}}));
    Peer::setHasLens(c, true);
    // Removes the recorded 1553, so the final comparison holds just the call made with a lens
    // present.
    ispsim::clearCalls();
    EXPECT_EQ(c.doIaCmd_User(1539, IA_CMD_OPT_SET, &v), 0);
    EXPECT_EQ(sentOn(0), (std::vector<Sent>{{1539, 1}}));
}

TEST_F(KeyCmdMapTest, MomentaryCommandPassesTheIspResultUp)
{
    // 83 is the ISP command here, because the handler is called directly. Passed to setParameters
    // as a key, 83 would select another row and be sent as 85.
    ispsim::failNext(83, IA_CMD_OPT_SET, -4, 1);
    u32 v = 1;
    EXPECT_EQ(c.doIaCmd_User(83, IA_CMD_OPT_SET, &v), -4);
}

// The calls are never cleared in this test, so the counts add up: 0 without a pass, 1 after the
// pass is used, still 1 on the next try, and 3 after two more adjustments in the ready state.
TEST_F(KeyCmdMapTest, ShutterPassLetsOneAdjustmentThroughABulkApply)
{
    u32 v = 2;
    Peer::setStateFlags(c, STATE_INITING);
    EXPECT_EQ(c.doIaCmdShutter(8211, IA_CMD_OPT_SET, &v), 0);
    EXPECT_TRUE(sentOn(0).empty()) << "no pass after construction";

    Peer::setShutterPass(c, true); // as uinit leaves it
    EXPECT_EQ(c.doIaCmdShutter(8211, IA_CMD_OPT_SET, &v), 0);
    EXPECT_EQ(sentOn(0), (std::vector<Sent>{{8211, 2}}));
    // Sending the adjustment uses the pass up, which is why the next call in the same state must
    // not reach the ISP.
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
    // The handler ignores a command other than the field-of-view request. This has to run before
    // the 8104 request, because both values are static members and nothing in the test sets them
    // back to -1.
    EXPECT_EQ(c.doIoCrtl(8103, IA_CMD_OPT_SET, &v), 0);
    EXPECT_EQ(ISensorController::m_nPassKeycmd, -1);
    EXPECT_EQ(ISensorController::m_nChanneldDosomething, -1);

    c.setChannelID(2);
    KeyVal kv{8104, 1};
    EXPECT_EQ(c.setParameters(&kv, 1, false), 0);
    EXPECT_EQ(ISensorController::m_nPassKeycmd, 8104);
    EXPECT_EQ(ISensorController::m_nChanneldDosomething, 1) << "channel 1 serves the request";
    // The handler just leaves the request in the two static members for someone else to pick up,
    // so no call may be recorded on any channel.
    EXPECT_TRUE(ispsim::calls().empty());
}

// Compares the built map with the handwritten table field by field, then looks each key up again.
// A row changed on purpose in the library has to be changed in kExpectedRows too.
TEST_F(KeyCmdMapTest, EveryRowHoldsItsKeyNameCommandAndHandler)
{
    // Both counts are checked first because the loop uses the expected index to address the map
    // directly.
    ASSERT_EQ(std::size(kExpectedRows), 156u);
    ASSERT_EQ(Peer::keyCmdSum(c), 156);
    const std::map<std::string, KeyCmdFunc>& handlers = handlersByName();
    for (const ExpectedRow& want : kExpectedRows) {
        const keycmd& row = map()[want.index];
        SCOPED_TRACE("row " + std::to_string(want.index) + " " + want.name);
        EXPECT_EQ(row.key, want.key);
        EXPECT_EQ(row.ia_cmd, want.ispCmd);
        // The name field keeps at most 32 characters and then has no terminator.
        EXPECT_EQ(std::string(row.name, strnlen(row.name, sizeof(row.name))),
                  std::string(want.name).substr(0, sizeof(row.name)));
        if (std::string(want.handler) == "none") {
            EXPECT_TRUE(row.func == nullptr);
            EXPECT_STREQ(row.func_name, "NULL");
            // Rows without a handler end here: "none" has no entry among the handlers, and the
            // lookup check below is not made for them.
            continue;
        }
        const std::string funcName = std::string("&ISensorController::") + want.handler;
        EXPECT_EQ(std::string(row.func_name), funcName);
        auto it = handlers.find(funcName);
        ASSERT_NE(it, handlers.end());
        EXPECT_TRUE(row.func == it->second) << "the row calls another member than " << want.handler;

        // The lookup finds this row for its key and hands back the same row.
        keycmd found{};
        EXPECT_EQ(c.findFromKeyCmdMap(map(), want.key, found), want.index);
        EXPECT_EQ(found.key, row.key);
        EXPECT_EQ(found.ia_cmd, row.ia_cmd);
        EXPECT_TRUE(found.func == row.func);
        // Compared over the full field width, since a name of 32 characters has no terminator to
        // stop at.
        EXPECT_EQ(std::memcmp(found.name, row.name, sizeof(row.name)), 0);
        EXPECT_STREQ(found.func_name, row.func_name);
    }
}

} // namespace
