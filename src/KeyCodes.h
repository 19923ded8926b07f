// Private: the ISP command numbers the library sends by number, beside the public key numbers.
#pragma once

#include "ISensorTypes.h"
#include "SensorKeys.h"
#include "isp.h"

// ISP commands that are not the number of a key: the translated commands of the map's rows, and
// the commands the controls send directly.
enum IspCommand : u32 {
    IA_CMD_IRIS_UP = 83,
    IA_CMD_IRIS_DOWN = 84,
    IA_CMD_IRIS_SIZE = 85,
    IA_CMD_DN_STATE = 153, // current day/night state
    IA_CMD_WHITE_SWITCH = 168,
    IA_CMD_WHITE_MODE = 169,
    IA_CMD_WHITE_MANUAL_STRG = 170,
    IA_CMD_WHITE_MANUAL_STRG_MEDIUM = 171,
    IA_CMD_WHITE_MANUAL_STRG_FAR = 172,
    IA_CMD_EXPOSURE_STRATEGY = 225, // nothing is recorded for it
    IA_CMD_HEATER_STATUS = 1606,
    IA_CMD_TEMPERATURE = 1607,
    IA_CMD_PTZ_RUN_STATE = 1632,
    IA_CMD_AF_STATISTIC = 1648,
    IA_CMD_LDC_SWITCH = 2048,
    IA_CMD_LDC_STRG = 2064,
    IA_CMD_SENSOR_FPS = 2464,
    IA_CMD_CAMERA_VERSION = 2496, // answers a text of ispdata::kVersionTextBytes (IspRecords.h)
};

// Keys the video side is told about that are no parameter keys.
enum VideoNotifyKey : int {
    NOTIFY_WDR_CHANGE = 2370, // value 0 before a WDR mode change, 1 after it
};

// Values of KEY_IRIS_POSITION: positions below the lens's smallest step are raised to it; above the
// largest the ISP's "fully open" code is sent.
constexpr int kIrisMin = 256;
constexpr int kIrisMax = 25600;
constexpr int kIrisFullyOpen = 0x100000;
