// Typed lens, iris, illumination and shutter controls, seen at the simulated ISP.
#include "KeyCodes.h"
#include "PeerFixture.h"
#include "SensorFixture.h"
#include "TestPeer.h"

#include "ISensorController.h"
#include "ispsim.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using testsupport::SensorTest;

using testsupport::SentList;

namespace
{

// Checks the controller's lens, iris, light and shutter calls by the commands that arrive at a
// simulated ISP. The fixture loads a small key layout with two identical schemes and makes scheme
// 0 active. Each test then presets ISP values or refusals, calls the controller through ctl, and
// compares the result, the ordered SETs from sentOn(0) and, where it matters, the values recorded
// in the scheme through peer. ISP state and recorded state are separate stores, so a test whose
// outcome depends on both has to preset both. Call history builds up within a test, so cases run
// in a loop clear or reset it before comparing whole lists.
const std::vector<u32> kKeys = testsupport::schemeLayout(
    {KEY_MAX_SHUTTER, KEY_IR_SWITCH, KEY_WHITE_SWITCH, KEY_WHITE_MODE, KEY_LIGHT_TYPE});
// One value for each entry of kKeys, paired by position, so a key added there needs a value here
// as well.
const std::vector<u32> kScheme = {0, 0, 0, 0, 0, 4, 0, 0, 0, 0};

class LensControlsTest : public testsupport::PeerTest
{
  protected:
    void SetUp() override
    {
        // The call names SensorTest, so a SetUp defined in PeerTest would not run; the layout is
        // supplied by give() just below instead.
        SensorTest::SetUp();
        give(kKeys, std::vector<std::vector<u32>>{kScheme, kScheme});
        // Values are recorded in the active scheme, and the tests read them back with
        // peer->value(0, ...), so scheme 0 has to be the active one.
        Peer::setCurScheme(*ctl, 0);
    }
    // Lists the commands read on channel 0 in call order, without their values. It is the
    // counterpart of sentOn(0), which shows the SETs.
    std::vector<int> gets() const
    {
        std::vector<int> cmds;
        for (const ispsim::Call& call : ispsim::calls(0, IA_CMD_OPT_GET)) {
            cmds.push_back(call.cmd);
        }
        return cmds;
    }
};

// getZoomValue reads the position from the ISP and derives the ratio from it. A position outside
// the known range still counts as a successful read: the position is delivered and the ratio is
// left as the caller had it.
TEST_F(LensControlsTest, ZoomRatioOfLensPositions)
{
    // No case expects -5 as a computed ratio, so finding it afterwards proves that the ratio was
    // not written.
    constexpr int kUntouched = -5;
    struct Case {
        int position;
        int ratio;
    };
    // From 16384 to 24576 the ratio grows evenly, by 1000 over 8192 positions: 20480 is halfway
    // and gives 1500. Above that it climbs faster: 26000 gives 2530, where the same line would
    // give about 2173. 31424 is the last position with a ratio; 31425 and -1 have none, while 0
    // gives the lowest ratio, 1000.
    const Case cases[] = {
        {0, 1000},     {16384, 1000},  {20480, 1500},       {24576, 2000},    {26000, 2530},
        {30000, 7945}, {31424, 16000}, {31425, kUntouched}, {-1, kUntouched},
    };
    for (const Case& tc : cases) {
        ispsim::setValue(0, KEY_MZ_POSITION, tc.position);
        int position = 0;
        int ratio = kUntouched;
        EXPECT_TRUE(ctl->getZoomValue(position, ratio)) << tc.position;
        EXPECT_EQ(tc.position, position);
        EXPECT_EQ(tc.ratio, ratio) << "position " << tc.position;
    }
    // Only a refused read makes the call fail. The last two arguments are the code returned and
    // the number of refusals, here one.
    ispsim::failNext(KEY_MZ_POSITION, IA_CMD_OPT_GET, -1, 1);
    int position = 0;
    int ratio = 0;
    EXPECT_FALSE(ctl->getZoomValue(position, ratio));
}

// A missing lens is not an error to the host: the gated calls return true and do not reach the
// ISP.
TEST_F(LensControlsTest, WithoutALensGatedControlsSendNothingAndSucceed)
{
    Peer::setHasLens(*ctl, false);
    const std::pair<const char*, std::function<bool()>> gated[] = {
        {"focusFar", [&] { return ctl->focusFar(); }},
        {"focusNear", [&] { return ctl->focusNear(); }},
        {"setZoomValue", [&] { return ctl->setZoomValue(900); }},
        {"setPTZRunState", [&] { return ctl->setPTZRunState(1); }},
        {"setFocusValue", [&] { return ctl->setFocusValue(300); }},
    };
    for (const auto& op : gated) {
        EXPECT_TRUE(op.second()) << op.first;
    }
    // The start values are unlike any default, so the checks can tell a cleared output from an
    // untouched one: the position becomes 0, while the ratio keeps 1234.
    int position = 7;
    int ratio = 1234;
    EXPECT_TRUE(ctl->getZoomValue(position, ratio));
    EXPECT_EQ(0, position);
    EXPECT_EQ(1234, ratio);
    position = 7;
    EXPECT_TRUE(ctl->getFocusValue(position));
    EXPECT_EQ(0, position);
    // Looks at reads as well as SETs, so a getter that asked the ISP and then dropped the answer
    // would fail here.
    EXPECT_TRUE(ispsim::calls().empty());

    // zoomIn is not gated by the lens flag, although setZoomValue is.
    EXPECT_TRUE(ctl->zoomIn());
    EXPECT_EQ((SentList{{KEY_ZOOM_IN, 1}}), testsupport::sentOn(0));
}

// The lock differs from a missing lens in two ways. Locked getters return true but leave their
// outputs alone, where getFocusValue without a lens writes 0. And setPTZRunState, which is held
// back without a lens, still goes out under the lock.
TEST_F(LensControlsTest, LensLockHoldsBackLensCommandsOnly)
{
    Peer::setLensLocked(*ctl, true);
    // The ISP values differ from the start values below (500 against 123, 0 against true, 20
    // against 77), so a read that slipped past the lock would show in the outputs.
    ispsim::setValue(0, KEY_MF_POSITION, 500);
    ispsim::setValue(0, IA_CMD_HEATER_STATUS, 0);
    ispsim::setValue(0, IA_CMD_TEMPERATURE, 20);
    int position = 123;
    bool heat = true;
    int temp = 77;
    EXPECT_TRUE(ctl->getFocusValue(position));
    EXPECT_TRUE(ctl->getHeatStatus(heat));
    EXPECT_TRUE(ctl->getTempValue(temp));
    EXPECT_TRUE(ctl->focusFar());
    EXPECT_EQ(123, position);
    EXPECT_TRUE(heat);
    EXPECT_EQ(77, temp);
    EXPECT_TRUE(ispsim::calls().empty());

    u32 statistic = 0;
    ispsim::setValue(0, IA_CMD_AF_STATISTIC, 4242);
    EXPECT_TRUE(ctl->setPTZRunState(1));
    EXPECT_TRUE(ctl->getAFStatistic(statistic));
    // 1632 is the command that setPTZRunState sends. Its SET and the statistic's GET are the only
    // traffic, as the list was still empty just before.
    EXPECT_EQ((SentList{{1632, 1}}), testsupport::sentOn(0));
    EXPECT_EQ((std::vector<int>{IA_CMD_AF_STATISTIC}), gets());
    EXPECT_EQ(4242u, statistic);
}

// Each step first sets focus mode 1 and then sends its own command, and it does so again on the
// next step even though the mode has not changed.
TEST_F(LensControlsTest, FocusStepsHandTheFocusToTheHostFirst)
{
    EXPECT_TRUE(ctl->focusFar());
    EXPECT_TRUE(ctl->focusNear());
    EXPECT_EQ(
        (SentList{
            {KEY_AUTO_FOCUS_MODE, 1}, {KEY_FOCUS_FAR, 1}, {KEY_AUTO_FOCUS_MODE, 1}, {KEY_FOCUS_NEAR, 1}}),
        testsupport::sentOn(0));

    // The focus-mode result is not examined; the step's result is.
    ispsim::clearCalls();
    // A refused SET still appears in the sent list, so the list expected below is the same as in
    // the run without refusals; only the return values tell the two apart.
    ispsim::failNext(KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_SET, -1, 1);
    EXPECT_TRUE(ctl->focusFar());
    ispsim::failNext(KEY_FOCUS_NEAR, IA_CMD_OPT_SET, -1, 1);
    EXPECT_FALSE(ctl->focusNear());
    EXPECT_EQ(
        (SentList{
            {KEY_AUTO_FOCUS_MODE, 1}, {KEY_FOCUS_FAR, 1}, {KEY_AUTO_FOCUS_MODE, 1}, {KEY_FOCUS_NEAR, 1}}),
        testsupport::sentOn(0));
}

TEST_F(LensControlsTest, DirectControlsUseTheirCommands)
{
    // The order matters: the sent list below is compared as a whole, in the order in which these
    // run.
    const std::pair<const char*, std::function<bool()>> setters[] = {
        {"zoomIn", [&] { return ctl->zoomIn(); }},
        {"zoomOut", [&] { return ctl->zoomOut(); }},
        {"setZoomValue", [&] { return ctl->setZoomValue(900); }},
        {"setFocusValue", [&] { return ctl->setFocusValue(300); }},
        {"setFocusMode", [&] { return ctl->setFocusMode(2); }},
        {"setDNState", [&] { return ctl->setDNState(1); }},
        {"setWhiteMode", [&] { return ctl->setWhiteMode(2); }},
    };
    for (const auto& op : setters) {
        EXPECT_TRUE(op.second()) << op.first;
    }
    EXPECT_EQ((SentList{{KEY_ZOOM_IN, 1},
                        {KEY_ZOOM_OUT, 1},
                        {KEY_MZ_POSITION, 900},
                        {KEY_MF_POSITION, 300},
                        {KEY_AUTO_FOCUS_MODE, 2},
                        {IA_CMD_DN_STATE, 1},
                        {IA_CMD_WHITE_MODE, 2}}),
              testsupport::sentOn(0));
    // The ISP receives IA_CMD_WHITE_MODE, but the value is recorded under KEY_WHITE_MODE.
    EXPECT_EQ(2, peer->value(0, KEY_WHITE_MODE)); // the white mode went through the engine and was recorded

    struct Getter {
        const char* name;
        int cmd;
        std::function<bool(int&)> get;
    };
    // The number in each row is the ISP command that the getter has to read.
    const Getter getters[] = {
        {"getFocusMode", 1536, [&](int& v) { return ctl->getFocusMode(v); }},
        {"getIrisValue", 82, [&](int& v) { return ctl->getIrisValue(v); }},
        {"getDNState", 153, [&](int& v) { return ctl->getDNState(v); }},
        {"getIRSwitch", 160, [&](int& v) { return ctl->getIRSwitch(v); }},
        {"getWhiteSwitch", IA_CMD_WHITE_SWITCH, [&](int& v) { return ctl->getWhiteSwitch(v); }},
        {"getWhiteMode", 169, [&](int& v) { return ctl->getWhiteMode(v); }},
        {"getLightType", 224, [&](int& v) { return ctl->getLightType(v); }},
        {"getTempValue", IA_CMD_TEMPERATURE, [&](int& v) { return ctl->getTempValue(v); }},
    };
    for (const Getter& g : getters) {
        // Adding the command number gives each getter its own answer: getIrisValue must return
        // 4082 from command 82, and a getter that read command 153 would return 4153 instead.
        ispsim::setValue(0, g.cmd, 4000 + g.cmd);
        int value = -1;
        EXPECT_TRUE(g.get(value)) << g.name;
        EXPECT_EQ(4000 + g.cmd, value) << g.name;
        ispsim::failNext(g.cmd, IA_CMD_OPT_GET, -1, 1);
        value = -1;
        EXPECT_FALSE(g.get(value)) << g.name;
    }

    // Checked apart from the table because the output is a bool. The variable is still true from
    // the first read when the ISP value turns 0, so the second read must actively clear it.
    bool heat = false;
    ispsim::setValue(0, IA_CMD_HEATER_STATUS, 1);
    EXPECT_TRUE(ctl->getHeatStatus(heat));
    EXPECT_TRUE(heat);
    ispsim::setValue(0, IA_CMD_HEATER_STATUS, 0);
    EXPECT_TRUE(ctl->getHeatStatus(heat));
    EXPECT_FALSE(heat);
}

// Each iris operation first claims the iris with exposure mode 3. Unlike the focus steps, it stops
// and returns false when that is refused.
TEST_F(LensControlsTest, IrisPositionClampAndSteps)
{
    struct Case {
        int value;
        int sent;
    };
    // Values below 256 are raised to 256, so both 100 and -3 send 256. Values from 256 to 25600
    // pass unchanged. Anything larger is not cut to 25600 but sent as 1048576, as 25601 shows.
    const Case cases[] = {{100, 256},     {255, 256},       {256, 256}, {500, 500},
                          {25600, 25600}, {25601, 1048576}, {-3, 256}};
    for (const Case& tc : cases) {
        ispsim::clearCalls();
        EXPECT_TRUE(ctl->setIrisValue(tc.value)) << tc.value;
        EXPECT_EQ((SentList{{KEY_EXPOSE_MODE, 3}, {KEY_IRIS_POSITION, tc.sent}}), testsupport::sentOn(0))
            << tc.value;
    }

    ispsim::clearCalls();
    EXPECT_TRUE(ctl->irisUp());
    EXPECT_TRUE(ctl->irisDown());
    EXPECT_EQ(
        (SentList{{KEY_EXPOSE_MODE, 3}, {IA_CMD_IRIS_UP, 1}, {KEY_EXPOSE_MODE, 3}, {IA_CMD_IRIS_DOWN, 1}}),
        testsupport::sentOn(0));

    // Without exposure mode 3 the iris is not the host's: nothing more is sent.
    const std::pair<const char*, std::function<bool()>> ops[] = {
        {"setIrisValue", [&] { return ctl->setIrisValue(500); }},
        {"irisUp", [&] { return ctl->irisUp(); }},
        {"irisDown", [&] { return ctl->irisDown(); }},
    };
    for (const auto& op : ops) {
        ispsim::clearCalls();
        ispsim::failNext(KEY_EXPOSE_MODE, IA_CMD_OPT_SET, -1, 1);
        EXPECT_FALSE(op.second()) << op.first;
        // The refused mode command is the only entry: the position or step command must not follow
        // it.
        EXPECT_EQ((SentList{{KEY_EXPOSE_MODE, 3}}), testsupport::sentOn(0)) << op.first;
    }
}

// Before a light is switched on, the state of the other is read from the ISP. If that one is on,
// it is switched off first; if it cannot be read or switched off, the call fails and the requested
// light is not sent. Switching a light off sends just its own command.
TEST_F(LensControlsTest, InfraredAndWhiteLightExcludeEachOther)
{
    struct Case {
        const char* name;
        bool irOn;
        bool whiteOn;
        bool readFails;
        std::function<bool(ISensorController&)> op;
        bool result;
        SentList sent;
        int failingSet = 0; // an ISP command whose SET is refused once
    };
    const Case cases[] = {
        {"IR on while white on",
         false,
         true,
         false,
         [](ISensorController& c) { return c.setIRSwitch(1); },
         true,
         {{IA_CMD_WHITE_SWITCH, 0}, {KEY_IR_SWITCH, 1}}},
        {"IR on while white off",
         false,
         false,
         false,
         [](ISensorController& c) { return c.setIRSwitch(1); },
         true,
         {{KEY_IR_SWITCH, 1}}},
        {"IR on, white unreadable",
         false,
         true,
         true,
         [](ISensorController& c) { return c.setIRSwitch(1); },
         false,
         {}},
        {"IR off",
         true,
         false,
         false,
         [](ISensorController& c) { return c.setIRSwitch(0); },
         true,
         {{KEY_IR_SWITCH, 0}}},
        {"white on while IR on",
         true,
         false,
         false,
         [](ISensorController& c) { return c.setWhiteSwitch(1); },
         true,
         {{KEY_IR_SWITCH, 0}, {IA_CMD_WHITE_SWITCH, 1}}},
        {"white on, IR unreadable",
         true,
         false,
         true,
         [](ISensorController& c) { return c.setWhiteSwitch(1); },
         false,
         {}},
        {"white off",
         false,
         true,
         false,
         [](ISensorController& c) { return c.setWhiteSwitch(0); },
         true,
         {{IA_CMD_WHITE_SWITCH, 0}}},
        // Switching the other light off fails: the light asked for stays off.
        {"IR on, white cannot be switched off",
         false,
         true,
         false,
         [](ISensorController& c) { return c.setIRSwitch(1); },
         false,
         {{IA_CMD_WHITE_SWITCH, 0}},
         IA_CMD_WHITE_SWITCH},
        {"white on, IR cannot be switched off",
         true,
         false,
         false,
         [](ISensorController& c) { return c.setWhiteSwitch(1); },
         false,
         {{KEY_IR_SWITCH, 0}},
         160},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Drops the calls, values and pending refusals of the previous case. An unused refusal
        // would otherwise hit a later case.
        ispsim::reset();
        // The starting state goes into both the ISP and the scheme. The ISP value decides whether
        // the other light has to go off, and the recorded one is what the refusal cases check
        // afterwards.
        ispsim::setValue(0, KEY_IR_SWITCH, tc.irOn);
        ispsim::setValue(0, IA_CMD_WHITE_SWITCH, tc.whiteOn);
        peer->setValue(0, KEY_IR_SWITCH, tc.irOn);
        peer->setValue(0, KEY_WHITE_SWITCH, tc.whiteOn);
        if (tc.readFails) {
            // The read to refuse is that of the light already on, which is the other light in both
            // unreadable cases: the white switch for setIRSwitch(1), and 160, the command
            // getIRSwitch reads, for setWhiteSwitch(1).
            ispsim::failNext(tc.whiteOn ? u32{IA_CMD_WHITE_SWITCH} : u32{160}, IA_CMD_OPT_GET, -1, 1);
        }
        if (tc.failingSet != 0) {
            ispsim::failNext(tc.failingSet, IA_CMD_OPT_SET, -1, 1);
        }
        EXPECT_EQ(tc.result, tc.op(*ctl));
        EXPECT_EQ(tc.sent, testsupport::sentOn(0));
        // Holds for each case, failures included: the two lights must not end up on together.
        EXPECT_FALSE(ispsim::value(0, KEY_IR_SWITCH) == 1 && ispsim::value(0, IA_CMD_WHITE_SWITCH) == 1);
        if (tc.failingSet != 0) {
            // Nothing changed: the refused switch keeps its recorded value, the other is not recorded on.
            EXPECT_EQ(tc.irOn, peer->value(0, KEY_IR_SWITCH));
            EXPECT_EQ(tc.whiteOn, peer->value(0, KEY_WHITE_SWITCH));
        }
    }
    // The switch values were recorded in the active scheme.
    EXPECT_EQ(0, peer->value(0, KEY_WHITE_SWITCH));
}

TEST_F(LensControlsTest, LightTypeRange)
{
    // -1 and 4 lie just outside the range and are refused before anything is sent, so only 3 and 2
    // appear in the list below.
    const std::pair<int, bool> cases[] = {{-1, false}, {4, false}, {3, true}, {2, true}};
    for (const auto& tc : cases) {
        EXPECT_EQ(tc.second, ctl->setLightType(tc.first)) << tc.first;
    }
    EXPECT_EQ((SentList{{KEY_LIGHT_TYPE, 3}, {KEY_LIGHT_TYPE, 2}}), testsupport::sentOn(0));
    EXPECT_EQ(2, peer->value(0, KEY_LIGHT_TYPE));
}

TEST_F(LensControlsTest, CameraVersionText)
{
    ispsim::setVersionText(0, "CAM-2.1.7 build 42");
    std::string text = "old";
    EXPECT_TRUE(ctl->getCameraVerInf(text));
    EXPECT_EQ("CAM-2.1.7 build 42", text);

    // A text of 49 characters has to come back whole, so a shorter limit on the way would show
    // here.
    const std::string longText(49, 'v');
    ispsim::setVersionText(0, longText);
    EXPECT_TRUE(ctl->getCameraVerInf(text));
    EXPECT_EQ(longText, text);

    // Put back because the read above left the long text in it; a failed read must not change the
    // caller's string.
    text = "old";
    ispsim::failNext(IA_CMD_CAMERA_VERSION, IA_CMD_OPT_GET, -1, 1);
    EXPECT_FALSE(ctl->getCameraVerInf(text));
    EXPECT_EQ("old", text);
}

// The ISP's list of dynamic commands supplies the allowed shutter values. The current value is
// looked up in that list, and a step or an index picks the value to send. A current value that is
// not in the list makes get, up and down fail.
TEST_F(LensControlsTest, ShutterLadder)
{
    enum Op { Get, Up, Down, Set };
    struct Case {
        const char* name;
        std::vector<u32> items; // empty: 49 is not a dynamic command
        int current;            // ISP value and recorded value of 49
        Op op;
        int arg;
        bool result;
        int index; // getShutterValue's index, -7 untouched
        SentList sent;
    };
    const std::vector<u32> ladder = {1, 2, 4, 8};
    // Each value is its index plus one, which makes the limit of 30 easy to trace: index 29 sends
    // 30, index 30 is refused, and the current value 35 would be at index 34, beyond the part that
    // is searched.
    std::vector<u32> forty;
    for (u32 v = 1; v <= 40; ++v) {
        forty.push_back(v);
    }
    // At either end a step stays on the same value. With 8 current and recorded, shutterUp aims at
    // 8 again, finds it already recorded and sends nothing, yet returns true.
    const Case cases[] = {
        {"index of current", ladder, 4, Get, 0, true, 2, {}},
        {"up", ladder, 4, Up, 0, true, -7, {{KEY_MAX_SHUTTER, 8}}},
        {"down", ladder, 4, Down, 0, true, -7, {{KEY_MAX_SHUTTER, 2}}},
        {"set last", ladder, 4, Set, 3, true, -7, {{KEY_MAX_SHUTTER, 8}}},
        {"set first", ladder, 4, Set, 0, true, -7, {{KEY_MAX_SHUTTER, 1}}},
        {"set past the end", ladder, 4, Set, 4, false, -7, {}},
        {"set negative", ladder, 4, Set, -1, false, -7, {}},
        {"up at the top, recorded", ladder, 8, Up, 0, true, -7, {}},
        {"down at the bottom, recorded", ladder, 1, Down, 0, true, -7, {}},
        {"not on the ladder: get", ladder, 5, Get, 0, false, -7, {}},
        {"not on the ladder: up", ladder, 5, Up, 0, false, -7, {}},
        {"not on the ladder: down", ladder, 5, Down, 0, false, -7, {}},
        {"no ladder: set", {}, 4, Set, 0, false, -7, {}},
        {"no ladder: get", {}, 4, Get, 0, false, -7, {}},
        {"first 30 items only: set 29", forty, 4, Set, 29, true, -7, {{KEY_MAX_SHUTTER, 30}}},
        {"first 30 items only: set 30", forty, 4, Set, 30, false, -7, {}},
        {"first 30 items only: get 35", forty, 35, Get, 0, false, -7, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ispsim::reset();
        // An empty list means that the command is not announced at all, rather than announced
        // without values.
        ispsim::setDynamicCommands(0, tc.items.empty()
                                          ? std::vector<ispsim::DynamicCmd>{}
                                          : std::vector<ispsim::DynamicCmd>{{KEY_MAX_SHUTTER, 4, tc.items}});
        ispsim::setValue(0, KEY_MAX_SHUTTER, tc.current);
        // The recorded value decides whether a SET goes out, so it has to agree with the ISP value
        // in each of these cases.
        peer->setValue(0, KEY_MAX_SHUTTER, tc.current);
        int index = -7;
        bool result = false;
        // Keeps whatever the calls print out of the test output. The text is discarded, but it
        // must be fetched before the next case because googletest allows only one stdout capture
        // at a time.
        testing::internal::CaptureStdout();
        switch (tc.op) {
        case Get:
            result = ctl->getShutterValue(index);
            break;
        case Up:
            result = ctl->shutterUp();
            break;
        case Down:
            result = ctl->shutterDown();
            break;
        case Set:
            result = ctl->setShutterValue(tc.arg);
            break;
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(tc.result, result);
        EXPECT_EQ(tc.index, index);
        EXPECT_EQ(tc.sent, testsupport::sentOn(0));
    }

    // At the top with another recorded value the engine sends the current value again.
    ispsim::reset();
    // The reset also removed the announced values, so the ladder has to be set again.
    ispsim::setDynamicCommands(0, {{KEY_MAX_SHUTTER, 4, ladder}});
    ispsim::setValue(0, KEY_MAX_SHUTTER, 8);
    // The step still aims at 8, but the record says 4, so the value counts as changed and is sent.
    peer->setValue(0, KEY_MAX_SHUTTER, 4);
    EXPECT_TRUE(ctl->shutterUp());
    EXPECT_EQ((SentList{{KEY_MAX_SHUTTER, 8}}), testsupport::sentOn(0));

    // A failed read of the current value fails every step.
    ispsim::failAlways(KEY_MAX_SHUTTER, IA_CMD_OPT_GET, -1);
    // The start value must survive: a failed read leaves the caller's index as it was.
    int index = -7;
    EXPECT_FALSE(ctl->getShutterValue(index));
    EXPECT_FALSE(ctl->shutterUp());
    EXPECT_FALSE(ctl->shutterDown());
    EXPECT_EQ(-7, index);
}

} // namespace
