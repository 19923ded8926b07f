// Typed lens, iris, illumination and shutter controls of the controller, and the zoom-ratio table.
#include "ISensorController.h"

#include "IspRecords.h"
#include "KeyCodes.h"

#include "StringHandler.h"
#include "isp.h"

#include <cstring>
#include <vector>

namespace
{

constexpr u32 kMaxLightType = 3;
constexpr int kAutoFocusHost = 1;      // KEY_AUTO_FOCUS_MODE value that lets the host step the focus
constexpr int kExposeModeHostIris = 3; // KEY_EXPOSE_MODE value that hands the iris to the host

// Lens zoom position (KEY_MZ_POSITION) of zoom ratio j + 1; ratios are given x 1000.
constexpr u32 kZoomPositions[] = {16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016,
                                  30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424};
constexpr u32 kZoomPositionSum = sizeof(kZoomPositions) / sizeof(kZoomPositions[0]);
static_assert(kZoomPositionSum == 16, "one position per zoom ratio 1 to 16");
constexpr u32 kRatioUnit = 1000;

constexpr size_t kShutterLadderMax = 30;

// Zoom ratio x 1000 of a lens position, interpolated between the table's positions (unsigned,
// truncating). False for a position above the table, which has no ratio.
bool zoomRatio(u32 position, int& ratio)
{
    if (position <= kZoomPositions[0]) {
        ratio = (int)kRatioUnit;
        return true;
    }
    for (u32 j = 0; j + 1 < kZoomPositionSum; ++j) {
        const u32 lower = kZoomPositions[j];
        const u32 upper = kZoomPositions[j + 1];
        if (lower < position && position <= upper) {
            ratio = (int)(kRatioUnit * (j + 2) - ((upper - position) * kRatioUnit) / (upper - lower));
            return true;
        }
    }
    return false;
}

// Maximum shutter values the sensor allows now, in the ISP's order, at most 30.
std::vector<int> shutterLadder(ISensorController& controller)
{
    int def = 0;
    std::string text;
    controller.getSensorParamRange(KEY_MAX_SHUTTER, def, text);

    std::vector<std::string> pieces;
    StringHandler::split(text, pieces, " ");
    std::vector<int> ladder;
    for (const std::string& piece : pieces) {
        if (ladder.size() == kShutterLadderMax) {
            break;
        }
        int value = 0;
        // The range text holds numbers only; anything else is no step of the ladder.
        if (StringHandler::str2type<int>(piece, value)) {
            ladder.push_back(value);
        }
    }
    return ladder;
}

// Index of value on the ladder, -1 when it is not on it.
int ladderIndex(const std::vector<int>& ladder, int value)
{
    for (size_t j = 0; j < ladder.size(); ++j) {
        if (ladder[j] == value) {
            return (int)j;
        }
    }
    return -1;
}

// SET of one command through the controller's dispatch; true when the ISP accepted it.
bool sendCmd(ISensorController& controller, u32 cmd, int value)
{
    return controller.doIaCmd(cmd, IA_CMD_OPT_SET, &value) == 0;
}

// A focus step: auto focus is handed to the host first (its result does not matter), then one step.
bool focusStep(ISensorController& controller, u32 cmd)
{
    sendCmd(controller, KEY_AUTO_FOCUS_MODE, kAutoFocusHost);
    return sendCmd(controller, cmd, 1);
}

// An iris command: the iris is handed to the host first (exposure mode 3); false when it is not.
bool irisCommand(ISensorController& controller, u32 cmd, int value)
{
    return sendCmd(controller, KEY_EXPOSE_MODE, kExposeModeHostIris) && sendCmd(controller, cmd, value);
}

// Current maximum shutter and its ladder position; false when it cannot be read or is not on the ladder.
bool shutterPosition(ISensorController& controller, const std::vector<int>& ladder, int& current, int& index)
{
    current = 0;
    if (controller.doIaCmd(KEY_MAX_SHUTTER, IA_CMD_OPT_GET, &current) != 0) {
        return false;
    }
    index = ladderIndex(ladder, current);
    return index >= 0;
}

// Infrared and white light are never on together: switching one on (1) first reads the other and
// switches it off when it is on; false when it cannot be read or switched off. Other values go
// straight to the engine.
bool switchLight(ISensorController& controller, int key, int on, bool (ISensorController::*readOther)(int&),
                 bool (ISensorController::*switchOther)(int))
{
    if (on == 1) {
        int other = 0;
        if (!(controller.*readOther)(other) || (other == 1 && !(controller.*switchOther)(0))) {
            return false;
        }
    }
    return controller.setParameter(key, on, true) == 0;
}

} // namespace

bool ISensorController::focusFar()
{
    return !m_bHasLens || focusStep(*this, KEY_FOCUS_FAR);
}

bool ISensorController::focusNear()
{
    return !m_bHasLens || focusStep(*this, KEY_FOCUS_NEAR);
}

bool ISensorController::zoomIn()
{
    return sendCmd(*this, KEY_ZOOM_IN, 1);
}

bool ISensorController::zoomOut()
{
    return sendCmd(*this, KEY_ZOOM_OUT, 1);
}

bool ISensorController::setZoomValue(int position)
{
    if (!m_bHasLens) {
        return true;
    }
    return doIaCmd(KEY_MZ_POSITION, IA_CMD_OPT_SET, &position) == 0;
}

bool ISensorController::getZoomValue(int& position, int& ratio)
{
    if (!m_bHasLens) {
        position = 0;
        return true;
    }
    if (doIaCmd(KEY_MZ_POSITION, IA_CMD_OPT_GET, &position) != 0) {
        return false;
    }
    zoomRatio((u32)position, ratio);
    return true;
}

bool ISensorController::setPTZRunState(int state)
{
    if (!m_bHasLens) {
        return true;
    }
    return doIaCmd(IA_CMD_PTZ_RUN_STATE, IA_CMD_OPT_SET, &state) == 0;
}

bool ISensorController::setFocusValue(int position)
{
    if (!m_bHasLens) {
        return true;
    }
    return doIaCmd(KEY_MF_POSITION, IA_CMD_OPT_SET, &position) == 0;
}

bool ISensorController::getFocusValue(int& position)
{
    if (!m_bHasLens) {
        position = 0;
        return true;
    }
    return doIaCmd(KEY_MF_POSITION, IA_CMD_OPT_GET, &position) == 0;
}

bool ISensorController::setFocusMode(int mode)
{
    return doIaCmd(KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_SET, &mode) == 0;
}

bool ISensorController::getFocusMode(int& mode)
{
    return doIaCmd(KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_GET, &mode) == 0;
}

bool ISensorController::getAFStatistic(u32& value)
{
    return doIaCmd(IA_CMD_AF_STATISTIC, IA_CMD_OPT_GET, &value) == 0;
}

bool ISensorController::irisUp()
{
    return irisCommand(*this, IA_CMD_IRIS_UP, 1);
}

bool ISensorController::irisDown()
{
    return irisCommand(*this, IA_CMD_IRIS_DOWN, 1);
}

bool ISensorController::getIrisValue(int& value)
{
    return doIaCmd(KEY_IRIS_POSITION, IA_CMD_OPT_GET, &value) == 0;
}

bool ISensorController::setIrisValue(int value)
{
    if (value < kIrisMin) {
        value = kIrisMin;
    } else if (value > kIrisMax) {
        value = kIrisFullyOpen;
    }
    return irisCommand(*this, KEY_IRIS_POSITION, value);
}

bool ISensorController::setDNState(int state)
{
    return doIaCmd(IA_CMD_DN_STATE, IA_CMD_OPT_SET, &state) == 0;
}

bool ISensorController::getDNState(int& state)
{
    return doIaCmd(IA_CMD_DN_STATE, IA_CMD_OPT_GET, &state) == 0;
}

bool ISensorController::getIRSwitch(int& on)
{
    return doIaCmd(KEY_IR_SWITCH, IA_CMD_OPT_GET, &on) == 0;
}

bool ISensorController::getWhiteSwitch(int& on)
{
    return doIaCmd(IA_CMD_WHITE_SWITCH, IA_CMD_OPT_GET, &on) == 0;
}

bool ISensorController::setIRSwitch(int on)
{
    return switchLight(*this, KEY_IR_SWITCH, on, &ISensorController::getWhiteSwitch,
                       &ISensorController::setWhiteSwitch);
}

bool ISensorController::setWhiteSwitch(int on)
{
    return switchLight(*this, KEY_WHITE_SWITCH, on, &ISensorController::getIRSwitch,
                       &ISensorController::setIRSwitch);
}

bool ISensorController::setWhiteMode(int mode)
{
    return setParameter(KEY_WHITE_MODE, mode, true) == 0;
}

bool ISensorController::getWhiteMode(int& mode)
{
    return doIaCmd(IA_CMD_WHITE_MODE, IA_CMD_OPT_GET, &mode) == 0;
}

bool ISensorController::setLightType(int type)
{
    if ((u32)type > kMaxLightType) {
        return false;
    }
    return setParameter(KEY_LIGHT_TYPE, type, true) == 0;
}

bool ISensorController::getLightType(int& type)
{
    return doIaCmd(KEY_LIGHT_TYPE, IA_CMD_OPT_GET, &type) == 0;
}

bool ISensorController::getHeatStatus(bool& on)
{
    u32 word = on ? 1 : 0;
    if (doIaCmd(IA_CMD_HEATER_STATUS, IA_CMD_OPT_GET, &word) != 0) {
        return false;
    }
    on = word != 0;
    return true;
}

bool ISensorController::getTempValue(int& value)
{
    return doIaCmd(IA_CMD_TEMPERATURE, IA_CMD_OPT_GET, &value) == 0;
}

bool ISensorController::getCameraVerInf(std::string& text)
{
    char szVersion[ispdata::kVersionTextBytes];
    std::memset(szVersion, 0, sizeof(szVersion));
    if (doIaCmd(IA_CMD_CAMERA_VERSION, IA_CMD_OPT_GET, szVersion) != 0) {
        return false;
    }
    text.assign(szVersion, strnlen(szVersion, sizeof(szVersion)));
    return true;
}

bool ISensorController::getShutterValue(int& index)
{
    const std::vector<int> ladder = shutterLadder(*this);
    int current = 0;
    int j = 0;
    if (!shutterPosition(*this, ladder, current, j)) {
        return false;
    }
    index = j;
    return true;
}

bool ISensorController::setShutterValue(int index)
{
    const std::vector<int> ladder = shutterLadder(*this);
    if (index < 0 || (size_t)index >= ladder.size()) {
        return false;
    }
    return setParameter(KEY_MAX_SHUTTER, ladder[index], true) == 0;
}

bool ISensorController::shutterUp()
{
    const std::vector<int> ladder = shutterLadder(*this);
    int current = 0;
    int j = 0;
    if (!shutterPosition(*this, ladder, current, j)) {
        return false;
    }
    const int next = (size_t)j + 1 < ladder.size() ? ladder[j + 1] : current;
    return setParameter(KEY_MAX_SHUTTER, next, true) == 0;
}

bool ISensorController::shutterDown()
{
    const std::vector<int> ladder = shutterLadder(*this);
    int current = 0;
    int j = 0;
    if (!shutterPosition(*this, ladder, current, j)) {
        return false;
    }
    const int next = j > 0 ? ladder[j - 1] : current;
    return setParameter(KEY_MAX_SHUTTER, next, true) == 0;
}
