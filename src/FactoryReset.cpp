// The factory reset: the factory values applied, the channel's scheme files removed, a restart.
#include "ISensorController.h"
#include "SensorKeyVal.h"
#include "sensor.h"

#include "ControllerLock.h"
#include "Lifecycle.h"
#include "MachineFiles.h"
#include "SchemeFiles.h"
#include "SensorReport.h"

#include "ModuleConfigure.h"

#include <list>

namespace
{
constexpr char kReportUnit[] = "ISensorController";

constexpr int kDebugLevelModuleList = 5; // above it a factory reset re-reads the module list

void copyModule(const ModuleConfigure& p_objFrom, ModuleConfigure& p_objTo)
{
    p_objTo.setModuleId(p_objFrom.getModuleId());
    p_objTo.setParameters(p_objFrom.getParameters());
    p_objTo.setDetail(p_objFrom.getDetail());
}

// The module configuration of the restart: the channel's own, or at a high debug level the module
// list's entry for this hardware, when it has one.
ModuleConfigure restartConfiguration(const ModuleConfig& p_stModule, const report::Origin& reportOrigin)
{
    ModuleConfigure objModuleConfigure;
    objModuleConfigure.setModuleId(static_cast<int>(p_stModule.nModuleId));
    objModuleConfigure.setParameters(
        lifecycle::fieldText(p_stModule.szParameters, sizeof(p_stModule.szParameters)));
    objModuleConfigure.setDetail(lifecycle::fieldText(p_stModule.szDetail, sizeof(p_stModule.szDetail)));
    updateDebugLevel();
    if (g_nDebugLevel <= kDebugLevelModuleList) {
        return objModuleConfigure;
    }
    MachineInfo objMachineInfo;
    machinefiles::readMachineInfo(objMachineInfo);
    std::list<ModuleConfigure> modules;
    machinefiles::readModules(objMachineInfo, modules);
    if (modules.empty()) {
        SNS_WARN_AT(kReportUnit, reportOrigin,
                    "no module for hardware model(%s) code(%s) in %s, restarting with the channel's own "
                    "configuration\n",
                    objMachineInfo.getHardwareModel().c_str(), objMachineInfo.getHardwareCode().c_str(),
                    machinefiles::kModuleListFile);
    } else {
        copyModule(modules.front(), objModuleConfigure);
    }
    return objModuleConfigure;
}

} // namespace

bool ISensorController::resetParameters()
{
    ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    if (objLock.refusedWhenNested(__func__)) {
        return false;
    }
    if (!SNS_ASSERT(hasState(STATE_READY), "m_nStateFlags & STATE_READY",
                    "factory reset of channel %d refused: the controller is not started\n", m_nCameraID)) {
        return false;
    }
    // A scheduler switch already running must end first, or two switches would run at once.
    const BusyClaim objResetting = BusyClaim::wait(*this, STATE_RESETTING);
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    if (m_ppUserKeyVal != nullptr) {
        SNS_ASSERT(SNS_SUCCESS == switch_to(static_cast<int>(nSchemeSum), false),
                   "SNS_SUCCESS == switch_to(m_stSysConf.nSchemeSum)", "m_stSysConf.nSchemeSum(%d)\n",
                   nSchemeSum);
    }
    // From the mark on, the next start completes this reset if the power goes before it ends.
    schemefiles::markResetPending(*this);
    removeSchemeFiles();
    releaseLocked();
    const ModuleConfigure objModuleConfigure = restartConfiguration(m_stSysConf.moduleConfig, SNS_HERE);

    // The restart is this reset's own, under the lock it holds.
    MachineInfo objStartInfo;
    const bool bStarted = startLocked(objModuleConfigure, objStartInfo);
    if (bStarted) {
        finishStart(objStartInfo);
    }
    SNS_ASSERT(bStarted, "init(objModuleConfigure)");
    m_nCurScheme = 0;
    return true;
}
