// Tests of the parameter engine: comparison, interceptions, day/night sharing, light-type twins, the
// IR power budget, missing keys, handler results, the trace lines, reading and flushing.
#include "TestPeer.h"

#include "KeyCodes.h"
#include "KeyText.h"
#include "ModuleConfigure.h"
#include "SensorFixture.h"
#include "ispsim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using testsupport::num;
using testsupport::pairs;
using testsupport::Sent;
using testsupport::SentList;

// Feeds key/value pairs to a sensor controller and compares three things: the sets that reached
// the simulated ISP, the values left in the scheme record, and the returned code. The fixtures
// prepare a controller, and Peer reaches the state behind it: the active and previous scheme, the
// mode flags and the record slots. The simulator's call log grows until it is cleared, so tests
// that act more than once clear it in between. Later tests cover reading, flushing to files, and a
// controller started from a sample device, whose scheme file supplies the pairs.
SentList sent(int channel = 0)
{
    return testsupport::sentOn(channel);
}

// User schemes fill slots 0 to 3, and the factory set takes the slot after the last of them, which
// is why its index equals the number of user schemes.
constexpr u32 kSchemeSum = 4;
constexpr u32 kFactory = kSchemeSum;

// The scheme record every test starts from: scheme mode, a valid 08:00-20:00 window, then keys of
// each family the engine treats differently. KEY_IR_SWITCH, KEY_SATURATION and KEY_WHITE_SWITCH
// are deliberately absent.
std::vector<KeyVal> baseRecord()
{
    // There are 35 entries, and tests rely on that number: the scheme switch test expects a fixed
    // count of sets, and the flush tests compare files with a record of this length. Adding a key
    // here can change those results.
    return {
        {KEY_SCHEME_MODE, 0},
        {KEY_SCHEME_START_HOUR, 8},
        {KEY_SCHEME_START_MIN, 0},
        {KEY_SCHEME_END_HOUR, 20},
        {KEY_SCHEME_END_MIN, 0},
        {KEY_EMPTY1, 0},
        {KEY_BRIGHTNESS, 50},
        {KEY_SHARPNESS, 50},
        {KEY_CONTRAST, 50},
        {KEY_DN_MODE, 0},
        {KEY_DTN_THR, 70},
        {KEY_NTD_THR, 30},
        {KEY_LIGHT_TYPE, 0},
        {KEY_IR_MODE, 0},
        {KEY_IR_MODE_INTELL, 0},
        {KEY_IR_MANUAL_STRG_NEAR, 0},
        {KEY_IR_MANUAL_STRG_NEAR_INTELL, 0},
        {KEY_IR_MANUAL_STRG_MEDIUM, 0},
        {KEY_IR_MANUAL_STRG_MEDIUM_INTELL, 0},
        {KEY_IR_MANUAL_STRG_FAR, 0},
        {KEY_IR_MANUAL_STRG_FAR_INTELL, 0},
        {KEY_WHITE_MODE, 0},
        {KEY_WHITE_MODE_INTELL, 0},
        {KEY_WHITE_MANUAL_STRG, 0},
        {KEY_WHITE_MANUAL_STRG_INTELL, 0},
        {KEY_WHITE_MANUAL_STRG_MEDIUM, 0},
        {KEY_WHITE_MANUAL_STRG_MEDIUM_INTELL, 0},
        {KEY_WHITE_MANUAL_STRG_FAR, 0},
        {KEY_WHITE_MANUAL_STRG_FAR_INTELL, 0},
        {KEY_WDR_MODE, 0},
        {KEY_MIRROR, 0},
        {KEY_NONE_COLOR_MODE, 0},
        {KEY_TEMPERATURE_STRIP_SWITCH, 0},
        {KEY_ANTI_SHAKE_SWITCH, 0},
        {KEY_IRIS_SIZE, 0},
    };
}

class EngineTest : public testsupport::SensorTest
{
  protected:
    // The controller is not initialised from a device here; Peer puts the base record into its
    // slots instead, so a test starts from known values. Peer works on the controller by reference
    // and therefore has to be created after it.
    void SetUp() override
    {
        SensorTest::SetUp();
        c = std::make_unique<ISensorController>();
        peer = std::make_unique<Peer>(*c, kSchemeSum, baseRecord());
        c->setVideoStreamModule(&video);
    }
    // Tears down in the reverse order of SetUp: Peer refers to the controller and has to go before
    // it.
    void TearDown() override
    {
        peer.reset();
        c.reset();
        SensorTest::TearDown();
    }

    // Returns what setParameters returns: 0 when the whole array was walked, or a negative code,
    // usually minus a key, when it stopped early. The pairs are kept in a member because the call
    // takes a pointer and a count, so the array stays valid after this function returns.
    int apply(std::vector<KeyVal> pairs, bool record = true)
    {
        m_last = pairs;
        return c->setParameters(m_last.data(), static_cast<u32>(m_last.size()), record);
    }

    // Runs fn with standard output captured at debug level 6.
    template <typename Fn> std::string captured(Fn fn)
    {
        // The debug flags are set just for the run and emptied afterwards, so later calls in the
        // same test print no trace lines. Output is captured after the flags are written and ends
        // before they are reset.
        testsupport::setDebugFlags("6\n");
        testing::internal::CaptureStdout();
        fn();
        std::string out = testing::internal::GetCapturedStdout();
        testsupport::setDebugFlags("");
        return out;
    }

    // Declared before the controller, which gets a pointer to it, so that it is destroyed after
    // the controller.
    testsupport::RecordingVideo video;
    std::unique_ptr<ISensorController> c;
    std::unique_ptr<Peer> peer;
    std::vector<KeyVal> m_last;
};

// When recording, a pair equal to the record is dropped: brightness 50 stays behind and sharpness
// 60 goes out. With recording off the comparison is skipped too, so the same brightness 50 is
// sent, and sharpness 70 reaches the ISP while the record keeps the 60 of the first call.
TEST_F(EngineTest, UnchangedValuesAreSkippedWhenRecording)
{
    EXPECT_EQ(apply({{KEY_BRIGHTNESS, 50}, {KEY_SHARPNESS, 60}}), 0);
    EXPECT_EQ(sent(), (SentList{{KEY_SHARPNESS, 60}}));
    EXPECT_EQ(peer->value(0, KEY_SHARPNESS), 60u);

    ispsim::clearCalls();
    EXPECT_EQ(apply({{KEY_BRIGHTNESS, 50}, {KEY_SHARPNESS, 70}}, false), 0);
    EXPECT_EQ(sent(), (SentList{{KEY_BRIGHTNESS, 50}, {KEY_SHARPNESS, 70}}))
        << "without recording every pair is applied";
    EXPECT_EQ(peer->value(0, KEY_SHARPNESS), 60u) << "and nothing recorded";
}

// During a switch the baseline is the scheme being left, since that is what the ISP still holds.
// The pairs come from scheme 2's own record, so comparing them with the current scheme would find
// no difference and send nothing.
TEST_F(EngineTest, SwitchComparesWithThePreviousScheme)
{
    peer->setValue(1, KEY_BRIGHTNESS, 40);
    peer->setValue(2, KEY_BRIGHTNESS, 41);
    peer->setValue(2, KEY_SHARPNESS, 42);
    Peer::setLastScheme(*c, 1);
    Peer::setCurScheme(*c, 2);
    c->setState(STATE_SWITCHING);
    std::vector<KeyVal> scheme2(Peer::record(*c, 2), Peer::record(*c, 2) + baseRecord().size());
    EXPECT_EQ(apply(scheme2), 0);
    // Against scheme 1, brightness is 41 to 40 and sharpness 42 to 50; the other keys hold the
    // same base values in both schemes and are skipped.
    EXPECT_EQ(sent(), (SentList{{KEY_BRIGHTNESS, 41}, {KEY_SHARPNESS, 42}}));

    // Nothing active before: every pair differs.
    ispsim::clearCalls();
    Peer::setLastScheme(*c, -1);
    EXPECT_EQ(apply(scheme2), 0);
    // Of the 35 pairs, the five scheme mode and window keys and KEY_EMPTY1 are recorded only, and
    // the eight _INTELL keys are dropped because scheme 2 has light type 0: 35 - 6 - 8 = 21.
    EXPECT_EQ(sent().size(), 21u) << "all but the recorded-only keys and the dropped twins";
}

// The two flags are the state expected after the set, not the state it starts from.
struct SchemeModeCase {
    const char* name;
    int scheme;
    u32 value;
    bool timeScheme, dnScheme;
    u32 othersValue; // KEY_SCHEME_MODE in the user schemes other than the active one
};

// With scheme 0 active, value 1 turns the time flag on and value 2 the day/night flag, each
// turning the other off, and the value is copied to schemes 1 to 3. An unknown value such as 5
// clears both flags and gives the other schemes 0, though scheme 0 itself records 5. With scheme 2
// active, the value is just recorded there: flags and other schemes stay as they were.
TEST_F(EngineTest, SchemeModeOnSchemeZeroSetsTheModeForEveryUserScheme)
{
    const SchemeModeCase cases[] = {
        {"manual", 0, 0, false, false, 0},         {"time", 0, 1, true, false, 1},
        {"day/night", 0, 2, false, true, 2},       {"other value", 0, 5, false, false, 0},
        {"time on scheme 2", 2, 1, true, true, 9},
    };
    for (const SchemeModeCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        for (u32 s = 0; s <= kFactory; ++s) {
            // 9 is none of the values applied below, so a slot that still holds it was not
            // written.
            peer->setValue(s, KEY_SCHEME_MODE, 9);
        }
        // Both flags start on, so a case that expects false proves the flag was cleared, and the
        // scheme 2 case proves that both were left alone.
        Peer::setTimeScheme(*c, true);
        Peer::setDNScheme(*c, true);
        Peer::setCurScheme(*c, tc.scheme);
        ispsim::clearCalls();
        EXPECT_EQ(apply({{KEY_SCHEME_MODE, tc.value}}), 0);
        EXPECT_TRUE(ispsim::calls().empty());
        EXPECT_EQ(Peer::timeScheme(*c), tc.timeScheme);
        EXPECT_EQ(Peer::dnScheme(*c), tc.dnScheme);
        EXPECT_EQ(peer->value(tc.scheme, KEY_SCHEME_MODE), tc.value)
            << "the pair itself is recorded as given";
        for (u32 s = 0; s < kSchemeSum; ++s) {
            if (static_cast<int>(s) != tc.scheme) {
                // Slot 0 gets here only in the case where scheme 2 is active, and then it must
                // still hold the 9 written above.
                EXPECT_EQ(peer->value(s, KEY_SCHEME_MODE), s == 0 ? 9u : tc.othersValue) << "scheme " << s;
            }
        }
        EXPECT_EQ(peer->value(kFactory, KEY_SCHEME_MODE), 9u) << "the factory set keeps its mode";
    }
}

// These keys describe the scheme itself, so the whole call log must stay empty, not just the sets.
// KEY_EMPTY2 is missing from the base record, which makes pair 3 the one named in the debug line;
// the call still returns 0 and the three pairs before it are recorded.
TEST_F(EngineTest, RecordedOnlyKeysAreNeverSent)
{
    const std::string out = captured([&] {
        EXPECT_EQ(
            apply({{KEY_SCHEME_START_HOUR, 6}, {KEY_SCHEME_END_MIN, 30}, {KEY_EMPTY1, 1}, {KEY_EMPTY2, 1}}),
            0);
    });
    EXPECT_TRUE(ispsim::calls().empty());
    EXPECT_EQ(peer->value(0, KEY_SCHEME_START_HOUR), 6u);
    EXPECT_EQ(peer->value(0, KEY_SCHEME_END_MIN), 30u);
    EXPECT_EQ(peer->value(0, KEY_EMPTY1), 1u);
    // Key 11 is not in the record: a debug line, no failure.
    EXPECT_NE(
        out.find("SET_KEY_VAL FAILED, m_nCurScheme(0), p_pKeyval[3].key(11), p_pKeyval[3].value(1),  maybe "
                 "jixin\n"),
        std::string::npos)
        << out;
}

// Slot 4 is active, so 77 is compared with the factory value 50, differs and is sent. Only the
// write to the record is refused, and unlike a key that is absent from the record, this leaves no
// debug line.
TEST_F(EngineTest, RecordingInTheFactorySlotIsSilentlyRefused)
{
    Peer::setCurScheme(*c, kFactory);
    const std::string out = captured([&] { EXPECT_EQ(apply({{KEY_BRIGHTNESS, 77}}), 0); });
    EXPECT_EQ(sent(), (SentList{{KEY_BRIGHTNESS, 77}}));
    EXPECT_EQ(peer->value(kFactory, KEY_BRIGHTNESS), 50u);
    EXPECT_EQ(out.find("SET_KEY_VAL FAILED"), std::string::npos);
}

// Expected values of 9 mean that the slot was not written, since each case starts with 9 in both
// schemes.
struct DayNightCase {
    const char* name;
    bool dnScheme;
    int scheme;
    bool record;
    bool sentToIsp;
    u32 scheme0, scheme1; // KEY_DN_MODE afterwards
};

// In day/night mode scheme 0 acts for both: the key is sent and copied to scheme 1 even without
// recording, while scheme 0's own entry is written just when recording. Under scheme 1 the key is
// not sent, because the pair it belongs to is already held by the ISP through scheme 0, and
// recording touches scheme 1 alone. With the mode off, it is an ordinary key of the active scheme.
TEST_F(EngineTest, DayNightKeysAreSharedBySchemesZeroAndOne)
{
    const DayNightCase cases[] = {
        {"day scheme shares", true, 0, true, true, 1, 1},
        {"night scheme follows", true, 1, true, false, 9, 1},
        {"night scheme, not recording", true, 1, false, false, 9, 9},
        {"day scheme, not recording: the share is still written", true, 0, false, true, 9, 1},
        {"no day/night mode", false, 1, true, true, 9, 1},
    };
    for (const DayNightCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Both slots start at a value other than the 1 applied below, so the comparison with the
        // record cannot be what keeps a pair from being sent.
        peer->setValue(0, KEY_DN_MODE, 9);
        peer->setValue(1, KEY_DN_MODE, 9);
        Peer::setDNScheme(*c, tc.dnScheme);
        Peer::setCurScheme(*c, tc.scheme);
        ispsim::clearCalls();
        EXPECT_EQ(apply({{KEY_DN_MODE, 1}}, tc.record), 0);
        const SentList expected = tc.sentToIsp ? SentList{{KEY_DN_MODE, 1}} : SentList{};
        EXPECT_EQ(sent(), expected);
        EXPECT_EQ(peer->value(0, KEY_DN_MODE), tc.scheme0);
        EXPECT_EQ(peer->value(1, KEY_DN_MODE), tc.scheme1);
    }
}

// Checks the same rule on the two thresholds: 60 set under scheme 0 also lands in scheme 1, while
// 20 set under scheme 1 is recorded there without reaching the ISP.
TEST_F(EngineTest, DayNightSharingCoversTheThresholdKeys)
{
    Peer::setDNScheme(*c, true);
    EXPECT_EQ(apply({{KEY_DTN_THR, 60}}), 0);
    EXPECT_EQ(peer->value(1, KEY_DTN_THR), 60u);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].cmd, KEY_DTN_THR);
    Peer::setCurScheme(*c, 1);
    ispsim::clearCalls();
    EXPECT_EQ(apply({{KEY_NTD_THR, 20}}), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(peer->value(1, KEY_NTD_THR), 20u);
}

// With one user scheme there is no night scheme: slot 1 is the factory set. The day/night keys are
// then applied whichever slot is active, and the factory set never takes the host's value.
TEST_F(EngineTest, DayNightKeysWithOneUserSchemeLeaveTheFactorySet)
{
    // The old Peer refers to the controller about to be replaced, so it is released first. The new
    // one is built with a single user scheme, which makes slot 0 the user scheme and slot 1 the
    // factory set.
    peer.reset();
    c = std::make_unique<ISensorController>();
    peer = std::make_unique<Peer>(*c, 1, baseRecord());
    Peer::setDNScheme(*c, true);
    struct Case {
        const char* name;
        int scheme;
        u32 scheme0; // KEY_DN_MODE of scheme 0 afterwards
    };
    // Slot 0 starts at 9 and the factory set holds 0 from the base record, so the value 1 differs
    // from whichever slot is active and must be sent both times. Only an active scheme 0 takes it
    // into the record.
    for (const Case& tc : {Case{"user scheme active", 0, 1}, Case{"factory set active", 1, 9}}) {
        SCOPED_TRACE(tc.name);
        peer->setValue(0, KEY_DN_MODE, 9);
        Peer::setCurScheme(*c, tc.scheme);
        ispsim::clearCalls();
        EXPECT_EQ(apply({{KEY_DN_MODE, 1}}), 0);
        EXPECT_EQ(sent(), (SentList{{KEY_DN_MODE, 1}}));
        EXPECT_EQ(peer->value(0, KEY_DN_MODE), tc.scheme0);
        EXPECT_EQ(peer->value(1, KEY_DN_MODE), 0u) << "the factory set took the host's value";
    }
}

// Either key of a couple goes out under the plain key's command. For the IR keys that command is
// the key's own number; for the white light keys it is a separate ISP command, so the table lists
// it explicitly.
struct TwinCase {
    u32 plain, twin;
    int ispCmd; // the plain key's row command
};

const TwinCase kTwins[] = {
    {KEY_IR_MODE, KEY_IR_MODE_INTELL, KEY_IR_MODE},
    {KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_NEAR_INTELL, KEY_IR_MANUAL_STRG_NEAR},
    {KEY_IR_MANUAL_STRG_MEDIUM, KEY_IR_MANUAL_STRG_MEDIUM_INTELL, KEY_IR_MANUAL_STRG_MEDIUM},
    {KEY_IR_MANUAL_STRG_FAR, KEY_IR_MANUAL_STRG_FAR_INTELL, KEY_IR_MANUAL_STRG_FAR},
    {KEY_WHITE_MODE, KEY_WHITE_MODE_INTELL, IA_CMD_WHITE_MODE},
    {KEY_WHITE_MANUAL_STRG, KEY_WHITE_MANUAL_STRG_INTELL, IA_CMD_WHITE_MANUAL_STRG},
    {KEY_WHITE_MANUAL_STRG_MEDIUM, KEY_WHITE_MANUAL_STRG_MEDIUM_INTELL, IA_CMD_WHITE_MANUAL_STRG_MEDIUM},
    {KEY_WHITE_MANUAL_STRG_FAR, KEY_WHITE_MANUAL_STRG_FAR_INTELL, IA_CMD_WHITE_MANUAL_STRG_FAR},
};

// Without intelligent light (KEY_LIGHT_TYPE 0) the plain key of each twin applies and the twin is
// dropped; with it (KEY_LIGHT_TYPE 2) the twin applies through the plain key's row and the plain key is
// dropped. Either way both keys record the applied value.
TEST_F(EngineTest, OneKeyOfEachTwinAppliesByTheLightType)
{
    // The applied and dropped values differ on purpose, 7 and 8 or 5 and 6, so the second set in
    // the loop cannot be mistaken for an unchanged one.
    struct Mode {
        const char* name;
        u32 lightType;
        bool twinApplies;
        u32 applied;
        u32 dropped;
    };
    const Mode modes[] = {
        {"without intelligent light", 0, false, 7, 8},
        {"with intelligent light", 2, true, 5, 6},
    };
    for (const Mode& m : modes) {
        peer->setValue(0, KEY_LIGHT_TYPE, m.lightType);
        for (const TwinCase& tc : kTwins) {
            const u32 applying = m.twinApplies ? tc.twin : tc.plain;
            const u32 dropping = m.twinApplies ? tc.plain : tc.twin;
            SCOPED_TRACE(std::string(m.name) + ", key " + std::to_string(applying));
            // Both keys return to 0 so that the applied value differs from the record; otherwise a
            // value left from before could be skipped as unchanged.
            peer->setValue(0, tc.plain, 0);
            peer->setValue(0, tc.twin, 0);
            ispsim::clearCalls();
            EXPECT_EQ(apply({{applying, m.applied}}), 0);
            EXPECT_EQ(sent(), (SentList{{tc.ispCmd, static_cast<int>(m.applied)}}));
            EXPECT_EQ(peer->value(0, tc.plain), m.applied);
            EXPECT_EQ(peer->value(0, tc.twin), m.applied);
            ispsim::clearCalls();
            // The record is not reset first: 8 against a recorded 7 differs, so the comparison
            // would let it through, and only the light type rule can hold it back. Neither key may
            // take the dropped value.
            EXPECT_EQ(apply({{dropping, m.dropped}}), 0) << "the other key of the twin is dropped";
            EXPECT_TRUE(ispsim::calls().empty());
            EXPECT_EQ(peer->value(0, tc.plain), m.applied);
            EXPECT_EQ(peer->value(0, tc.twin), m.applied);
        }
    }
}

// The light type and the twin's copy belong to the active scheme, not to scheme 0.
TEST_F(EngineTest, TwinFollowsTheActiveSchemesLightTypeAndRecordsThere)
{
    Peer::setCurScheme(*c, 2);
    peer->setValue(0, KEY_LIGHT_TYPE, 0);
    peer->setValue(2, KEY_LIGHT_TYPE, 2);
    // Scheme 0 has light type 0, under which this twin would be dropped and nothing sent; scheme 2
    // has type 2, so the set must go out as KEY_IR_MODE.
    EXPECT_EQ(apply({{KEY_IR_MODE_INTELL, 1}}), 0);
    EXPECT_EQ(sent(), (SentList{{KEY_IR_MODE, 1}})) << "the twin was judged by scheme 0's light type";
    EXPECT_EQ(peer->value(2, KEY_IR_MODE), 1u) << "the plain key's copy went elsewhere";
    EXPECT_EQ(peer->value(2, KEY_IR_MODE_INTELL), 1u);
    EXPECT_EQ(peer->value(0, KEY_IR_MODE), 0u);
    EXPECT_EQ(peer->value(0, KEY_IR_MODE_INTELL), 0u);
}

// The plain key's copy is written as part of applying the twin, so it happens even with recording
// off. The twin's own entry depends on recording and stays 0, which leaves the two keys with
// different values.
TEST_F(EngineTest, TwinWithoutRecordingStillWritesThePlainKey)
{
    peer->setValue(0, KEY_LIGHT_TYPE, 2);
    EXPECT_EQ(apply({{KEY_IR_MODE_INTELL, 1}}, false), 0);
    EXPECT_EQ(sent(), (SentList{{KEY_IR_MODE, 1}}));
    EXPECT_EQ(peer->value(0, KEY_IR_MODE), 1u);
    EXPECT_EQ(peer->value(0, KEY_IR_MODE_INTELL), 0u) << "the pair itself is not recorded";
}

TEST_F(EngineTest, RowsWithoutAHandlerAreNeverDispatched)
{
    // The recorded-only keys and the light-type twins that have a row.
    std::vector<u32> keys = testsupport::kRecordedOnly;
    // These twins are added to the recorded-only list because with light type 2 they do cause a
    // set, but under the plain key's command.
    keys.insert(keys.end(), {KEY_IR_MODE_INTELL, KEY_WHITE_MODE_INTELL, KEY_IR_MANUAL_STRG_NEAR_INTELL,
                             KEY_WHITE_MANUAL_STRG_INTELL});
    // Both light types are needed: under 0 the twins are dropped, under 2 they are redirected to
    // their plain keys.
    for (u32 lightType : {0u, 2u}) {
        peer->setValue(0, KEY_LIGHT_TYPE, lightType);
        for (u32 key : keys) {
            KeyVal kv{key, 1};
            // Recording is off so that no pair is skipped for equalling the record, and every one
            // gets as far as the choice of a handler.
            EXPECT_EQ(c->setParameters(&kv, 1, false), 0) << key;
        }
    }
    // Only the plain commands of the four twins may appear; any other command would mean that a
    // recorded-only key or a twin's own row was dispatched.
    for (const ispsim::Call& call : ispsim::calls()) {
        EXPECT_TRUE(call.cmd == KEY_IR_MODE || call.cmd == IA_CMD_WHITE_MODE ||
                    call.cmd == KEY_IR_MANUAL_STRG_NEAR || call.cmd == IA_CMD_WHITE_MANUAL_STRG)
            << call.cmd;
    }
}

class IrPowerTest : public EngineTest
{
  protected:
    // The limit is switched on with near at 60, which leaves far 40 of the shared 100.
    void SetUp() override
    {
        EngineTest::SetUp();
        Peer::setLimitedIrPower(*c, true);
        peer->setValue(0, KEY_IR_MANUAL_STRG_NEAR, 60);
    }
};

// Sent values are signed while recorded ones are unsigned, so the same bits show as -1 in
// sentPairs and 0xFFFFFFFF in farRecorded. The result is minus a key when the budget is exceeded.
struct IrCase {
    const char* name;
    u32 lightType;
    std::vector<KeyVal> pairs;
    int result;
    SentList sentPairs;
    u32 farRecorded;
};

// A strength is added to its partner's recorded value, and a sum above 100 ends the walk: 60 + 40
// passes, 60 + 41 does not. Pairs already sent stay sent. The code returned names the first pair
// of the array, not the refused one, so brightness 10 followed by far 41 gives minus
// KEY_BRIGHTNESS; a handler failure, tested further down, names the failing key instead.
TEST_F(IrPowerTest, NearAndFarShareOneHundred)
{
    const IrCase cases[] = {
        {"exactly 100", 0, {{KEY_IR_MANUAL_STRG_FAR, 40}}, 0, {{KEY_IR_MANUAL_STRG_FAR, 40}}, 40},
        {"101", 0, {{KEY_IR_MANUAL_STRG_FAR, 41}}, -static_cast<int>(KEY_IR_MANUAL_STRG_FAR), {}, 0},
        {"the first pair's key is returned",
         0,
         {{KEY_BRIGHTNESS, 10}, {KEY_IR_MANUAL_STRG_FAR, 41}, {KEY_SHARPNESS, 1}},
         -static_cast<int>(KEY_BRIGHTNESS),
         {{KEY_BRIGHTNESS, 10}},
         0},
        {"checked before the light-type drop",
         2,
         {{KEY_IR_MANUAL_STRG_FAR, 41}},
         -static_cast<int>(KEY_IR_MANUAL_STRG_FAR),
         {},
         0},
        {"within the budget and dropped", 2, {{KEY_IR_MANUAL_STRG_FAR, 40}}, 0, {}, 0},
        {"near against far",
         0,
         {{KEY_IR_MANUAL_STRG_NEAR, 60}, {KEY_IR_MANUAL_STRG_FAR, 40}, {KEY_IR_MANUAL_STRG_NEAR, 61}},
         -static_cast<int>(KEY_IR_MANUAL_STRG_NEAR),
         {{KEY_IR_MANUAL_STRG_FAR, 40}},
         40},
        // Added as unsigned 32-bit numbers: -1 plus 60 wraps to 59.
        {"unsigned sum wraps",
         0,
         {{KEY_IR_MANUAL_STRG_FAR, 0xFFFFFFFFu}},
         0,
         {{KEY_IR_MANUAL_STRG_FAR, -1}},
         0xFFFFFFFFu},
        {"other IR strengths are free",
         0,
         {{KEY_IR_MANUAL_STRG_MEDIUM, 100}},
         0,
         {{KEY_IR_MANUAL_STRG_MEDIUM, 100}},
         0},
    };
    for (const IrCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The earlier cases change these entries, so each case restores them: near 60 and far 0
        // fix the budget at 40, and brightness 50 makes the 10 in the third case a real change.
        peer->setValue(0, KEY_LIGHT_TYPE, tc.lightType);
        peer->setValue(0, KEY_IR_MANUAL_STRG_NEAR, 60);
        peer->setValue(0, KEY_IR_MANUAL_STRG_FAR, 0);
        peer->setValue(0, KEY_BRIGHTNESS, 50);
        ispsim::clearCalls();
        EXPECT_EQ(apply(tc.pairs), tc.result);
        EXPECT_EQ(sent(), tc.sentPairs);
        EXPECT_EQ(peer->value(0, KEY_IR_MANUAL_STRG_FAR), tc.farRecorded);
    }
}

// 60 + 90 is far over 100, yet it is sent, because the sum is checked only on a controller with
// the limit on.
TEST_F(IrPowerTest, WithoutTheLimitNoBudget)
{
    Peer::setLimitedIrPower(*c, false);
    EXPECT_EQ(apply({{KEY_IR_MANUAL_STRG_FAR, 90}}), 0);
    EXPECT_EQ(sent(), (SentList{{KEY_IR_MANUAL_STRG_FAR, 90}}));
}

TEST_F(EngineTest, IrPartnerMissingFromTheRecordIsReadFromTheIsp)
{
    ISensorController other;
    // This record holds far but not near, so the budget check finds no partner in it and has to
    // ask the ISP.
    Peer otherPeer(other, kSchemeSum,
                   {{KEY_SCHEME_MODE, 0},
                    {KEY_SCHEME_START_HOUR, 8},
                    {KEY_SCHEME_START_MIN, 0},
                    {KEY_SCHEME_END_HOUR, 20},
                    {KEY_SCHEME_END_MIN, 0},
                    {KEY_IR_MANUAL_STRG_FAR, 0}});
    Peer::setLimitedIrPower(other, true);
    ispsim::setValue(0, KEY_IR_MANUAL_STRG_NEAR, 70);
    KeyVal kv{KEY_IR_MANUAL_STRG_FAR, 31};
    testing::internal::CaptureStdout();
    // The ISP answers 70, and 70 + 31 = 101 goes over the budget, so the value is refused. Far is
    // the only pair in the array, which makes it the key returned.
    EXPECT_EQ(other.setParameters(&kv, 1, true), -static_cast<int>(KEY_IR_MANUAL_STRG_FAR));
    std::string out = testing::internal::GetCapturedStdout();
    // The line as it stands, without a line end of its own; the walk stopped before its newline.
    EXPECT_EQ(out, "### KEY_IR_MANUAL_STRG_NEAR doIaCmd sucess");
    EXPECT_TRUE(ispsim::sets(0).empty());

    // A failed read leaves the partner unknown: the value passes, after the report.
    ispsim::failAlways(KEY_IR_MANUAL_STRG_NEAR, IA_CMD_OPT_GET, -3);
    kv = {KEY_IR_MANUAL_STRG_FAR, 31};
    testing::internal::CaptureStdout();
    EXPECT_EQ(other.setParameters(&kv, 1, true), 0);
    out = testing::internal::GetCapturedStdout();
    const std::string errorLine = "### KEY_IR_MANUAL_STRG_NEAR doIaCmd error";
    ASSERT_NE(out.find(errorLine), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.find(errorLine) + errorLine.size()), "\n") << "only the walk's closing newline";
    EXPECT_NE(out.find("get key(" + num(KEY_IR_MANUAL_STRG_NEAR) + ") val from 2a err"), std::string::npos)
        << out;
    // The refused attempt sent nothing, so this one pair is the second attempt's.
    EXPECT_EQ(sent(), (SentList{{KEY_IR_MANUAL_STRG_FAR, 31}}));
}

// A key without a map entry is reported but not refused: the command sent is the key's own number,
// and the call returns 0. The index in the messages is the pair's position in the array, here 1,
// as brightness comes first. The assertion text also goes to the error log file, not just to
// standard output.
TEST_F(EngineTest, KeyMissingFromTheMapGoesToTheIspUnderItsOwnNumber)
{
    const std::string out = captured([&] { EXPECT_EQ(apply({{KEY_BRIGHTNESS, 1}, {4242, 3}}), 0); });
    EXPECT_EQ(sent(), (SentList{{KEY_BRIGHTNESS, 1}, {4242, 3}}));
    EXPECT_NE(out.find("-1 != findFromKeyCmdMap(m_pKeyCmdMap, nKey, stKeyCmdTmp)   ~~~Assertion failed.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("p_pKeyval[1].key(4242)"), std::string::npos) << out;
    EXPECT_NE(out.find("\033[0m\033[32mnot find (4242) \n\033[0m"), std::string::npos) << out;
    EXPECT_NE(out.find("set unknow key (4242,3) func:ISensorController::doIaCmd ia_cmd:4242 "),
              std::string::npos)
        << out;
    EXPECT_NE(
        testsupport::readFile("/mnt/mtd/log/SensorError.log").find("[sensor assert] p_pKeyval[1].key(4242)"),
        std::string::npos);
}

// The second flag line turns the reported assertion into a real one, so the unknown key that is
// merely logged in the test above aborts the process. EXPECT_DEATH runs the call in a child
// process, and the test itself goes on.
TEST_F(EngineTest, KeyMissingFromTheMapEndsTheProcessWithAssertionsOn)
{
    testsupport::setDebugFlags("1\n1\n");
    KeyVal kv{4242, 3};
    EXPECT_DEATH(c->setParameters(&kv, 1, false), "Assertion `bRet' failed");
}

// Any result other than 0 counts as a failure, even a positive one such as 7; the flag says
// whether that result also prints the failure line.
struct ResultCase {
    int ispResult;
    bool failureLine;
};

// The failing key is returned negated, whatever code the ISP gave. Brightness, ahead of the
// failure, stays sent and recorded; sharpness was sent but keeps its recorded 50, so a later set
// of 20 still counts as a change; contrast is not reached at all.
TEST_F(EngineTest, HandlerFailureStopsTheWalkUnrecorded)
{
    const ResultCase cases[] = {{-1, true}, {-4, true}, {-5, true}, {-2, false}, {-3, false}, {7, false}};
    for (const ResultCase& tc : cases) {
        SCOPED_TRACE(tc.ispResult);
        ispsim::clearFailures();
        ispsim::failAlways(KEY_SHARPNESS, IA_CMD_OPT_SET, tc.ispResult);
        // The previous case recorded brightness 10, which would make this case's pair an unchanged
        // one, so the starting values are put back.
        peer->setValue(0, KEY_BRIGHTNESS, 50);
        peer->setValue(0, KEY_SHARPNESS, 50);
        ispsim::clearCalls();
        std::string out = captured([&] {
            EXPECT_EQ(apply({{KEY_BRIGHTNESS, 10}, {KEY_SHARPNESS, 20}, {KEY_CONTRAST, 30}}),
                      -static_cast<int>(KEY_SHARPNESS));
        });
        EXPECT_EQ(sent(), (SentList{{KEY_BRIGHTNESS, 10}, {KEY_SHARPNESS, 20}}))
            << "the pair after the failure is not processed";
        EXPECT_EQ(peer->value(0, KEY_BRIGHTNESS), 10u);
        EXPECT_EQ(peer->value(0, KEY_SHARPNESS), 50u);
        EXPECT_EQ(peer->value(0, KEY_CONTRAST), 50u);
        const std::string line = "set KEY_SHARPNESS " + pairs({{KEY_SHARPNESS, 20}}) +
                                 " func:&ISensorController::doIaCmd ia_cmd:" + num(KEY_SHARPNESS) +
                                 " ~~~failed ia_ret=" + std::to_string(tc.ispResult) + "\n";
        EXPECT_EQ(out.find(line) != std::string::npos, tc.failureLine) << out;
        EXPECT_EQ(out.find("[sensor err]") != std::string::npos, tc.failureLine) << out;
        ASSERT_FALSE(out.empty());
        // The newline that ends the output is printed when the walk completes, so its absence
        // shows that the walk stopped early.
        EXPECT_NE(out.back(), '\n') << "no closing newline after a stop";
    }
}

// The twin is applied through the plain key's row, so a failure reports the plain key. A caller
// that looks for the key it passed in will not find it in the result.
TEST_F(EngineTest, FailingTwinReturnsThePlainKey)
{
    peer->setValue(0, KEY_LIGHT_TYPE, 2);
    ispsim::failAlways(KEY_IR_MANUAL_STRG_NEAR, IA_CMD_OPT_SET, -2);
    EXPECT_EQ(apply({{KEY_IR_MANUAL_STRG_NEAR_INTELL, 5}}), -static_cast<int>(KEY_IR_MANUAL_STRG_NEAR));
    EXPECT_EQ(peer->value(0, KEY_IR_MANUAL_STRG_NEAR_INTELL), 0u);
}

// On a thermal channel the video module is notified of these four keys. Both the module and the
// ISP are made to answer with errors, yet the call returns 0, the walk goes on to the last pair
// and all four values are recorded.
TEST_F(EngineTest, ThermalPathsRecordWhateverTheyAnswer)
{
    Peer::setThermal(*c, true);
    video.setNotifyResult(-1);
    ispsim::failAlways(-1, IA_CMD_OPT_SET, -5);
    EXPECT_EQ(apply({{KEY_MIRROR, 1},
                     {KEY_NONE_COLOR_MODE, 2},
                     {KEY_TEMPERATURE_STRIP_SWITCH, 3},
                     {KEY_ANTI_SHAKE_SWITCH, 4}}),
              0);
    EXPECT_EQ(peer->value(0, KEY_MIRROR), 1u);
    EXPECT_EQ(peer->value(0, KEY_NONE_COLOR_MODE), 2u);
    EXPECT_EQ(peer->value(0, KEY_TEMPERATURE_STRIP_SWITCH), 3u);
    EXPECT_EQ(peer->value(0, KEY_ANTI_SHAKE_SWITCH), 4u);
    const std::vector<testsupport::Notification> expected = {{1, KEY_MIRROR, 1},
                                                             {1, KEY_NONE_COLOR_MODE, 2},
                                                             {1, KEY_TEMPERATURE_STRIP_SWITCH, 3},
                                                             {1, KEY_ANTI_SHAKE_SWITCH, 4}};
    EXPECT_EQ(video.notifications(), expected);
    // Mirror and stabiliser tried the ISP with the key as command; the two video-only keys did not.
    std::vector<int> cmds;
    // The log is reduced to its commands, in the order they were sent.
    for (const ispsim::Call& call : ispsim::sets(0)) {
        cmds.push_back(call.cmd);
    }
    EXPECT_EQ(cmds, (std::vector<int>{KEY_MIRROR, KEY_ANTI_SHAKE_SWITCH}));
}

// Without the thermal flag the same keys are ordinary ones, so the -5 that was ignored above now
// counts: mirror keeps its recorded 0 and its key comes back negated. KEY_NONE_COLOR_MODE precedes
// it, and is therefore already sent under its own number and recorded.
TEST_F(EngineTest, OnOtherChannelsThermalKeysGoThroughTheMap)
{
    ispsim::failAlways(KEY_MIRROR, IA_CMD_OPT_SET, -5);
    EXPECT_EQ(apply({{KEY_NONE_COLOR_MODE, 2}, {KEY_MIRROR, 1}}), -static_cast<int>(KEY_MIRROR));
    EXPECT_EQ(peer->value(0, KEY_NONE_COLOR_MODE), 2u);
    EXPECT_EQ(peer->value(0, KEY_MIRROR), 0u);
    EXPECT_EQ(ispsim::sets(0).front().cmd, KEY_NONE_COLOR_MODE);
}

// The whole output is compared, not searched, so any additional line fails the test. The last
// newline, after the colour reset, is the one that closes a completed walk.
TEST_F(EngineTest, TraceLinesCarryTheirColours)
{
    const std::string out = captured([&] { EXPECT_EQ(apply({{KEY_BRIGHTNESS, 55}}), 0); });
    EXPECT_EQ(out, "\033[0m\033[31m====================== set KEY_BRIGHTNESS " +
                       pairs({{KEY_BRIGHTNESS, 55}}) + " func:&ISensorController::doIaCmd ia_cmd:" +
                       num(KEY_BRIGHTNESS) + " =====================\n\033[0m\n");
}

// Without debug flags even two applied pairs print nothing of their own: the one newline belongs
// to the walk, not to a pair.
TEST_F(EngineTest, QuietRunPrintsOnlyTheClosingNewline)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(apply({{KEY_BRIGHTNESS, 55}, {KEY_SHARPNESS, 1}}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
}

// A null array is an error only when the count says there are pairs to read; with a count of 0
// there is nothing to walk and the result is 0.
TEST_F(EngineTest, NullArrayIsRefused)
{
    EXPECT_EQ(c->setParameters(nullptr, 3, true), -1);
    EXPECT_TRUE(ispsim::calls().empty());
    EXPECT_EQ(c->setParameters(nullptr, 0, true), 0);
}

// The single-pair call follows the same rules as the array call: the pair is sent and recorded,
// and an ISP failure of -2 comes back as minus the key, not as -2.
TEST_F(EngineTest, SetParameterAppliesOnePair)
{
    const std::string out = captured([&] { EXPECT_EQ(c->setParameter(KEY_BRIGHTNESS, 77, true), 0); });
    EXPECT_EQ(sent(), (SentList{{KEY_BRIGHTNESS, 77}}));
    EXPECT_EQ(peer->value(0, KEY_BRIGHTNESS), 77u);
    EXPECT_NE(out.find("[sensor dbg] file:ISensorController fun:setParameter line:"), std::string::npos)
        << out;
    EXPECT_NE(out.find("p_Parameters22222222222(" + num(KEY_BRIGHTNESS) + ", 77)\n"), std::string::npos)
        << out;
    ispsim::failAlways(KEY_BRIGHTNESS, IA_CMD_OPT_SET, -2);
    EXPECT_EQ(c->setParameter(KEY_BRIGHTNESS, 78, true), -static_cast<int>(KEY_BRIGHTNESS));
}

TEST_F(EngineTest, HostSetWaitsForARunningSwitch)
{
    // A scheduler switch from scheme 0 to scheme 1 is under way; it takes no lock.
    peer->setValue(1, KEY_BRIGHTNESS, 60);
    Peer::setLastScheme(*c, 0);
    Peer::setCurScheme(*c, 1);
    c->setState(STATE_SWITCHING | STATE_READY);
    // -99 marks a call that has not returned yet. It is atomic because the host thread writes it
    // while this thread reads it.
    std::atomic<int> result{-99};
    std::thread host([&] { result = c->setParameter(KEY_BRIGHTNESS, 50, true); });
    // Gives the host thread time to get into the call; a set that did not wait would by then have
    // changed the result or shown up in the call log.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result, -99) << "the set must wait for the switch";
    EXPECT_TRUE(sent().empty());
    // Ending the switching state is what lets the waiting set go on, so it has to come before the
    // join, or the join would not return.
    c->clearState(STATE_SWITCHING);
    host.join();
    // Compared with scheme 1 (60), not with the scheme left (50): applied and recorded.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sent(), (SentList{{KEY_BRIGHTNESS, 50}}));
    EXPECT_EQ(peer->value(1, KEY_BRIGHTNESS), 50u);
}

// The comparison follows the state, not just the scheme numbers: scheme 2's value 22 matches until
// STATE_SWITCHING is set, and from then on scheme 1's 11 does. With no previous scheme during a
// switch nothing matches, so each pair counts as changed.
TEST_F(EngineTest, IsKeyValSameUsesThePreviousSchemeWhileSwitching)
{
    peer->setValue(1, KEY_BRIGHTNESS, 11);
    peer->setValue(2, KEY_BRIGHTNESS, 22);
    Peer::setCurScheme(*c, 2);
    Peer::setLastScheme(*c, 1);
    EXPECT_TRUE(c->isKeyValSame({KEY_BRIGHTNESS, 22}));
    EXPECT_FALSE(c->isKeyValSame({KEY_BRIGHTNESS, 11}));
    c->setState(STATE_SWITCHING);
    EXPECT_TRUE(c->isKeyValSame({KEY_BRIGHTNESS, 11}));
    EXPECT_FALSE(c->isKeyValSame({KEY_BRIGHTNESS, 22}));
    EXPECT_FALSE(c->isKeyValSame({4242, 0})) << "absent keys differ";
    Peer::setLastScheme(*c, -1);
    EXPECT_FALSE(c->isKeyValSame({KEY_BRIGHTNESS, 11})) << "no previous scheme";
}

// A recorded key is answered from the active scheme, without asking the ISP.
TEST_F(EngineTest, GetParameterReadsTheRecordFirst)
{
    int v = 0;
    EXPECT_TRUE(c->getParameter(KEY_BRIGHTNESS, v));
    EXPECT_EQ(v, 50);
    EXPECT_TRUE(ispsim::calls().empty());
}

// For these five keys an absent entry is an answer in itself: the call succeeds with -1 and does
// not ask the ISP, unlike the other unrecorded keys in the next test.
TEST_F(EngineTest, GetParameterAnswersMinusOneForUnrecordedIrKeys)
{
    ISensorController other;
    Peer otherPeer(other, kSchemeSum, {{KEY_SCHEME_MODE, 0}, {KEY_BRIGHTNESS, 1}});
    for (int key : {KEY_IR_SWITCH, KEY_IR_MODE, KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_MEDIUM,
                    KEY_IR_MANUAL_STRG_FAR}) {
        int v = 0;
        EXPECT_TRUE(other.getParameter(key, v)) << key;
        EXPECT_EQ(v, -1) << key;
    }
    EXPECT_TRUE(ispsim::calls().empty());
}

// ispCmd is the command the read must be made under, which differs from the key where the map
// translates it.
struct GetCase {
    const char* name;
    int key;
    int ispCmd;
    int expected;
};

TEST_F(EngineTest, GetParameterAsksTheIspForUnrecordedKeys)
{
    ispsim::setValue(0, KEY_SATURATION, 44);
    ispsim::setValue(0, IA_CMD_WHITE_SWITCH, 1);      // white switch's ISP command
    // If the white switch were read under its own number, it would get this 9 instead of the 1
    // stored under its real command.
    ispsim::setValue(0, IA_CMD_WHITE_MANUAL_STRG, 9); // another command that shares the key's number
    ispsim::setValue(0, IA_CMD_LDC_SWITCH, 1);
    const GetCase cases[] = {
        {"plain key", KEY_SATURATION, KEY_SATURATION, 44},
        {"translated key", KEY_WHITE_SWITCH, IA_CMD_WHITE_SWITCH, 1},
        {"translated lens distortion switch", KEY_LDC_SWITCH, IA_CMD_LDC_SWITCH, 1},
        {"key outside the map", 4000, 4000, 0},
    };
    for (const GetCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        ispsim::clearCalls();
        // Starts at a value that no case expects, so the key outside the map, which the simulator
        // answers with 0, shows that the variable was really written.
        int v = -99;
        EXPECT_TRUE(c->getParameter(tc.key, v));
        EXPECT_EQ(v, tc.expected);
        const std::vector<ispsim::Call> gets = ispsim::calls(0, IA_CMD_OPT_GET);
        ASSERT_EQ(gets.size(), 1u);
        EXPECT_EQ(gets[0].cmd, tc.ispCmd);
    }
}

// One set of a threshold structure fills three keys, and one set of a time structure fills four.
// Each key is then read on its own and must bring back its own field, not the first member of the
// structure: 27 for KEY_NTD_THR, not 81.
TEST_F(EngineTest, GetParameterOfADayNightKeyIsTheIspsWordForIt)
{
    // Not in the scheme: the ISP answers each day/night command with that command's own value.
    ISensorController other;
    Peer otherPeer(other, kSchemeSum, {{KEY_SCHEME_MODE, 0}, {KEY_BRIGHTNESS, 1}});
    ia_dn_thr_st thr{81, 27, 5};
    ASSERT_EQ(ia_ioctrl_v2(0, KEY_DTN_THR, IA_CMD_OPT_SET, &thr), 0);
    ia_dn_time_st times{7, 20, 19, 45};
    ASSERT_EQ(ia_ioctrl_v2(0, KEY_NTD_M, IA_CMD_OPT_SET, &times), 0);
    ispsim::clearCalls();
    const std::pair<int, int> cases[] = {{KEY_DTN_THR, 81}, {KEY_NTD_THR, 27}, {KEY_DN_SENSITIVITY, 5},
                                         {KEY_DTN_H, 7},    {KEY_DTN_M, 20},   {KEY_NTD_H, 19},
                                         {KEY_NTD_M, 45}};
    for (const auto& [key, expected] : cases) {
        int v = -99;
        EXPECT_TRUE(other.getParameter(key, v)) << key;
        EXPECT_EQ(v, expected) << key;
    }
    const std::vector<ispsim::Call> gets = ispsim::calls(0, IA_CMD_OPT_GET);
    // One read for each key, no more, is what allows the next loop to pair call i with case i.
    ASSERT_EQ(gets.size(), std::size(cases));
    for (size_t i = 0; i < gets.size(); ++i) {
        EXPECT_EQ(gets[i].cmd, cases[i].first) << "asked under the key's own command";
    }
    // Commands that answer more than a word still fit the buffer (ASan watches it).
    int v = 0;
    EXPECT_TRUE(other.getParameter(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, v));
    EXPECT_EQ(v, 4) << "cmd_cnt of the built-in list";
    EXPECT_TRUE(other.getParameter(IA_CMD_CAMERA_VERSION, v));
    char text[4] = {};
    // The version answer is text, and the integer receives its first four bytes; copying them back
    // out shows them unchanged, whatever the byte order.
    std::memcpy(text, &v, sizeof(v));
    EXPECT_EQ(std::string(text, 4), "ISPS");
}

// KEY_SATURATION is absent from the base record, so the read goes to the ISP and fails with -3.
// The caller gets false, its variable keeps 123, and the failure is printed without any debug
// flags.
TEST_F(EngineTest, GetParameterFailureLeavesTheValue)
{
    ispsim::failAlways(KEY_SATURATION, IA_CMD_OPT_GET, -3);
    int v = 123;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c->getParameter(KEY_SATURATION, v));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(v, 123);
    EXPECT_NE(out.find("SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)   ~~~Assertion failed.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("get key(" + num(KEY_SATURATION) + ") val from 2a err"), std::string::npos) << out;
}

// With the lens locked this read reports success although the variable is not written and the ISP
// is not asked, so a caller has to initialise the variable to tell the difference.
TEST_F(EngineTest, GetParameterOfALockedLensKeepsTheValue)
{
    Peer::setLensLocked(*c, true);
    int v = 321;
    EXPECT_TRUE(c->getParameter(1537, v));
    EXPECT_EQ(v, 321);
    EXPECT_TRUE(ispsim::calls().empty());
}

// A scheme file is a bare array of KeyVal without a header, so the file size gives the number of
// records; bytes beyond the last whole record are ignored.
std::vector<KeyVal> fileRecords(const std::string& devicePath)
{
    const std::string bytes = testsupport::readFile(devicePath);
    std::vector<KeyVal> out(bytes.size() / sizeof(KeyVal));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(KeyVal));
    return out;
}

bool sameRecords(const std::vector<KeyVal>& a, const KeyVal* b, size_t n)
{
    // The sizes are compared first, which keeps memcmp within the vector when the file is shorter
    // than the record.
    return a.size() == n && std::memcmp(a.data(), b, n * sizeof(KeyVal)) == 0;
}

// The file name is made of the channel and the active scheme, so channel 2 with scheme 3 gives
// sensor2_3.cfg. Only that scheme is written: there is no file for scheme 0.
TEST_F(EngineTest, FlushSavesTheActiveScheme)
{
    c->setChannelID(2);
    Peer::setCurScheme(*c, 3);
    peer->setValue(3, KEY_BRIGHTNESS, 99);
    EXPECT_EQ(c->flush(), 0);
    const std::string name = "/mnt/mtd/code/config_file/sensor2_3.cfg";
    EXPECT_TRUE(sameRecords(fileRecords(name), Peer::record(*c, 3), baseRecord().size()));
    EXPECT_FALSE(testsupport::fileExists("/mnt/mtd/code/config_file/sensor2_0.cfg"));
}

// A thermal channel saves under a different base name; the contents are the active scheme's record
// in the same form.
TEST_F(EngineTest, FlushOfAThermalChannelUsesTheThermalName)
{
    Peer::setThermal(*c, true);
    Peer::setCurScheme(*c, 1);
    EXPECT_EQ(c->flush(), 0);
    EXPECT_TRUE(sameRecords(fileRecords("/mnt/mtd/code/config_file/sensor-thermal1.cfg"), Peer::record(*c, 1),
                            baseRecord().size()));
}

// With the factory slot or no scheme active there is nothing to save, and that is not an error:
// the result is 0. A user scheme must have a usable time window first: equal start and end give
// 507, and an hour of 25 gives 506.
TEST_F(EngineTest, FlushWritesNothingWithoutAUserSchemeOrAValidWindow)
{
    Peer::setCurScheme(*c, kFactory);
    EXPECT_EQ(c->flush(), 0);
    Peer::setCurScheme(*c, -1);
    EXPECT_EQ(c->flush(), 0);
    Peer::setCurScheme(*c, 0);
    peer->setValue(0, KEY_SCHEME_START_HOUR, 20); // 20:00 - 20:00
    EXPECT_EQ(c->flush(), 507);
    peer->setValue(0, KEY_SCHEME_END_HOUR, 25);
    EXPECT_EQ(c->flush(), 506);
    // Neither the refused user scheme nor the factory slot may leave a file behind.
    EXPECT_FALSE(testsupport::fileExists("/mnt/mtd/code/config_file/sensor1_0.cfg"));
    EXPECT_FALSE(testsupport::fileExists("/mnt/mtd/code/config_file/sensor1_4.cfg"));
}

// A started controller on the sample ipc device: the record lookups may then trust the pair's
// position in a scheme array, and must still answer the first entry holding the key.
class StartedEngineTest : public testsupport::SensorTest
{
  protected:
    // The controller is configured but not yet started, so that a test can change the installed
    // device files before calling start.
    void SetUp() override
    {
        SensorTest::SetUp();
        testsupport::installSampleDevice("ipc");
        c.setChannelID(1);
        c.setVideoStreamModule(&video);
    }
    // The controller is a plain member and outlives this function, so it is shut down here, while
    // the base fixture's environment is still in place.
    void TearDown() override
    {
        c.uinit();
        SensorTest::TearDown();
    }

    void start()
    {
        const std::vector<ModuleConfigure> modules = testsupport::modules();
        ASSERT_FALSE(modules.empty());
        ASSERT_TRUE(c.init(modules.front()));
        ASSERT_TRUE(c.setParamMode(0)); // no scheduled switch during the test
        // Starting the controller may itself send values; clearing the log leaves only what the
        // test causes.
        ispsim::clearCalls();
    }

    testsupport::RecordingVideo video;
    ISensorController c;
};

// Reversing the pairs puts nearly every key at a position where the record holds another one. A
// lookup that trusted the position without checking the key would see differences and send them;
// instead nothing goes out until brightness is changed to 71, and then just that pair.
TEST_F(StartedEngineTest, PairsInAnotherOrderThanTheRecordCompareWithTheirOwnKeys)
{
    start();
    std::vector<KeyVal> reversed = fileRecords("/mnt/mtd/code/config_file/sensor1_0.cfg");
    ASSERT_GT(reversed.size(), 2u);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(c.setParameters(reversed.data(), static_cast<u32>(reversed.size()), true), 0);
    EXPECT_EQ(sent(), SentList{}) << "every value equals the recorded one";

    for (KeyVal& kv : reversed) {
        if (kv.key == KEY_BRIGHTNESS) {
            kv.value = 71;
        }
    }
    EXPECT_EQ(c.setParameters(reversed.data(), static_cast<u32>(reversed.size()), true), 0);
    EXPECT_EQ(sent(), (SentList{{KEY_BRIGHTNESS, 71}}));
    int nValue = 0;
    EXPECT_TRUE(c.getParameter(KEY_BRIGHTNESS, nValue));
    EXPECT_EQ(nValue, 71);
}

TEST_F(StartedEngineTest, KeyHeldTwiceByTheLayoutAnswersItsFirstEntry)
{
    // A second brightness element after the first gives the layout KEY_BRIGHTNESS twice.
    const std::string style = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
    // The layout is edited before start, because the scheme is built from it when the controller
    // starts.
    std::string text = testsupport::readFile(style);
    const std::string first =
        "<slider id=\"" + num(KEY_BRIGHTNESS) + "\" value=\"50\" name=\"Brightness\" min=\"0\" max=\"100\"/>";
    const size_t at = text.find(first);
    ASSERT_NE(at, std::string::npos);
    // Placed directly behind the first slider, so the entry with 50 comes before the one with 60
    // in the scheme.
    text.insert(at + first.size(), "<slider id=\"" + num(KEY_BRIGHTNESS) +
                                       "\" value=\"60\" name=\"Again\" min=\"0\" max=\"100\"/>");
    testsupport::writeFile(style, text);
    start();
    const std::vector<KeyVal> scheme = fileRecords("/mnt/mtd/code/config_file/sensor1_0.cfg");
    // Collects the positions of the brightness entries, to make sure the scheme really holds two
    // of them before relying on it.
    std::vector<size_t> at34;
    for (size_t i = 0; i < scheme.size(); ++i) {
        if (scheme[i].key == KEY_BRIGHTNESS) {
            at34.push_back(i);
        }
    }
    ASSERT_EQ(at34.size(), 2u);
    ASSERT_EQ(scheme[at34[0]].value, 50u);
    ASSERT_EQ(scheme[at34[1]].value, 60u);

    // Both pairs compare with and are recorded in the first entry, so each differs from the value
    // the other one left there.
    std::vector<KeyVal> pairs = scheme;
    // In round one the first entry holds 50, so the pair with 50 is skipped and 60 is sent and
    // recorded over it. In round two 50 differs from 60 and is sent, and then 60 differs from 50
    // and is sent again. The log is cleared before each round, so the check below sees round two.
    for (int round = 0; round < 2; ++round) {
        ispsim::clearCalls();
        EXPECT_EQ(c.setParameters(pairs.data(), static_cast<u32>(pairs.size()), true), 0);
    }
    EXPECT_EQ(sent(), (SentList{{KEY_BRIGHTNESS, 50}, {KEY_BRIGHTNESS, 60}}));
    int nValue = 0;
    EXPECT_TRUE(c.getParameter(KEY_BRIGHTNESS, nValue));
    // The last pair applied was 60, and it was recorded in the first entry, which is the one a
    // read answers from.
    EXPECT_EQ(nValue, 60);
}

} // namespace
