// Scheme scheduler: the once-a-second cycle that serves field-of-view requests and picks the scheme.
#include "ISensorController.h"

#include "ControllerLock.h"
#include "DayNightSchemes.h"
#include "FovRequest.h"
#include "KeyCodes.h"
#include "SensorReport.h"
#include "TimeWindow.h"

#include "QeDeviceTime.h"
#include "VelmarTime.h"

namespace
{

constexpr char kReportUnit[] = "ISensorController";

} // namespace

// Finds the first user scheme whose window holds the current time: nScheme = its index and
// nSchedule = 1; outside every window nScheme = 0 and nSchedule = 0. A window whose end is not after
// its start never holds the time. Returns SNS_SUCCESS.
int ISensorController::judgeCurScheme(int& nScheme, int& nSchedule)
{
    const QeDateTime now = QeDeviceTime::getCurrentTime();
    const uint64_t nNow = timewindow::clockTime(now.hour, now.minute);
    nSchedule = 0;
    // Arrays too short to hold a window have none.
    if (m_ppUserKeyVal != nullptr && m_nKeyValSum >= timewindow::kEntries) {
        for (u32 i = 0; i < m_stSysConf.nSchemeSum; ++i) {
            if (timewindow::of(m_ppUserKeyVal[i]).holds(nNow)) {
                nScheme = (int)i;
                nSchedule = 1;
                return SNS_SUCCESS;
            }
        }
    }
    nScheme = 0;
    return SNS_SUCCESS;
}

// One scheduler cycle: the pause (skipped during a factory reset), the field-of-view request of this
// channel, then in automatic parameter mode the scheme decision of the scheme mode and a switch when it
// differs. No switch starts while a switch, reload or reset runs: the busy test and the setting of
// STATE_SWITCHING are one atomic step (setStateIfIdle), and the switch_to that follows takes the bit
// over and clears it. Returns 0.
int ISensorController::sensorThread()
{
    if (!hasState(STATE_RESETTING)) {
        VelmarTime::wait(VelmarTime(1, 0));
    }

    // Taken before the sync runs, so that a request posted meanwhile waits for the next cycle.
    if (fovrequest::take(m_nCameraID) == KEY_MIXSTREAM_THERMAL_TO_VISION_SYNC_FOV) {
        sync_fov();
    }

    if (m_nParamMode == 0 || (!m_bDNScheme && !m_bTimeScheme)) {
        return 0; // nothing to decide: manual, or the fixed scheme mode
    }

    // Without a night scheme (a single user scheme) the day scheme stays: slot 1 is then the factory
    // set, where the host's values would be applied but recorded nowhere.
    auto dayNightScheme = [this]() {
        int nState = 0;
        getDNState(nState); // a failed read leaves 0: day
        const bool bNight = nState != 0 && daynight::hasNightScheme(m_stSysConf.nSchemeSum);
        return static_cast<int>(bNight ? daynight::kNightScheme : daynight::kDayScheme);
    };
    // Day and night are decided by the ISP alone: while the due scheme is active nothing needs the lock.
    constexpr int kNotRead = -1;
    int nDayNight = kNotRead;
    if (m_bDNScheme) {
        nDayNight = dayNightScheme();
        if (nDayNight == m_nCurScheme) {
            return 0;
        }
    }

    // The scheme arrays are shared with the host operations, which hold m_objMutex. The cycle waits
    // for its turn (hosts give way meanwhile, so a host polling in a loop cannot keep a due switch
    // out) but not while a switch, reload or reset runs or the controller stops: a factory reset
    // stops this thread while it holds the lock, and init's own cycle inside a reset runs on the
    // thread that holds it.
    ControllerTryLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__, [this]() {
        return !hasState(STATE_BUSY | STATE_UNINITING) && m_nParamMode != 0;
    });
    if (!objLock.owns()) {
        return 0;
    }

    // A host may have chosen manual mode while this cycle decided; setParamMode stores the mode with
    // STATE_SWITCHING claimed, so the mode read after a successful claim is the current one.
    auto claimSwitch = [this]() {
        if (!setStateIfIdle(STATE_SWITCHING)) {
            return false;
        }
        if (m_nParamMode == 0) {
            clearState(STATE_SWITCHING);
            return false;
        }
        return true;
    };

    int nScheme = 0;
    if (m_bDNScheme) {
        // A host may have chosen the mode or a scheme while the cycle waited for its turn.
        nScheme = nDayNight == kNotRead ? dayNightScheme() : nDayNight;
        if (nScheme == m_nCurScheme || !claimSwitch()) {
            return 0;
        }
        SNS_ASSERT(SNS_SUCCESS == switch_to(nScheme, false), "SNS_SUCCESS == switch_to(nScheme)",
                   "nScheme(%d)\n", nScheme);
        return 0;
    }

    if (!m_bTimeScheme) {
        return 0;
    }

    int nSchedule = 0;
    SNS_ASSERT(SNS_SUCCESS == judgeCurScheme(nScheme, nSchedule),
               "SNS_SUCCESS == judgeCurScheme(nScheme, nSchedule)", "nScheme(%d)\n", nScheme);

    if (m_bLPRMode) {
        if (nSchedule == 1) {
            const bool bStillInside = nSchedule == m_nLastSchedule;
            if (bStillInside && nScheme == m_nCurScheme) {
                return 0;
            }
            if (!claimSwitch()) {
                return 0;
            }
            if (bStillInside) {
                SNS_ASSERT(SNS_SUCCESS == switch_to(nScheme, false), "SNS_SUCCESS == switch_to(nScheme)",
                           "nScheme(%d)\n", nScheme);
            } else {
                // The windows have just been entered: the whole scheme is sent.
                SNS_ASSERT(SNS_SUCCESS == switch_to(nScheme, true), "SNS_SUCCESS == switch_to(nScheme, true)",
                           "nScheme(%d)\n", nScheme);
            }
            m_nLastSchedule = nSchedule;
        } else {
            nScheme = dayNightScheme();
            if (m_nLastSchedule == 0 && nScheme == m_nCurScheme) {
                return 0;
            }
            if (!claimSwitch()) {
                return 0;
            }
            LPR_switch_to(nScheme);
            m_nLastSchedule = 0;
        }
        return 0;
    }

    if (nScheme != m_nCurScheme && claimSwitch()) {
        SNS_ASSERT(SNS_SUCCESS == switch_to(nScheme, false), "SNS_SUCCESS == switch_to(nScheme)",
                   "nScheme(%d)\n", nScheme);
    }
    return 0;
}
