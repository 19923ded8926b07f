// Exact ISP traffic of scheme switches, repeated sets, the factory reset and start-up.
#include "KeyCodes.h"
#include "KeyText.h"
#include "SensorFixture.h"

#include "ISensorController.h"
#include "ispsim.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

using testsupport::hostPath;
using testsupport::readFile;

constexpr int kIspChannel = 0; // controller channel 1

// One SET as the simulated ISP received it: command, the value it carried, record words if any.
struct Sent {
    int cmd;
    int32_t value;
    std::vector<uint32_t> record;
    bool operator==(const Sent& o) const { return cmd == o.cmd && value == o.value && record == o.record; }
};

std::ostream& operator<<(std::ostream& out, const Sent& s)
{
    out << "(" << s.cmd << "," << s.value;
    if (!s.record.empty()) {
        out << " record";
        for (uint32_t w : s.record) {
            out << " " << w;
        }
    }
    return out << ")";
}

std::vector<Sent> sentSince()
{
    std::vector<Sent> out;
    for (const ispsim::Call& call : ispsim::sets(kIspChannel)) {
        Sent s{call.cmd, call.value, {}};
        for (size_t i = 0; i + 4 <= call.bytes.size(); i += 4) {
            uint32_t word = 0;
            std::memcpy(&word, &call.bytes[i], sizeof(word));
            s.record.push_back(word);
        }
        out.push_back(s);
    }
    return out;
}

// How the sample ipc style's keys travel in a bulk apply with light type 0 (written out from the
// key-command table): keys that are recorded only or dropped, and keys whose ISP command differs.
const std::set<uint32_t> kNeverSentInBulk = [] {
    // scheme keys and placeholders: recorded only
    std::set<uint32_t> keys(testsupport::kRecordedOnly.begin(), testsupport::kRecordedOnly.end());
    keys.insert({
        // light-type twins: dropped unless light type 2
        KEY_IR_MODE_INTELL,
        KEY_WHITE_MODE_INTELL,
        KEY_IR_MANUAL_STRG_NEAR_INTELL,
        KEY_IR_MANUAL_STRG_MEDIUM_INTELL,
        KEY_IR_MANUAL_STRG_FAR_INTELL,
        KEY_WHITE_MANUAL_STRG_INTELL,
        KEY_WHITE_MANUAL_STRG_MEDIUM_INTELL,
        KEY_WHITE_MANUAL_STRG_FAR_INTELL,
        // momentary actions: held back
        KEY_IRIS_UP,
        KEY_IRIS_DOWN,
        KEY_AUTO_FOCUS_ONCE,
        KEY_LENS_RESET,
        KEY_ZOOM_OUT,
        KEY_ZOOM_IN,
        KEY_FOCUS_NEAR,
        KEY_FOCUS_FAR,
        KEY_SENSOR_FPS,
        KEY_BACKGROUND_ADJUST,
        IA_CMD_UI_SHUTTER_RESET,
        // shutter adjustment: held back in a bulk apply
        KEY_SHUTTER_ADJUST,
        // video side or field-of-view request only
        KEY_TEST_PARAM1,
        KEY_TEST_PARAM2,
        KEY_TEST_PARAM3,
        KEY_TEST_PARAM4,
        KEY_MIXSTREAM_THERMAL_TO_VISION_SYNC_FOV,
    });
    return keys;
}();
struct Translation {
    uint32_t key;
    int cmd;
};
const Translation kTranslated[] = {
    {KEY_IRIS_SIZE, IA_CMD_IRIS_SIZE},
    {KEY_WHITE_SWITCH, IA_CMD_WHITE_SWITCH},
    {KEY_WHITE_MODE, IA_CMD_WHITE_MODE},
    {KEY_WHITE_MANUAL_STRG, IA_CMD_WHITE_MANUAL_STRG},
    {KEY_WHITE_MANUAL_STRG_MEDIUM, IA_CMD_WHITE_MANUAL_STRG_MEDIUM},
    {KEY_WHITE_MANUAL_STRG_FAR, IA_CMD_WHITE_MANUAL_STRG_FAR},
    {KEY_SENSOR_FPS, IA_CMD_SENSOR_FPS},
    {KEY_LDC_SWITCH, IA_CMD_LDC_SWITCH},
    {KEY_LDC_STRG, IA_CMD_LDC_STRG},
};
// Keys whose command carries a whole day/night record: threshold record, then time record.
const uint32_t kThresholdKeys[] = {KEY_DTN_THR, KEY_NTD_THR, KEY_DN_SENSITIVITY};
const uint32_t kTimeKeys[] = {KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M};

bool isIn(uint32_t key, const uint32_t* keys, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (keys[i] == key) {
            return true;
        }
    }
    return false;
}

struct Pair {
    uint32_t key;
    uint32_t value;
};

std::vector<Pair> schemeFile(int scheme)
{
    const std::string bytes =
        readFile("/mnt/mtd/code/config_file/sensor1_" + std::to_string(scheme) + ".cfg");
    std::vector<Pair> out(bytes.size() / sizeof(Pair));
    if (!out.empty()) {
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(Pair));
    }
    return out;
}

uint32_t valueIn(const std::vector<Pair>& pairs, uint32_t key)
{
    for (const Pair& p : pairs) {
        if (p.key == key) {
            return p.value;
        }
    }
    return 0;
}

// What applying every entry of a scheme must send: each key once, in the scheme's order.
std::vector<Sent> wholeScheme(const std::vector<Pair>& pairs)
{
    std::vector<Sent> out;
    for (const Pair& p : pairs) {
        if (kNeverSentInBulk.count(p.key) != 0) {
            continue;
        }
        Sent s{static_cast<int>(p.key), static_cast<int32_t>(p.value), {}};
        for (const Translation& t : kTranslated) {
            if (t.key == p.key) {
                s.cmd = t.cmd;
            }
        }
        if (isIn(p.key, kThresholdKeys, 3)) {
            s.record = {valueIn(pairs, KEY_DTN_THR), valueIn(pairs, KEY_NTD_THR),
                        valueIn(pairs, KEY_DN_SENSITIVITY)};
        } else if (isIn(p.key, kTimeKeys, 4)) {
            s.record = {valueIn(pairs, KEY_DTN_H), valueIn(pairs, KEY_DTN_M), valueIn(pairs, KEY_NTD_H),
                        valueIn(pairs, KEY_NTD_M)};
        }
        out.push_back(s);
    }
    return out;
}

class TrafficTest : public testsupport::SensorTest
{
  protected:
    void SetUp() override
    {
        SensorTest::SetUp();
        testsupport::installSampleDevice("ipc");
        m_objController.setChannelID(1);
        m_objController.setVideoStreamModule(&m_objVideo);
    }
    void TearDown() override
    {
        m_objController.uinit();
        SensorTest::TearDown();
    }

    // Starts the controller and gives scheme 1 four values of its own: two plain keys, the
    // night-to-day threshold (a record command) and the white-light mode (sent as command 169).
    void startWithSchemeOneChanged()
    {
        ASSERT_TRUE(m_objController.init(testsupport::firstModule()));
        ASSERT_TRUE(m_objController.setParamMode(0));
        ASSERT_TRUE(m_objController.setParamScheme(1));
        ASSERT_EQ(
            0, m_objController.setParameters(
                   testsupport::pairs(
                       {{KEY_BRIGHTNESS, 70}, {KEY_SATURATION, 20}, {KEY_NTD_THR, 40}, {KEY_WHITE_MODE, 1}}),
                   true));
        ispsim::clearCalls();
    }

    testsupport::RecordingVideo m_objVideo;
    ISensorController m_objController;
};

// The sample style's own defaults, written out: these are the values scheme 0 holds.
const std::vector<Sent> kSchemeOneToZero = {
    {KEY_BRIGHTNESS, 50, {}},
    {KEY_SATURATION, 50, {}},
    {KEY_NTD_THR, 60, {20, 60, 3}},
    {IA_CMD_WHITE_MODE, 0, {}},
};
const std::vector<Sent> kSchemeZeroToOne = {
    {KEY_BRIGHTNESS, 70, {}},
    {KEY_SATURATION, 20, {}},
    {KEY_NTD_THR, 40, {20, 40, 3}},
    {IA_CMD_WHITE_MODE, 1, {}},
};

TEST_F(TrafficTest, SwitchSendsExactlyTheDifferingKeys)
{
    startWithSchemeOneChanged();

    ASSERT_TRUE(m_objController.setParamScheme(0));
    EXPECT_EQ(kSchemeOneToZero, sentSince());
    EXPECT_EQ(ispsim::calls().size(), sentSince().size()) << "a switch only sets";

    ispsim::clearCalls();
    ASSERT_TRUE(m_objController.setParamScheme(1));
    EXPECT_EQ(kSchemeZeroToOne, sentSince());
}

TEST_F(TrafficTest, SwitchBetweenEqualSchemesSendsNothing)
{
    ASSERT_TRUE(m_objController.init(testsupport::firstModule()));
    ASSERT_TRUE(m_objController.setParamMode(0));
    ispsim::clearCalls();

    // Every user scheme starts as the factory set, so nothing differs.
    ASSERT_TRUE(m_objController.setParamScheme(2));
    ASSERT_TRUE(m_objController.setParamScheme(3));
    ASSERT_TRUE(m_objController.setParamScheme(0));
    EXPECT_TRUE(sentSince().empty());
}

TEST_F(TrafficTest, RepeatedSetSendsNothing)
{
    startWithSchemeOneChanged();

    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 80, true));
    EXPECT_EQ((std::vector<Sent>{{KEY_BRIGHTNESS, 80, {}}}), sentSince());

    ispsim::clearCalls();
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 80, true));
    ASSERT_EQ(0,
              m_objController.setParameters(
                  testsupport::pairs(
                      {{KEY_BRIGHTNESS, 80}, {KEY_SATURATION, 20}, {KEY_NTD_THR, 40}, {KEY_WHITE_MODE, 1}}),
                  true));
    ASSERT_TRUE(m_objController.setParamScheme(1)); // the active scheme again
    EXPECT_TRUE(sentSince().empty());
}

TEST_F(TrafficTest, FactoryResetSendsTheDifferencesThenTheRestartedScheme)
{
    ASSERT_TRUE(m_objController.init(testsupport::firstModule()));
    ASSERT_TRUE(m_objController.setParamMode(0));
    ASSERT_EQ(0, m_objController.setParameters(
                     testsupport::pairs({{KEY_BRIGHTNESS, 70}, {KEY_SATURATION, 20}}), true));
    ispsim::clearCalls();

    ASSERT_TRUE(m_objController.resetParameters());

    // The switch to the factory set sends the two changed keys back; the restart that follows
    // is a first start (no scheme active after the stop), which applies scheme 0 in full.
    std::vector<Sent> expected = {{KEY_BRIGHTNESS, 50, {}}, {KEY_SATURATION, 50, {}}};
    const std::vector<Sent> restart = wholeScheme(schemeFile(0));
    expected.insert(expected.end(), restart.begin(), restart.end());
    EXPECT_EQ(expected, sentSince());
}

TEST_F(TrafficTest, InitSendsEachKeyOfSchemeZeroOnce)
{
    ispsim::clearCalls();
    ASSERT_TRUE(m_objController.init(testsupport::firstModule()));

    const std::vector<Pair> scheme0 = schemeFile(0);
    ASSERT_FALSE(scheme0.empty());
    const std::vector<Sent> sent = sentSince();
    EXPECT_EQ(wholeScheme(scheme0), sent);

    std::set<int> commands;
    for (const Sent& s : sent) {
        EXPECT_TRUE(commands.insert(s.cmd).second) << "command " << s.cmd << " sent twice";
    }
    // Spot checks against the sample style, written out.
    EXPECT_EQ(1u, commands.count(KEY_BRIGHTNESS));
    EXPECT_EQ(1u, commands.count(IA_CMD_WHITE_MODE)); // KEY_WHITE_MODE
    EXPECT_EQ(1u, commands.count(IA_CMD_LDC_SWITCH)); // KEY_LDC_SWITCH
    EXPECT_EQ(0u, commands.count(KEY_SCHEME_MODE) + commands.count(KEY_SCHEME_END_HOUR) +
                      commands.count(KEY_IR_MANUAL_STRG_NEAR_INTELL) +
                      commands.count(KEY_WHITE_MANUAL_STRG_INTELL))
        << "scheme keys and light-type twins are never sent";
}

} // namespace
