// Typed feature accessors: key getters and setters, direct ISP wrappers, offer flags, lens lock.
#include "ControllerHarness.h"

#include "ISensorController.h"
#include "KeyCodes.h"
#include "KeyText.h"
#include "SensorFixture.h"

#include "ispsim.h"

#include <string>
#include <vector>

using namespace lifetest;

namespace
{

// Drives a started controller through its typed getters and setters, then compares three places
// that can disagree: the value the controller recorded, the calls that reached the simulated ISP,
// and the records in the scheme file. Failures are armed just before the call they should hit, and
// where calls are counted the log is first cleared of what startup sent. The offer-flag test needs
// no started controller and compares two plain ones instead.
class FeatureAccessorsTest : public KnownDeviceTest
{
};

using Getter = bool (ISensorController::*)(int&);
using Setter = bool (ISensorController::*)(int&);

// The key doubles as the ISP command number: it is what the call log is searched for and what is
// made to fail.
struct AccessorCase {
    const char* name;
    Getter get;
    Setter set;
    int key;
};

#define ACCESSOR(getter, setter, key)                                                                        \
    {                                                                                                        \
#getter, &ISensorController::getter, &ISensorController::setter, key                                 \
    }

const AccessorCase kAccessors[] = {
    ACCESSOR(getWDRSwitch, setWDRSwitch, KEY_WDR_MODE),
    ACCESSOR(getWDRStrength, setWDRStrength, 2369),
    ACCESSOR(getHLCSwitch, setHLCSwitch, 112),
    ACCESSOR(getHLCStrength, setHLCStrength, 113),
    ACCESSOR(getBLCSwitch, setBLCSwitch, 128),
    ACCESSOR(getBLCStrength, setBLCStrength, 130),
    ACCESSOR(getDefogSwitch, setDefogSwitch, 2400),
    ACCESSOR(getDefogStrength, setDefogStrength, 2401),
    ACCESSOR(get2DSwitch, set2DSwitch, 2304),
    ACCESSOR(get2DMode, set2DMode, 2305),
    ACCESSOR(get2DAutoMaxStrength, set2DAutoMaxStrength, 2306),
    ACCESSOR(get2DManualMaxStrength, set2DManualMaxStrength, 2307),
    ACCESSOR(get3DSwitch, set3DSwitch, 2308),
    ACCESSOR(get3DMode, set3DMode, 2309),
    ACCESSOR(get3DAutoMaxStrength, set3DAutoMaxStrength, 2312),
    ACCESSOR(get3DManualMaxStrength, set3DManualMaxStrength, 2313),
};
#undef ACCESSOR

// The loop runs to the end so that a later write replaces an earlier one: writes of 1 then 2 give
// 2. With no write of cmd on channel 0 the result is -12345, which matches none of the expected
// values.
int lastSet(int cmd)
{
    int nValue = -12345;
    for (const ispsim::Call& call : ispsim::sets(0)) {
        if (call.cmd == cmd) {
            nValue = call.value;
        }
    }
    return nValue;
}

TEST_F(FeatureAccessorsTest, KeySettersApplyAndRecordAndGettersReadTheRecord)
{
    Harness h;
    ASSERT_TRUE(h.start());
    for (const AccessorCase& c : kAccessors) {
        SCOPED_TRACE(c.name);
        ispsim::clearCalls();
        int nValue = 2; // an allowed WDR mode as well
        EXPECT_TRUE(((*h).*c.set)(nValue));
        EXPECT_EQ(nValue, 2);
        EXPECT_EQ(lastSet(c.key), 2) << "applied through the map";

        ispsim::clearCalls();
        EXPECT_EQ(readBack(*h, c.get), 2);
        EXPECT_TRUE(ispsim::calls(0, IA_CMD_OPT_GET).empty()) << "the recorded value, not the ISP's";

        // A refused value: false, and the record keeps 2. WDR's handler answers with the video
        // side's result, so that is where WDR is refused.
        if (c.key == KEY_WDR_MODE) {
            h.video.setNotifyResult(-1);
        } else {
            ispsim::failNext(c.key, IA_CMD_OPT_SET, -1, 1);
        }
        int nRefused = 1;
        EXPECT_FALSE(((*h).*c.set)(nRefused));
        h.video.setNotifyResult(0);
        EXPECT_EQ(readBack(*h, c.get), 2);
    }
    EXPECT_EQ(readRecords(schemePath(1, 0)), kLayout) << "recorded, not flushed";
}

TEST_F(FeatureAccessorsTest, MirrorAndBeawayGettersReadTheRecord)
{
    Harness h;
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h->setParameters(testsupport::pairs({{KEY_MIRROR, 1}, {KEY_BEAWAY, 1}}), true), 0);
    ispsim::clearCalls();
    EXPECT_EQ(readBack(*h, &ISensorController::getMirrorValue), 1);
    EXPECT_EQ(readBack(*h, &ISensorController::getBeaway), 1);
    EXPECT_TRUE(ispsim::calls().empty());
}

TEST_F(FeatureAccessorsTest, WdrSwitchWhileWdrIsNotOfferedRecordsZero)
{
    Harness h;
    ASSERT_TRUE(h.start());
    int nMode = 1;
    ASSERT_TRUE(h->setWDRSwitch(nMode));
    h->setShowWDRFalg(false);
    ispsim::clearCalls();
    nMode = 2;
    EXPECT_TRUE(h->setWDRSwitch(nMode));
    EXPECT_TRUE(ispsim::sets(0).empty());
    EXPECT_EQ(readBack(*h, &ISensorController::getWDRSwitch), 0);
}

TEST_F(FeatureAccessorsTest, GetWdrAsksTheIsp)
{
    Harness h;
    ASSERT_TRUE(h.start());
    ispsim::setValue(0, KEY_WDR_MODE, 2);
    EXPECT_EQ(readBack(*h, &ISensorController::getWDR), 2);
    EXPECT_EQ(readBack(*h, &ISensorController::getWDRSwitch), 0) << "the record";
    ispsim::failNext(KEY_WDR_MODE, IA_CMD_OPT_GET, -1, 1);
    int nValue = -1;
    EXPECT_FALSE(h->getWDR(nValue));
}

TEST_F(FeatureAccessorsTest, SetMirrorModeFlushesOnlyAfterSuccess)
{
    Harness h;
    ASSERT_TRUE(h.start());
    EXPECT_TRUE(h->setMirrorMode(1));
    EXPECT_EQ(readRecords(schemePath(1, 0)), withValues(kLayout, {{KEY_MIRROR, 1}}));

    ispsim::failNext(KEY_MIRROR, IA_CMD_OPT_SET, -1, 1);
    EXPECT_FALSE(h->setMirrorMode(3));
    EXPECT_EQ(readRecords(schemePath(1, 0)), withValues(kLayout, {{KEY_MIRROR, 1}}));
    EXPECT_EQ(readBack(*h, &ISensorController::getMirrorValue), 1);
}

TEST_F(FeatureAccessorsTest, SetBeawayAnswersZeroWhateverHappened)
{
    Harness h;
    ASSERT_TRUE(h.start());
    int nOn = 1;
    EXPECT_FALSE(h->setBeaway(nOn));
    EXPECT_EQ(readBack(*h, &ISensorController::getBeaway), 1) << "applied and recorded";

    ispsim::failAlways(KEY_BEAWAY, IA_CMD_OPT_SET, -1);
    int nOff = 0;
    EXPECT_FALSE(h->setBeaway(nOff));
    EXPECT_EQ(readBack(*h, &ISensorController::getBeaway), 1) << "the refused value is not recorded";
    ispsim::clearFailures();
}

TEST_F(FeatureAccessorsTest, DayNightMode)
{
    Harness h;
    ASSERT_TRUE(h.start());
    EXPECT_EQ(readBack(*h, &ISensorController::getDNMode), 1);
    EXPECT_TRUE(h->setDNMode(2));
    EXPECT_EQ(readBack(*h, &ISensorController::getDNMode), 2);
    ispsim::failNext(KEY_DN_MODE, IA_CMD_OPT_SET, -1, 1);
    EXPECT_FALSE(h->setDNMode(0));
}

TEST_F(FeatureAccessorsTest, DayNightModeIsTrueEvenWhenTheReadFails)
{
    std::string style = kStyle;
    const std::string element = testsupport::item(KEY_DN_MODE, 1);
    style.erase(style.find(element), element.size());
    installStyle(style);
    Harness h;
    ASSERT_TRUE(h.start());
    ispsim::failAlways(KEY_DN_MODE, IA_CMD_OPT_GET, -1);
    int nMode = 77;
    EXPECT_TRUE(h->getDNMode(nMode));
    EXPECT_EQ(nMode, 77);
    ispsim::clearFailures();
}

TEST_F(FeatureAccessorsTest, DirectIspWrappers)
{
    Harness h;
    ASSERT_TRUE(h.start());
    ispsim::clearCalls();
    int nStrategy = 3;
    EXPECT_TRUE(h->setExposureStrategy(nStrategy));
    ASSERT_EQ(ispsim::sets(0).size(), 1u);
    EXPECT_EQ(ispsim::sets(0)[0].cmd, IA_CMD_EXPOSURE_STRATEGY);
    EXPECT_EQ(ispsim::sets(0)[0].value, 3);
    ispsim::failNext(IA_CMD_EXPOSURE_STRATEGY, IA_CMD_OPT_SET, -1, 1);
    EXPECT_FALSE(h->setExposureStrategy(nStrategy));

    ispsim::setExecStatus(0, 1540, 5);
    int nStatus = -1;
    EXPECT_TRUE(h->getCmdExecStatus(1540, nStatus));
    EXPECT_EQ(nStatus, 5);
    ispsim::failNext(1540, IA_CMD_OPT_EXEC_STATUS, -1, 1);
    EXPECT_FALSE(h->getCmdExecStatus(1540, nStatus));
}

TEST_F(FeatureAccessorsTest, OfferFlags)
{
    ISensorController objFirst;
    ISensorController objSecond;
    bool bFlag = false;
    EXPECT_TRUE(objFirst.getShowWDRFalg(bFlag));
    EXPECT_TRUE(bFlag);
    objFirst.setShowWDRFalg(false);
    EXPECT_TRUE(objFirst.getShowWDRFalg(bFlag));
    EXPECT_FALSE(bFlag);
    EXPECT_TRUE(objSecond.getShowWDRFalg(bFlag));
    EXPECT_TRUE(bFlag) << "the WDR flag is per controller";

    objFirst.setShowBeawayFalg(false);
    bFlag = true;
    EXPECT_TRUE(objSecond.getShowBeawayFalg(bFlag));
    EXPECT_FALSE(bFlag) << "the Beaway flag is one for the process";
    objSecond.setShowBeawayFalg(true);
    EXPECT_TRUE(objFirst.getShowBeawayFalg(bFlag));
    EXPECT_TRUE(bFlag);
}

TEST_F(FeatureAccessorsTest, LensLockRecordGatesLensCommands)
{
    Harness h;
    ASSERT_TRUE(h.start());
    SensorZoomFocusParam objLock;
    objLock.setLockZoomFocusEnable(true);
    EXPECT_EQ(h->setSensorZoomFocusParam(objLock), 0);
    SensorZoomFocusParam objRead;
    EXPECT_EQ(h->getSensorZoomFocusParam(objRead), 0);
    EXPECT_TRUE(objRead.getLockZoomFocusEnable());

    ispsim::clearCalls();
    int nPosition = 300;
    // The lock makes doIaCmd return 0 without sending anything, so success here does not mean the
    // lens moved. After unlocking, the same call delivers 300.
    EXPECT_EQ(h->doIaCmd(1540, IA_CMD_OPT_SET, &nPosition), 0);
    EXPECT_TRUE(ispsim::calls().empty()) << "locked: no lens command reaches the ISP";

    objLock.setLockZoomFocusEnable(false);
    EXPECT_EQ(h->setSensorZoomFocusParam(objLock), 0);
    EXPECT_EQ(h->getSensorZoomFocusParam(objRead), 0);
    EXPECT_FALSE(objRead.getLockZoomFocusEnable());
    EXPECT_EQ(h->doIaCmd(1540, IA_CMD_OPT_SET, &nPosition), 0);
    EXPECT_EQ(lastSet(1540), 300);
}

} // namespace
