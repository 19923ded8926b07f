// The key-command map: one table of every key, its ISP command and handler, and its dispatch.
#include "ISensorController.h"

#include "FovRequest.h"
#include "KeyCmdTable.h"
#include "SensorReport.h"

#include "isp.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace
{

constexpr char kReportUnit[] = "ISensorController";

// Commands of the motorised lens (auto focus, focus, zoom, lens reset), held back while the lens
// is locked.
constexpr u32 kLensCmdFirst = 1536;
constexpr u32 kLensCmdLast = 1616;
constexpr u32 kAutoFocusOnceCmd = 1539;
// Thermal-to-visible field-of-view sync: a request served by channel 1's scheduler.
constexpr u32 kSyncFovCmd = 8104;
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

// Every key the controller knows, in map order. Rows without a handler are never dispatched: the
// engine intercepts them (scheme keys, empty keys) or maps them to their plain twin first.
static const KeyCmdRow kKeyCmdTable[] = {
    /*   0 */ {8240, 8240, H(doIaCmd), "KEY__DDE_MANUAL_STRG"},
    /*   1 */ {34, 34, H(doIaCmd), "KEY_BRIGHTNESS"},
    /*   2 */ {2337, 2337, H(doIaCmd), "KEY_SATURATION"},
    /*   3 */ {2353, 2353, H(doIaCmd), "KEY_CONTRAST"},
    /*   4 */ {2321, 2321, H(doIaCmd), "KEY_SHARPNESS"},
    /*   5 */ {96, 96, H(doIaCmd), "KEY_METER_AREA"},
    /*   6 */ {16, 16, H(doIaCmd), "KEY_EXPOSE_MODE"},
    /*   7 */ {49, 49, H(doIaCmd), "KEY_MAX_SHUTTER"},
    /*   8 */ {50, 50, H(doIaCmd), "KEY_FIX_SHUTTER"},
    /*   9 */ {65, 65, H(doIaCmd), "KEY_MAX_GAIN"},
    /*  10 */ {66, 66, H(doIaCmd), "KEY_FIX_GAIN"},
    /*  11 */ {80, 80, H(doIaCmd), "KEY_IRIS_SWITCH"},
    /*  12 */ {81, 81, H(doIaCmd), "KEY_IRIS_SPEED"},
    /*  13 */ {82, 82, H(doIaCmd), "KEY_IRIS_POSITION"},
    /*  14 */ {83, 85, H(doIaCmd), "KEY_IRIS_SIZE"},
    /*  15 */ {17, 83, H(doIaCmd_User), "KEY_IRIS_UP"},
    /*  16 */ {18, 84, H(doIaCmd_User), "KEY_IRIS_DOWN"},
    /*  17 */ {768, 768, H(doIaCmd), "KEY_WB_MODE"},
    /*  18 */ {770, 770, H(doIaCmd), "KEY_R_GAIN"},
    /*  19 */ {771, 771, H(doIaCmd), "KEY_B_GAIN"},
    /*  20 */ {144, 144, H(doIaCmd), "KEY_DN_MODE"},
    /*  21 */ {147, 147, H(doIaCmd), "KEY_DELAY"},
    /*  22 */ {160, 160, H(doIaCmd), "KEY_IR_SWITCH"},
    /*  23 */ {161, 161, H(doIaCmd), "KEY_IR_MODE"},
    /*  24 */ {162, 162, H(doIaCmd), "KEY_IR_AUTO_STRG_NEAR"},
    /*  25 */ {163, 163, H(doIaCmd), "KEY_IR_MANUAL_STRG_NEAR"},
    /*  26 */ {164, 164, H(doIaCmd), "KEY_IR_AUTO_STRG_MEDIUM"},
    /*  27 */ {165, 165, H(doIaCmd), "KEY_IR_MANUAL_STRG_MEDIUM"},
    /*  28 */ {166, 166, H(doIaCmd), "KEY_IR_AUTO_STRG_FAR"},
    /*  29 */ {167, 167, H(doIaCmd), "KEY_IR_MANUAL_STRG_FAR"},
    /*  30 */ {155, 155, H(doIaCmd), "KEY_IR_ANTI_OVEREXP"},
    /*  31 */ {170, 168, H(doIaCmd), "KEY_WHITE_SWITCH"},
    /*  32 */ {171, 169, H(doIaCmd), "KEY_WHITE_MODE"},
    /*  33 */ {172, 170, H(doIaCmd), "KEY_WHITE_MANUAL_STRG"},
    /*  34 */ {173, 171, H(doIaCmd), "KEY_WHITE_MANUAL_STRG_MEDIUM"},
    /*  35 */ {174, 172, H(doIaCmd), "KEY_WHITE_MANUAL_STRG_FAR"},
    /*  36 */ {2304, 2304, H(doIaCmd), "KEY_2D_NR_SWITCH"},
    /*  37 */ {2305, 2305, H(doIaCmd), "KEY_2D_NR_MODE"},
    /*  38 */ {2306, 2306, H(doIaCmd), "KEY_2D_NR_STRG_A"},
    /*  39 */ {2307, 2307, H(doIaCmd), "KEY_2D_NR_STRG_M"},
    /*  40 */ {2308, 2308, H(doIaCmd), "KEY_3D_NR_SWITCH"},
    /*  41 */ {2309, 2309, H(doIaCmd), "KEY_3D_NR_MODE"},
    /*  42 */ {2312, 2312, H(doIaCmd), "KEY_3D_NR_STRG_A"},
    /*  43 */ {2313, 2313, H(doIaCmd), "KEY_3D_NR_STRG_M"},
    /*  44 */ {2368, 2368, H(doHwdr), "KEY_WDR_MODE"},
    /*  45 */ {2369, 2369, H(doIaCmd), "KEY_WDR_STRG"},
    /*  46 */ {112, 112, H(doIaCmd), "KEY_HLC_SWITCH"},
    /*  47 */ {113, 113, H(doIaCmd), "KEY_HLC_STRG"},
    /*  48 */ {128, 128, H(doIaCmd), "KEY_BLC_SWITCH"},
    /*  49 */ {129, 129, H(doIaCmd), "KEY_BLC_MODE"},
    /*  50 */ {130, 130, H(doIaCmd), "KEY_BLC_STRG"},
    /*  51 */ {2416, 2416, H(doDIS), "KEY_ANTI_SHAKE_SWITCH"},
    /*  52 */ {2417, 2417, H(doIaCmd), "KEY_ANTI_SHAKE_STRG"},
    /*  53 */ {2400, 2400, H(doIaCmd), "KEY_DEFLG_SWITCH"},
    /*  54 */ {2401, 2401, H(doIaCmd), "KEY_DEFLG_STRG"},
    /*  55 */ {176, 176, H(doIaCmd), "KEY_IN_OUT_SIDE"},
    /*  56 */ {190, 190, H(test_debugParam), "KEY_TEST_PARAM1"},
    /*  57 */ {191, 191, H(test_debugParam), "KEY_TEST_PARAM2"},
    /*  58 */ {192, 192, H(test_debugParam), "KEY_TEST_PARAM3"},
    /*  59 */ {193, 193, H(test_debugParam), "KEY_TEST_PARAM4"},
    /*  60 */ {2384, 2384, H(doMirror), "KEY_MIRROR"},
    /*  61 */ {2385, 2385, H(doBeaway), "KEY_BEAWAY"},
    /*  62 */ {145, 145, H(doDNThr), "KEY_DTN_THR"},
    /*  63 */ {146, 146, H(doDNThr), "KEY_NTD_THR"},
    /*  64 */ {154, 154, H(doDNThr), "KEY_DN_SENSITIVITY"},
    /*  65 */ {149, 149, H(doDNTime), "KEY_DTN_H"},
    /*  66 */ {150, 150, H(doDNTime), "KEY_DTN_M"},
    /*  67 */ {151, 151, H(doDNTime), "KEY_NTD_H"},
    /*  68 */ {152, 152, H(doDNTime), "KEY_NTD_M"},
    /*  69 */ {1536, 1536, H(doIaCmd), "KEY_AUTO_FOCUS_MODE"},
    /*  70 */ {1537, 1537, H(doIaCmd), "KEY_AUTO_FOCUS_NEAR_LIMIT"},
    /*  71 */ {1538, 1538, H(doIaCmd), "KEY_AUTO_FOCUS_SENSITIVITY"},
    /*  72 */ {1539, 1539, H(doIaCmd_User), "KEY_AUTO_FOCUS_ONCE"},
    /*  73 */ {1616, 1616, H(doIaCmd_User), "KEY_LENS_RESET"},
    /*  74 */ {1570, 1570, H(doIaCmd_User), "KEY_ZOOM_OUT"},
    /*  75 */ {1569, 1569, H(doIaCmd_User), "KEY_ZOOM_IN"},
    /*  76 */ {1553, 1553, H(doIaCmd_User), "KEY_FOCUS_NEAR"},
    /*  77 */ {1554, 1554, H(doIaCmd_User), "KEY_FOCUS_FAR"},
    /*  78 */ {1584, 1584, H(doIaCmd), "KEY_DIGITAL_ZOOM"},
    /*  79 */ {1571, 1571, H(doIaCmd), "KEY_MZOOM_SPEED"},
    /*  80 */ {8104, 8104, H(doIoCrtl), "KEY_MIXSTREAM_THERMAL_TO_VISION_SYNC_FOV"},
    /*  81 */ {8100, 8100, H(doIaCmd_PanoTuning), "KEY_MIXSTREAM_DISTANCE"},
    /*  82 */ {8101, 8101, H(doIaCmd_PanoTuning), "KEY_MIXSTREAM_DISTANCE_Y_OFFSET"},
    /*  83 */ {8102, 8102, H(doIaCmd_PanoTuning), "KEY_MIXSTREAM_DISTANCE_WIDTH_OFFSET"},
    /*  84 */ {8103, 8103, H(doIaCmd_PanoTuning), "KEY_MIXSTREAM_DISTANCE_HEIGHT_OFFSET"},
    /*  85 */ {8000, 0, kNoHandler, "KEY_SCHEME_MODE"},
    /*  86 */ {8001, 0, kNoHandler, "KEY_SCHEME_START_HOUR"},
    /*  87 */ {8002, 0, kNoHandler, "KEY_SCHEME_START_MIN"},
    /*  88 */ {8003, 0, kNoHandler, "KEY_SCHEME_END_HOUR"},
    /*  89 */ {8004, 0, kNoHandler, "KEY_SCHEME_END_MIN"},
    /*  90 */ {10, 0, kNoHandler, "KEY_EMPTY1"},
    /*  91 */ {11, 0, kNoHandler, "KEY_EMPTY2"},
    /*  92 */ {1552, 1552, H(doIaCmd), "KEY_MF_POSITION"},
    /*  93 */ {1568, 1568, H(doIaCmd), "KEY_MZ_POSITION"},
    /*  94 */ {2432, 2432, H(doImageAdjust), "KEY_CAP_OFF_ADJ_DIRECTION"},
    /*  95 */ {2433, 2433, H(doIaCmd), "KEY_CAP_OFF_ADJ_STEP"},
    /*  96 */ {2434, 2434, H(doIaCmd), "KEY_CAP_OFF_ADJ_H_MIN"},
    /*  97 */ {2435, 2435, H(doIaCmd), "KEY_CAP_OFF_ADJ_H_MAX"},
    /*  98 */ {2436, 2436, H(doImageAdjust), "KEY_CAP_OFF_ADJ_H_CUR"},
    /*  99 */ {2437, 2437, H(doIaCmd), "KEY_CAP_OFF_ADJ_V_MIN"},
    /* 100 */ {2438, 2438, H(doIaCmd), "KEY_CAP_OFF_ADJ_V_MAX"},
    /* 101 */ {2439, 2439, H(doImageAdjust), "KEY_CAP_OFF_ADJ_V_CUR"},
    /* 102 */ {2497, 2464, H(doIaCmd_User), "KEY_SENSOR_FPS"},
    /* 103 */ {2512, 2512, H(doIaCmd), "KEY_FREEZE"},
    /* 104 */ {2528, 2528, H(doIaCmd), "KEY_GAMMA"},
    /* 105 */ {2560, 2560, H(doIaCmd), "KEY_DN_AF_MODE"},
    /* 106 */ {8201, 8201, H(doIaCmd), "KEY_NONE_COLOR_MODE"},
    /* 107 */ {8202, 8202, H(doIaCmd), "KEY_DVE_MODE"},
    /* 108 */ {8203, 8203, H(doIaCmd), "KEY_AUTO_TIME"},
    /* 109 */ {8209, 8209, H(doIaCmd), "KEY_AUTO_TEMPR"},
    /* 110 */ {8204, 8204, H(doIaCmd), "KEY_CONTROL_FFC_MODE"},
    /* 111 */ {8205, 8205, H(doIaCmd), "KEY_IMAGES_ADJUST"},
    /* 112 */ {8206, 8206, H(doIaCmd), "KEY_IMAGES_REGULATE"},
    /* 113 */ {8207, 8207, H(doIaCmd), "KEY_FOCUS_SPEED_LEVEL"},
    /* 114 */ {8208, 8208, H(doIaCmd), "KEY_DVE_TYPE"},
    /* 115 */ {8211, 8211, H(doIaCmdShutter), "KEY_SHUTTER_ADJUST"},
    /* 116 */ {8212, 8212, H(doIaCmd_User), "KEY_BACKGROUND_ADJUST"},
    /* 117 */ {8217, 8217, H(doIaCmd), "KEY_TEMPERATURE_STRIP_SWITCH"},
    /* 118 */ {8231, 8231, H(doIaCmd_User), "IA_CMD_UI_SHUTTER_RESET"},
    /* 119 */ {9000, 9000, H(doIaCmd_PanoTuning), "KEY_PANO_STITCH_DIST"},
    /* 120 */ {9001, 9001, H(doIaCmd_PanoTuning), "KEY_PANO_SAVE"},
    /* 121 */ {9002, 9002, H(doIaCmd_PanoTuning), "KEY_PANO_RESET"},
    /* 122 */ {9003, 9003, H(doIaCmd_PanoTuning), "KEY_PANO_PREVIEW"},
    /* 123 */ {9004, 9004, H(doIaCmd_PanoTuning), "KEY_PANO_ADJUST_EN"},
    /* 124 */ {9005, 9005, H(doIaCmd_PanoTuning), "KEY_PANO_ID"},
    /* 125 */ {9101, 9101, H(doIaCmd_PanoTuning), "KEY_PANO_ADJUST_EN_1"},
    /* 126 */ {9102, 9102, H(doIaCmd_PanoTuning), "KEY_PANO_YAW_1"},
    /* 127 */ {9103, 9103, H(doIaCmd_PanoTuning), "KEY_PANO_PITCH_1"},
    /* 128 */ {9104, 9104, H(doIaCmd_PanoTuning), "KEY_PANO_ROLL_1"},
    /* 129 */ {9105, 9105, H(doIaCmd_PanoTuning), "KEY_PANO_OFFSETX_1"},
    /* 130 */ {9106, 9106, H(doIaCmd_PanoTuning), "KEY_PANO_OFFSETY_1"},
    /* 131 */ {9201, 9201, H(doIaCmd_PanoTuning), "KEY_PANO_ADJUST_EN_2"},
    /* 132 */ {9202, 9202, H(doIaCmd_PanoTuning), "KEY_PANO_YAW_2"},
    /* 133 */ {9203, 9203, H(doIaCmd_PanoTuning), "KEY_PANO_PITCH_2"},
    /* 134 */ {9204, 9204, H(doIaCmd_PanoTuning), "KEY_PANO_ROLL_2"},
    /* 135 */ {9205, 9205, H(doIaCmd_PanoTuning), "KEY_PANO_OFFSETX_2"},
    /* 136 */ {9206, 9206, H(doIaCmd_PanoTuning), "KEY_PANO_OFFSETY_2"},
    /* 137 */ {9301, 9301, H(doIaCmd_PanoTuning), "KEY_PANO_ADJUST_EN_3"},
    /* 138 */ {9302, 9302, H(doIaCmd_PanoTuning), "KEY_PANO_YAW_3"},
    /* 139 */ {9303, 9303, H(doIaCmd_PanoTuning), "KEY_PANO_PITCH_3"},
    /* 140 */ {9304, 9304, H(doIaCmd_PanoTuning), "KEY_PANO_ROLL_3"},
    /* 141 */ {9305, 9305, H(doIaCmd_PanoTuning), "KEY_PANO_OFFSETX_3"},
    /* 142 */ {9306, 9306, H(doIaCmd_PanoTuning), "KEY_PANO_OFFSETY_3"},
    /* 143 */ {9401, 9401, H(doIaCmd_PanoTuning), "KEY_PANO_ADJUST_EN_4"},
    /* 144 */ {9402, 9402, H(doIaCmd_PanoTuning), "KEY_PANO_YAW_4"},
    /* 145 */ {9403, 9403, H(doIaCmd_PanoTuning), "KEY_PANO_PITCH_4"},
    /* 146 */ {9404, 9404, H(doIaCmd_PanoTuning), "KEY_PANO_ROLL_4"},
    /* 147 */ {9405, 9405, H(doIaCmd_PanoTuning), "KEY_PANO_OFFSETX_4"},
    /* 148 */ {9406, 9406, H(doIaCmd_PanoTuning), "KEY_PANO_OFFSETY_4"},
    /* 149 */ {168, 0, kNoHandler, "KEY_IR_MODE_INTELL"},
    /* 150 */ {175, 0, kNoHandler, "KEY_WHITE_MODE_INTELL"},
    /* 151 */ {200, 0, kNoHandler, "KEY_IR_MANUAL_STRG_NEAR_INTELL"},
    /* 152 */ {203, 0, kNoHandler, "KEY_WHITE_MANUAL_STRG_INTELL"},
    /* 153 */ {224, 224, H(doIaCmd), "KEY_LIGHT_TYPE"},
    /* 154 */ {2570, 2048, H(doIaCmd), "KEY_LDC_SWITCH"},
    /* 155 */ {2571, 2064, H(doIaCmd), "KEY_LDC_STRG"},
};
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

// Builds this controller's map: kKeyCmdCapacity zeroed rows, the table copied into the first
// kKeyCmdRows, then m_nKeyCmdSum = kKeyCmdRows. Names are cut to the 32-character field and carry
// no terminator when they fill it, so readers print them with "%.32s". The map is one new[] block
// owned by m_pKeyCmdMap and released with delete[] (uinit); a map left from an earlier build is
// released here first.
void ISensorController::buildKeyCmdMap()
{
    delete[] m_pKeyCmdMap;
    m_pKeyCmdMap = new (std::nothrow) keycmd[kKeyCmdCapacity]();
    if (!SNS_ASSERT(m_pKeyCmdMap != nullptr, "NULL != m_pKeyCmdMap", "m_nKeyCmdSum(%d)\n", m_nKeyCmdSum)) {
        return;
    }
    for (int i = 0; i < kKeyCmdRows; ++i) {
        const KeyCmdRow& row = kKeyCmdTable[i];
        keycmd& out = m_pKeyCmdMap[i];
        out.key = row.key;
        out.ia_cmd = row.ia_cmd;
        out.func = row.handler.func;
        std::memcpy(out.name, row.name, std::min(std::strlen(row.name), sizeof(out.name)));
        std::memcpy(out.func_name, row.handler.name,
                    std::min(std::strlen(row.handler.name), sizeof(out.func_name) - 1));
    }
    m_nKeyCmdSum = kKeyCmdRows;
}

// Index of the first of the m_nKeyCmdSum rows of map whose key is key, copied into out; -1 (out
// untouched, trace line) when there is none or no map.
int ISensorController::findFromKeyCmdMap(const keycmd* map, u32 key, keycmd& out)
{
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

// The one path to the ISP, on channel m_nCameraID - 1; the ISP's result unchanged. While the lens
// is locked its commands succeed without reaching the ISP.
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
    if (cmd == kAutoFocusOnceCmd && !m_bHasLens) {
        return 0;
    }
    return doIaCmd(cmd, option, data);
}

// Shutter adjustment: held back during bulk applies, except once after uinit so that the first
// adjustment of the next start's apply still reaches the ISP.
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
    if (cmd == kSyncFovCmd) {
        fovrequest::post(kSyncFovChannel, static_cast<int>(kSyncFovCmd));
    }
    return 0;
}
