// Shared test fixture: a clean device root per test, the simulated ISP reset, the ISP's SETs.
#include "SensorFixture.h"

#include "ISensorController.h"
#include "QeDeviceTime.h"
#include "VelmarTime.h"
#include "ispsim.h"

namespace testsupport
{

// A broken set-up or a misused helper fails the running test and lets it go on.
void fail(const std::string& what)
{
    ADD_FAILURE() << what;
}

std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    return os << "(" << s.cmd << "," << s.value << ")";
}

SentList sentOn(int channel)
{
    SentList out;
    for (const ispsim::Call& call : ispsim::sets(channel)) {
        out.push_back({call.cmd, call.value});
    }
    return out;
}

void SensorTest::SetUp()
{
    cleanRoot();
    ispsim::reset();
    VelmarTime::setTimeScale(0);
    VelmarTime::setWaitHook({});
    QeDeviceTime::clearFixedTime();
    setDebugFlags("");
    setshowBeawayFalg(true);
    ISensorController::m_nPassKeycmd = -1;
    ISensorController::m_nChanneldDosomething = -1;
}

void SensorTest::TearDown()
{
    QeDeviceTime::clearFixedTime();
    VelmarTime::setWaitHook({});
    VelmarTime::setTimeScale(1);
}

} // namespace testsupport
