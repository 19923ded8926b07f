// The key-command map: one table of every key, its ISP command and handler, and its dispatch.
#include "ISensorController.h"

#include "FovRequest.h"
#include "IspRecords.h"
#include "KeyCmdTable.h"
#include "KeyCodes.h"
#include "KeyIndex.h"
#include "SensorReport.h"

#include "isp.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace
{

constexpr char kReportUnit[] = "ISensorController";

// Commands of the motorised lens (auto focus, focus, zoom, lens reset), held back while the lens
// is locked.
constexpr u32 kLensCmdFirst = KEY_AUTO_FOCUS_MODE;
constexpr u32 kLensCmdLast = KEY_LENS_RESET;
// Thermal-to-visible field-of-view sync: a request served by channel 1's scheduler.
constexpr int kSyncFovChannel = 1;

struct Handler {
    KeyCmdFunc func;
    const char* name;
};

// The handler and its printed name come from one token, so the two cannot disagree.
#define H(member)                                                                                            \
    Handler                                                                                                  \
    {                                                                                                        \
        &ISensorController::member, "&ISensorController::" #member                                           \
    }
constexpr Handler kNoHandler{nullptr, "NULL"};

struct KeyCmdRow {
    u32 key;
    u32 ia_cmd; // the command the ISP gets; differs from the key where the key is translated
    Handler handler;
    const char* name;
};

// A row's printed name is its key's token, so name and number cannot disagree either.
#define ROW(key, ia_cmd, member)                                                                             \
    KeyCmdRow                                                                                                \
    {                                                                                                        \
        key, ia_cmd, H(member), #key                                                                         \
    }
#define NONE(key)                                                                                            \
    KeyCmdRow                                                                                                \
    {                                                                                                        \
        key, 0, kNoHandler, #key                                                                             \
    }

// Every key the controller knows, in map order. Rows without a handler are never dispatched: the
// engine intercepts them (scheme keys, empty keys) or maps them to their plain twin first.
// clang-format off
static const KeyCmdRow kKeyCmdTable[] = {
    /*   0 */ ROW(KEY__DDE_MANUAL_STRG, KEY__DDE_MANUAL_STRG, doIaCmd),
    /*   1 */ ROW(KEY_BRIGHTNESS, KEY_BRIGHTNESS, doIaCmd),
    /*   2 */ ROW(KEY_SATURATION, KEY_SATURATION, doIaCmd),
    /*   3 */ ROW(KEY_CONTRAST, KEY_CONTRAST, doIaCmd),
    /*   4 */ ROW(KEY_SHARPNESS, KEY_SHARPNESS, doIaCmd),
    /*   5 */ ROW(KEY_METER_AREA, KEY_METER_AREA, doIaCmd),
    /*   6 */ ROW(KEY_EXPOSE_MODE, KEY_EXPOSE_MODE, doIaCmd),
    /*   7 */ ROW(KEY_MAX_SHUTTER, KEY_MAX_SHUTTER, doIaCmd),
    /*   8 */ ROW(KEY_FIX_SHUTTER, KEY_FIX_SHUTTER, doIaCmd),
    /*   9 */ ROW(KEY_MAX_GAIN, KEY_MAX_GAIN, doIaCmd),
    /*  10 */ ROW(KEY_FIX_GAIN, KEY_FIX_GAIN, doIaCmd),
    /*  11 */ ROW(KEY_IRIS_SWITCH, KEY_IRIS_SWITCH, doIaCmd),
    /*  12 */ ROW(KEY_IRIS_SPEED, KEY_IRIS_SPEED, doIaCmd),
    /*  13 */ ROW(KEY_IRIS_POSITION, KEY_IRIS_POSITION, doIaCmd),
    /*  14 */ ROW(KEY_IRIS_SIZE, IA_CMD_IRIS_SIZE, doIaCmd),
    /*  15 */ ROW(KEY_IRIS_UP, IA_CMD_IRIS_UP, doIaCmd_User),
    /*  16 */ ROW(KEY_IRIS_DOWN, IA_CMD_IRIS_DOWN, doIaCmd_User),
    /*  17 */ ROW(KEY_WB_MODE, KEY_WB_MODE, doIaCmd),
    /*  18 */ ROW(KEY_R_GAIN, KEY_R_GAIN, doIaCmd),
    /*  19 */ ROW(KEY_B_GAIN, KEY_B_GAIN, doIaCmd),
    /*  20 */ ROW(KEY_DN_MODE, KEY_DN_MODE, doIaCmd),
    /*  21 */ ROW(KEY_DELAY, KEY_DELAY, doIaCmd),
    /*  22 */ ROW(KEY_IR_SWITCH, KEY_IR_SWITCH, doIaCmd),
    /*  23 */ ROW(KEY_IR_MODE, KEY_IR_MODE, doIaCmd),
    /*  24 */ ROW(KEY_IR_AUTO_STRG_NEAR, KEY_IR_AUTO_STRG_NEAR, doIaCmd),
    /*  25 */ ROW(KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_NEAR, doIaCmd),
    /*  26 */ ROW(KEY_IR_AUTO_STRG_MEDIUM, KEY_IR_AUTO_STRG_MEDIUM, doIaCmd),
    /*  27 */ ROW(KEY_IR_MANUAL_STRG_MEDIUM, KEY_IR_MANUAL_STRG_MEDIUM, doIaCmd),
    /*  28 */ ROW(KEY_IR_AUTO_STRG_FAR, KEY_IR_AUTO_STRG_FAR, doIaCmd),
    /*  29 */ ROW(KEY_IR_MANUAL_STRG_FAR, KEY_IR_MANUAL_STRG_FAR, doIaCmd),
    /*  30 */ ROW(KEY_IR_ANTI_OVEREXP, KEY_IR_ANTI_OVEREXP, doIaCmd),
    /*  31 */ ROW(KEY_WHITE_SWITCH, IA_CMD_WHITE_SWITCH, doIaCmd),
    /*  32 */ ROW(KEY_WHITE_MODE, IA_CMD_WHITE_MODE, doIaCmd),
    /*  33 */ ROW(KEY_WHITE_MANUAL_STRG, IA_CMD_WHITE_MANUAL_STRG, doIaCmd),
    /*  34 */ ROW(KEY_WHITE_MANUAL_STRG_MEDIUM, IA_CMD_WHITE_MANUAL_STRG_MEDIUM, doIaCmd),
    /*  35 */ ROW(KEY_WHITE_MANUAL_STRG_FAR, IA_CMD_WHITE_MANUAL_STRG_FAR, doIaCmd),
    /*  36 */ ROW(KEY_2D_NR_SWITCH, KEY_2D_NR_SWITCH, doIaCmd),
    /*  37 */ ROW(KEY_2D_NR_MODE, KEY_2D_NR_MODE, doIaCmd),
    /*  38 */ ROW(KEY_2D_NR_STRG_A, KEY_2D_NR_STRG_A, doIaCmd),
    /*  39 */ ROW(KEY_2D_NR_STRG_M, KEY_2D_NR_STRG_M, doIaCmd),
    /*  40 */ ROW(KEY_3D_NR_SWITCH, KEY_3D_NR_SWITCH, doIaCmd),
    /*  41 */ ROW(KEY_3D_NR_MODE, KEY_3D_NR_MODE, doIaCmd),
    /*  42 */ ROW(KEY_3D_NR_STRG_A, KEY_3D_NR_STRG_A, doIaCmd),
    /*  43 */ ROW(KEY_3D_NR_STRG_M, KEY_3D_NR_STRG_M, doIaCmd),
    /*  44 */ ROW(KEY_WDR_MODE, KEY_WDR_MODE, doHwdr),
    /*  45 */ ROW(KEY_WDR_STRG, KEY_WDR_STRG, doIaCmd),
    /*  46 */ ROW(KEY_HLC_SWITCH, KEY_HLC_SWITCH, doIaCmd),
    /*  47 */ ROW(KEY_HLC_STRG, KEY_HLC_STRG, doIaCmd),
    /*  48 */ ROW(KEY_BLC_SWITCH, KEY_BLC_SWITCH, doIaCmd),
    /*  49 */ ROW(KEY_BLC_MODE, KEY_BLC_MODE, doIaCmd),
    /*  50 */ ROW(KEY_BLC_STRG, KEY_BLC_STRG, doIaCmd),
    /*  51 */ ROW(KEY_ANTI_SHAKE_SWITCH, KEY_ANTI_SHAKE_SWITCH, doDIS),
    /*  52 */ ROW(KEY_ANTI_SHAKE_STRG, KEY_ANTI_SHAKE_STRG, doIaCmd),
    /*  53 */ ROW(KEY_DEFLG_SWITCH, KEY_DEFLG_SWITCH, doIaCmd),
    /*  54 */ ROW(KEY_DEFLG_STRG, KEY_DEFLG_STRG, doIaCmd),
    /*  55 */ ROW(KEY_IN_OUT_SIDE, KEY_IN_OUT_SIDE, doIaCmd),
    /*  56 */ ROW(KEY_TEST_PARAM1, KEY_TEST_PARAM1, test_debugParam),
    /*  57 */ ROW(KEY_TEST_PARAM2, KEY_TEST_PARAM2, test_debugParam),
    /*  58 */ ROW(KEY_TEST_PARAM3, KEY_TEST_PARAM3, test_debugParam),
    /*  59 */ ROW(KEY_TEST_PARAM4, KEY_TEST_PARAM4, test_debugParam),
    /*  60 */ ROW(KEY_MIRROR, KEY_MIRROR, doMirror),
    /*  61 */ ROW(KEY_BEAWAY, KEY_BEAWAY, doBeaway),
    /*  62 */ ROW(KEY_DTN_THR, KEY_DTN_THR, doDNThr),
    /*  63 */ ROW(KEY_NTD_THR, KEY_NTD_THR, doDNThr),
    /*  64 */ ROW(KEY_DN_SENSITIVITY, KEY_DN_SENSITIVITY, doDNThr),
    /*  65 */ ROW(KEY_DTN_H, KEY_DTN_H, doDNTime),
    /*  66 */ ROW(KEY_DTN_M, KEY_DTN_M, doDNTime),
    /*  67 */ ROW(KEY_NTD_H, KEY_NTD_H, doDNTime),
    /*  68 */ ROW(KEY_NTD_M, KEY_NTD_M, doDNTime),
    /*  69 */ ROW(KEY_AUTO_FOCUS_MODE, KEY_AUTO_FOCUS_MODE, doIaCmd),
    /*  70 */ ROW(KEY_AUTO_FOCUS_NEAR_LIMIT, KEY_AUTO_FOCUS_NEAR_LIMIT, doIaCmd),
    /*  71 */ ROW(KEY_AUTO_FOCUS_SENSITIVITY, KEY_AUTO_FOCUS_SENSITIVITY, doIaCmd),
    /*  72 */ ROW(KEY_AUTO_FOCUS_ONCE, KEY_AUTO_FOCUS_ONCE, doIaCmd_User),
    /*  73 */ ROW(KEY_LENS_RESET, KEY_LENS_RESET, doIaCmd_User),
    /*  74 */ ROW(KEY_ZOOM_OUT, KEY_ZOOM_OUT, doIaCmd_User),
    /*  75 */ ROW(KEY_ZOOM_IN, KEY_ZOOM_IN, doIaCmd_User),
    /*  76 */ ROW(KEY_FOCUS_NEAR, KEY_FOCUS_NEAR, doIaCmd_User),
    /*  77 */ ROW(KEY_FOCUS_FAR, KEY_FOCUS_FAR, doIaCmd_User),
    /*  78 */ ROW(KEY_DIGITAL_ZOOM, KEY_DIGITAL_ZOOM, doIaCmd),
    /*  79 */ ROW(KEY_MZOOM_SPEED, KEY_MZOOM_SPEED, doIaCmd),
    /*  80 */ ROW(KEY_MIXSTREAM_THERMAL_TO_VISION_SYNC_FOV, KEY_MIXSTREAM_THERMAL_TO_VISION_SYNC_FOV, doIoCrtl),
    /*  81 */ ROW(KEY_MIXSTREAM_DISTANCE, KEY_MIXSTREAM_DISTANCE, doIaCmd_PanoTuning),
    /*  82 */ ROW(KEY_MIXSTREAM_DISTANCE_Y_OFFSET, KEY_MIXSTREAM_DISTANCE_Y_OFFSET, doIaCmd_PanoTuning),
    /*  83 */ ROW(KEY_MIXSTREAM_DISTANCE_WIDTH_OFFSET, KEY_MIXSTREAM_DISTANCE_WIDTH_OFFSET, doIaCmd_PanoTuning),
    /*  84 */ ROW(KEY_MIXSTREAM_DISTANCE_HEIGHT_OFFSET, KEY_MIXSTREAM_DISTANCE_HEIGHT_OFFSET, doIaCmd_PanoTuning),
    /*  85 */ NONE(KEY_SCHEME_MODE),
    /*  86 */ NONE(KEY_SCHEME_START_HOUR),
    /*  87 */ NONE(KEY_SCHEME_START_MIN),
    /*  88 */ NONE(KEY_SCHEME_END_HOUR),
    /*  89 */ NONE(KEY_SCHEME_END_MIN),
    /*  90 */ NONE(KEY_EMPTY1),
    /*  91 */ NONE(KEY_EMPTY2),
    /*  92 */ ROW(KEY_MF_POSITION, KEY_MF_POSITION, doIaCmd),
    /*  93 */ ROW(KEY_MZ_POSITION, KEY_MZ_POSITION, doIaCmd),
    /*  94 */ ROW(KEY_CAP_OFF_ADJ_DIRECTION, KEY_CAP_OFF_ADJ_DIRECTION, doImageAdjust),
    /*  95 */ ROW(KEY_CAP_OFF_ADJ_STEP, KEY_CAP_OFF_ADJ_STEP, doIaCmd),
    /*  96 */ ROW(KEY_CAP_OFF_ADJ_H_MIN, KEY_CAP_OFF_ADJ_H_MIN, doIaCmd),
    /*  97 */ ROW(KEY_CAP_OFF_ADJ_H_MAX, KEY_CAP_OFF_ADJ_H_MAX, doIaCmd),
    /*  98 */ ROW(KEY_CAP_OFF_ADJ_H_CUR, KEY_CAP_OFF_ADJ_H_CUR, doImageAdjust),
    /*  99 */ ROW(KEY_CAP_OFF_ADJ_V_MIN, KEY_CAP_OFF_ADJ_V_MIN, doIaCmd),
    /* 100 */ ROW(KEY_CAP_OFF_ADJ_V_MAX, KEY_CAP_OFF_ADJ_V_MAX, doIaCmd),
    /* 101 */ ROW(KEY_CAP_OFF_ADJ_V_CUR, KEY_CAP_OFF_ADJ_V_CUR, doImageAdjust),
    /* 102 */ ROW(KEY_SENSOR_FPS, IA_CMD_SENSOR_FPS, doIaCmd_User),
    /* 103 */ ROW(KEY_FREEZE, KEY_FREEZE, doIaCmd),
    /* 104 */ ROW(KEY_GAMMA, KEY_GAMMA, doIaCmd),
    /* 105 */ ROW(KEY_DN_AF_MODE, KEY_DN_AF_MODE, doIaCmd),
    /* 106 */ ROW(KEY_NONE_COLOR_MODE, KEY_NONE_COLOR_MODE, doIaCmd),
    /* 107 */ ROW(KEY_DVE_MODE, KEY_DVE_MODE, doIaCmd),
    /* 108 */ ROW(KEY_AUTO_TIME, KEY_AUTO_TIME, doIaCmd),
    /* 109 */ ROW(KEY_AUTO_TEMPR, KEY_AUTO_TEMPR, doIaCmd),
    /* 110 */ ROW(KEY_CONTROL_FFC_MODE, KEY_CONTROL_FFC_MODE, doIaCmd),
    /* 111 */ ROW(KEY_IMAGES_ADJUST, KEY_IMAGES_ADJUST, doIaCmd),
    /* 112 */ ROW(KEY_IMAGES_REGULATE, KEY_IMAGES_REGULATE, doIaCmd),
    /* 113 */ ROW(KEY_FOCUS_SPEED_LEVEL, KEY_FOCUS_SPEED_LEVEL, doIaCmd),
    /* 114 */ ROW(KEY_DVE_TYPE, KEY_DVE_TYPE, doIaCmd),
    /* 115 */ ROW(KEY_SHUTTER_ADJUST, KEY_SHUTTER_ADJUST, doIaCmdShutter),
    /* 116 */ ROW(KEY_BACKGROUND_ADJUST, KEY_BACKGROUND_ADJUST, doIaCmd_User),
    /* 117 */ ROW(KEY_TEMPERATURE_STRIP_SWITCH, KEY_TEMPERATURE_STRIP_SWITCH, doIaCmd),
    /* 118 */ ROW(IA_CMD_UI_SHUTTER_RESET, IA_CMD_UI_SHUTTER_RESET, doIaCmd_User),
    /* 119 */ ROW(KEY_PANO_STITCH_DIST, KEY_PANO_STITCH_DIST, doIaCmd_PanoTuning),
    /* 120 */ ROW(KEY_PANO_SAVE, KEY_PANO_SAVE, doIaCmd_PanoTuning),
    /* 121 */ ROW(KEY_PANO_RESET, KEY_PANO_RESET, doIaCmd_PanoTuning),
    /* 122 */ ROW(KEY_PANO_PREVIEW, KEY_PANO_PREVIEW, doIaCmd_PanoTuning),
    /* 123 */ ROW(KEY_PANO_ADJUST_EN, KEY_PANO_ADJUST_EN, doIaCmd_PanoTuning),
    /* 124 */ ROW(KEY_PANO_ID, KEY_PANO_ID, doIaCmd_PanoTuning),
    /* 125 */ ROW(KEY_PANO_ADJUST_EN_1, KEY_PANO_ADJUST_EN_1, doIaCmd_PanoTuning),
    /* 126 */ ROW(KEY_PANO_YAW_1, KEY_PANO_YAW_1, doIaCmd_PanoTuning),
    /* 127 */ ROW(KEY_PANO_PITCH_1, KEY_PANO_PITCH_1, doIaCmd_PanoTuning),
    /* 128 */ ROW(KEY_PANO_ROLL_1, KEY_PANO_ROLL_1, doIaCmd_PanoTuning),
    /* 129 */ ROW(KEY_PANO_OFFSETX_1, KEY_PANO_OFFSETX_1, doIaCmd_PanoTuning),
    /* 130 */ ROW(KEY_PANO_OFFSETY_1, KEY_PANO_OFFSETY_1, doIaCmd_PanoTuning),
    /* 131 */ ROW(KEY_PANO_ADJUST_EN_2, KEY_PANO_ADJUST_EN_2, doIaCmd_PanoTuning),
    /* 132 */ ROW(KEY_PANO_YAW_2, KEY_PANO_YAW_2, doIaCmd_PanoTuning),
    /* 133 */ ROW(KEY_PANO_PITCH_2, KEY_PANO_PITCH_2, doIaCmd_PanoTuning),
    /* 134 */ ROW(KEY_PANO_ROLL_2, KEY_PANO_ROLL_2, doIaCmd_PanoTuning),
    /* 135 */ ROW(KEY_PANO_OFFSETX_2, KEY_PANO_OFFSETX_2, doIaCmd_PanoTuning),
    /* 136 */ ROW(KEY_PANO_OFFSETY_2, KEY_PANO_OFFSETY_2, doIaCmd_PanoTuning),
    /* 137 */ ROW(KEY_PANO_ADJUST_EN_3, KEY_PANO_ADJUST_EN_3, doIaCmd_PanoTuning),
    /* 138 */ ROW(KEY_PANO_YAW_3, KEY_PANO_YAW_3, doIaCmd_PanoTuning),
    /* 139 */ ROW(KEY_PANO_PITCH_3, KEY_PANO_PITCH_3, doIaCmd_PanoTuning),
    /* 140 */ ROW(KEY_PANO_ROLL_3, KEY_PANO_ROLL_3, doIaCmd_PanoTuning),
    /* 141 */ ROW(KEY_PANO_OFFSETX_3, KEY_PANO_OFFSETX_3, doIaCmd_PanoTuning),
    /* 142 */ ROW(KEY_PANO_OFFSETY_3, KEY_PANO_OFFSETY_3, doIaCmd_PanoTuning),
    /* 143 */ ROW(KEY_PANO_ADJUST_EN_4, KEY_PANO_ADJUST_EN_4, doIaCmd_PanoTuning),
    /* 144 */ ROW(KEY_PANO_YAW_4, KEY_PANO_YAW_4, doIaCmd_PanoTuning),
    /* 145 */ ROW(KEY_PANO_PITCH_4, KEY_PANO_PITCH_4, doIaCmd_PanoTuning),
    /* 146 */ ROW(KEY_PANO_ROLL_4, KEY_PANO_ROLL_4, doIaCmd_PanoTuning),
    /* 147 */ ROW(KEY_PANO_OFFSETX_4, KEY_PANO_OFFSETX_4, doIaCmd_PanoTuning),
    /* 148 */ ROW(KEY_PANO_OFFSETY_4, KEY_PANO_OFFSETY_4, doIaCmd_PanoTuning),
    /* 149 */ NONE(KEY_IR_MODE_INTELL),
    /* 150 */ NONE(KEY_WHITE_MODE_INTELL),
    /* 151 */ NONE(KEY_IR_MANUAL_STRG_NEAR_INTELL),
    /* 152 */ NONE(KEY_WHITE_MANUAL_STRG_INTELL),
    /* 153 */ ROW(KEY_LIGHT_TYPE, KEY_LIGHT_TYPE, doIaCmd),
    /* 154 */ ROW(KEY_LDC_SWITCH, IA_CMD_LDC_SWITCH, doIaCmd),
    /* 155 */ ROW(KEY_LDC_STRG, IA_CMD_LDC_STRG, doIaCmd),
};
// clang-format on
#undef NONE
#undef ROW
#undef H

static_assert(std::size(kKeyCmdTable) == kKeyCmdRows, "the key-command table has kKeyCmdRows rows");
static_assert(kKeyCmdRows <= kKeyCmdCapacity, "the map allocation holds the whole table");

} // namespace

bool keyCmdRow(int p_nRow, KeyCmdRowView& p_rOut)
{
    if (p_nRow < 0 || p_nRow >= kKeyCmdRows) {
        return false;
    }
    const KeyCmdRow& row = kKeyCmdTable[p_nRow];
    p_rOut = {row.key, row.ia_cmd, row.name, row.handler.name};
    return true;
}

bool keycmdtable::buildsRecord(KeyCmdFunc func)
{
    return func == &ISensorController::doDNThr || func == &ISensorController::doDNTime;
}

bool keycmdtable::refusesOneValue(u32 key)
{
    u32 nCmd = key; // a key the table lacks goes out as a command of its number, plainly
    KeyCmdFunc func = &ISensorController::doIaCmd;
    const KeyCmdRow* pEnd = kKeyCmdTable + kKeyCmdRows;
    const KeyCmdRow* pRow =
        std::find_if(kKeyCmdTable, pEnd, [key](const KeyCmdRow& row) { return row.key == key; });
    if (pRow != pEnd) {
        nCmd = pRow->ia_cmd;
        func = pRow->handler.func;
    }
    return ispdata::recordBytes(nCmd) > 0 && !buildsRecord(func);
}

namespace
{
// The first row of each key of the table, built once: the table is constant.
const KeyVal* tableIndex()
{
    static const std::vector<KeyVal> s_vecIndex = [] {
        std::vector<KeyVal> index(keyindex::entries(static_cast<u32>(kKeyCmdRows)));
        keyindex::build(
            static_cast<u32>(kKeyCmdRows), [](u32 i) { return kKeyCmdTable[i].key; }, index.data());
        return index;
    }();
    return s_vecIndex.data();
}

// Writes the table's rows into the first kKeyCmdRows rows of a zeroed map. Names are cut to the
// 32-character field and carry no terminator when they fill it, so readers print them with "%.32s".
void fillMap(keycmd* p_pMap)
{
    for (int i = 0; i < kKeyCmdRows; ++i) {
        const KeyCmdRow& row = kKeyCmdTable[i];
        keycmd& out = p_pMap[i];
        out.key = row.key;
        out.ia_cmd = row.ia_cmd;
        out.func = row.handler.func;
        std::memcpy(out.name, row.name, std::min(std::strlen(row.name), sizeof(out.name)));
        std::memcpy(out.func_name, row.handler.name,
                    std::min(std::strlen(row.handler.name), sizeof(out.func_name) - 1));
    }
}

// The map that every started controller reads: the same rows as a built one, filled once for the
// process (it is never written afterwards), so a controller does not carry a private copy of a
// constant table.
keycmd* sharedMap()
{
    static keycmd s_aMap[kKeyCmdCapacity] = {};
    static const bool s_bFilled = (fillMap(s_aMap), true);
    static_cast<void>(s_bFilled);
    return s_aMap;
}
} // namespace

void ISensorController::buildKeyCmdMap()
{
    // A started controller's engine reads the map on every set: replacing it would free it under
    // a set running on another thread.
    if (hasState(STATE_READY)) {
        SNS_WARN("buildKeyCmdMap refused: channel %d is started and its map stays\n", m_nCameraID);
        return;
    }
    releaseKeyCmdMap();
    m_pKeyCmdMap = new (std::nothrow) keycmd[kKeyCmdCapacity]();
    if (!SNS_ASSERT(m_pKeyCmdMap != nullptr, "NULL != m_pKeyCmdMap", "m_nKeyCmdSum(%d)\n", m_nKeyCmdSum)) {
        return;
    }
    fillMap(m_pKeyCmdMap);
    m_nKeyCmdSum = kKeyCmdRows;
}

// A start's map: the shared one, with the rows buildKeyCmdMap would give. A map the controller
// built itself is released first.
void ISensorController::useSharedKeyCmdMap()
{
    releaseKeyCmdMap();
    m_pKeyCmdMap = sharedMap();
    m_nKeyCmdSum = kKeyCmdRows;
}

// Releases the controller's own map; the shared one is only let go of.
void ISensorController::releaseKeyCmdMap()
{
    if (m_pKeyCmdMap != sharedMap()) {
        delete[] m_pKeyCmdMap;
    }
    m_pKeyCmdMap = nullptr;
}

// Index of the first of the m_nKeyCmdSum rows of map whose key is key, copied into out; -1 (out
// untouched, trace line) when there is none or no map.
int ISensorController::findFromKeyCmdMap(const keycmd* map, u32 key, keycmd& out)
{
    // The controller's own map holds the table's rows in the table's order, so the table's key
    // index finds a row there without a scan; a key the table lacks still meets the scan below.
    if (map != nullptr && map == m_pKeyCmdMap && m_nKeyCmdSum == kKeyCmdRows) {
        const int nRow = keyindex::find(tableIndex(), key);
        if (nRow >= 0 && map[nRow].key == key) {
            out = map[nRow];
            return nRow;
        }
    }
    if (map != nullptr) {
        for (int i = 0; i < m_nKeyCmdSum; ++i) {
            if (map[i].key == key) {
                out = map[i];
                return i;
            }
        }
    }
    SNS_TRACE("cand not find key-cmd while key=%d\n", static_cast<int>(key));
    return -1;
}

int ISensorController::doIaCmd(u32 cmd, u32 option, void* data)
{
    if (m_bZoomFocusLocked && cmd >= kLensCmdFirst && cmd <= kLensCmdLast) {
        return 0;
    }
    return ia_ioctrl_v2(m_nCameraID - 1, static_cast<ia_cmd_e>(cmd), static_cast<int>(option), data);
}

// Momentary user actions: a stored action is not replayed while whole parameter sets are applied,
// and a one-shot auto focus needs a lens. Both cases succeed without sending.
int ISensorController::doIaCmd_User(u32 cmd, u32 option, void* data)
{
    if (hasState(STATE_BULK_APPLY)) {
        return 0;
    }
    if (cmd == KEY_AUTO_FOCUS_ONCE && !m_bHasLens) {
        return 0;
    }
    return doIaCmd(cmd, option, data);
}

int ISensorController::doIaCmdShutter(u32 cmd, u32 option, void* data)
{
    if (!m_bShutterPass && hasState(STATE_BULK_APPLY)) {
        return 0;
    }
    m_bShutterPass = false;
    return doIaCmd(cmd, option, data);
}

// Posts the field-of-view sync request for channel 1's scheduler; nothing reaches the ISP.
int ISensorController::doIoCrtl(u32 cmd, u32, void*)
{
    if (cmd == KEY_MIXSTREAM_THERMAL_TO_VISION_SYNC_FOV) {
        fovrequest::post(kSyncFovChannel, static_cast<int>(KEY_MIXSTREAM_THERMAL_TO_VISION_SYNC_FOV));
    }
    return 0;
}
