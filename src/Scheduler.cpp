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

#include <atomic>
#include <optional>
#include <utility>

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

namespace
{

constexpr int kNotRead = -1;

// What a cycle reads and writes of its controller; the fields are the controller's own.
struct Cycle {
    ISensorController& ctl;
    const std::atomic<int>& paramMode;
    const std::atomic<int>& curScheme;
    std::atomic<int>& lastSchedule;
};

// The scheme day/night mode wants now. Without a night scheme (a single user scheme) the day
// scheme stays: slot 1 is then the factory set, where the host's values would be applied but
// recorded nowhere.
int dayNightScheme(Cycle& cycle)
{
    int nState = 0;
    cycle.ctl.getDNState(nState); // a failed read leaves 0: day
    const bool bNight = nState != 0 && daynight::hasNightScheme(cycle.ctl.schemeSum());
    return static_cast<int>(bNight ? daynight::kNightScheme : daynight::kDayScheme);
}

// A host may have chosen manual mode while this cycle decided; setParamMode stores the mode with
// STATE_SWITCHING claimed, so the mode read after a successful claim is the current one.
BusyClaim claimSwitch(Cycle& cycle)
{
    BusyClaim objClaim = BusyClaim::tryClaim(cycle.ctl, STATE_SWITCHING);
    if (objClaim.held() && cycle.paramMode == 0) {
        return BusyClaim();
    }
    return objClaim;
}

// A switch the cycle decided under the lock, with its claim of STATE_SWITCHING, to be run after the
// lock is left. switch_to and LPR_switch_to run inside the claim, which goes with the switch.
struct Switch {
    enum Kind { None, Changed, Whole, LicencePlate } kind = None;
    int scheme = 0;
    int schedule = -1; // the licence-plate schedule to store once switched; -1: none
    BusyClaim claim;
};

Switch claimed(Cycle& cycle, Switch::Kind kind, int nScheme, int nSchedule = -1)
{
    BusyClaim objClaim = claimSwitch(cycle);
    if (!objClaim.held()) {
        return Switch{};
    }
    return Switch{kind, nScheme, nSchedule, std::move(objClaim)};
}

void runSwitch(Cycle& cycle, const Switch& planned, const report::Origin& reportOrigin)
{
    const int nScheme = planned.scheme;
    if (planned.kind == Switch::Whole) {
        SNS_ASSERT_AT(kReportUnit, reportOrigin, SNS_SUCCESS == cycle.ctl.switch_to(nScheme, true),
                      "SNS_SUCCESS == switch_to(nScheme, true)", "nScheme(%d)\n", nScheme);
    } else if (planned.kind == Switch::Changed) {
        SNS_ASSERT_AT(kReportUnit, reportOrigin, SNS_SUCCESS == cycle.ctl.switch_to(nScheme, false),
                      "SNS_SUCCESS == switch_to(nScheme)", "nScheme(%d)\n", nScheme);
    } else if (planned.kind == Switch::LicencePlate) {
        cycle.ctl.LPR_switch_to(nScheme);
    }
    if (planned.kind != Switch::None && planned.schedule >= 0) {
        cycle.lastSchedule = planned.schedule;
    }
}

// Day/night mode: day scheme by day, night scheme by night. nDayNight is what the cycle read before
// it waited for its turn, or kNotRead.
Switch decideDayNight(Cycle& cycle, int nDayNight)
{
    // A host may have chosen the mode or a scheme while the cycle waited for its turn.
    const int nScheme = nDayNight == kNotRead ? dayNightScheme(cycle) : nDayNight;
    if (nScheme == cycle.curScheme) {
        return {};
    }
    return claimed(cycle, Switch::Changed, nScheme);
}

// Licence-plate sequence: inside the windows the window's scheme (sent whole when the windows have
// just been entered), outside them the licence-plate day/night switch.
Switch decideLicencePlate(Cycle& cycle, int nScheme, int nSchedule)
{
    if (nSchedule == 1) {
        const bool bStillInside = nSchedule == cycle.lastSchedule;
        if (bStillInside && nScheme == cycle.curScheme) {
            return {};
        }
        return claimed(cycle, bStillInside ? Switch::Changed : Switch::Whole, nScheme, nSchedule);
    }
    nScheme = dayNightScheme(cycle);
    if (cycle.lastSchedule == 0 && nScheme == cycle.curScheme) {
        return {};
    }
    return claimed(cycle, Switch::LicencePlate, nScheme, 0);
}

// Time mode: the scheme whose window holds the current time, scheme 0 outside every window.
Switch decideTimeWindow(Cycle& cycle, const report::Origin& reportOrigin)
{
    int nScheme = 0;
    int nSchedule = 0;
    SNS_ASSERT_AT(kReportUnit, reportOrigin, SNS_SUCCESS == cycle.ctl.judgeCurScheme(nScheme, nSchedule),
                  "SNS_SUCCESS == judgeCurScheme(nScheme, nSchedule)", "nScheme(%d)\n", nScheme);
    if (cycle.ctl.isLPRMode()) {
        return decideLicencePlate(cycle, nScheme, nSchedule);
    }
    if (nScheme == cycle.curScheme) {
        return {};
    }
    return claimed(cycle, Switch::Changed, nScheme);
}

} // namespace

int ISensorController::sensorThread()
{
    static constexpr report::Origin reportOrigin = SNS_HERE;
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
    Cycle cycle{*this, m_nParamMode, m_nCurScheme, m_nLastSchedule};

    // Day and night are decided by the ISP alone: while the due scheme is active nothing needs the lock.
    int nDayNight = kNotRead;
    if (m_bDNScheme) {
        nDayNight = dayNightScheme(cycle);
        if (nDayNight == m_nCurScheme) {
            return 0;
        }
    }

    // The scheme arrays are shared with the host operations, which hold m_objMutex. The cycle waits
    // for its turn (hosts give way meanwhile, so a host polling in a loop cannot keep a due switch
    // out) but not while a switch, reload or reset runs or the controller stops: a factory reset
    // stops this thread while it holds the lock, and init's own cycle inside a reset runs on the
    // thread that holds it. The switch decided and claimed under the lock runs after it is left,
    // so that the video side's notifications never run under m_objMutex on this thread; host
    // operations of other threads wait for it meanwhile (SchedulerSwitch).
    std::optional<SchedulerSwitch> running;
    Switch planned;
    {
        ControllerTryLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__, [this]() {
            return !hasState(STATE_BUSY | STATE_UNINITING) && m_nParamMode != 0;
        });
        if (!objLock.owns()) {
            return 0;
        }
        if (m_bDNScheme) {
            planned = decideDayNight(cycle, nDayNight);
        } else if (m_bTimeScheme) {
            planned = decideTimeWindow(cycle, SNS_ON_BEHALF(reportOrigin));
        }
        if (planned.kind == Switch::None) {
            return 0;
        }
        running.emplace(m_nLockState);
    }
    runSwitch(cycle, planned, SNS_ON_BEHALF(reportOrigin));
    return 0;
}
