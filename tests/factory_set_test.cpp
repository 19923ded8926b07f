// Factory set: depth-first order, which elements yield pairs, the capacity limit, ISP defaults,
// and the factory sets of the sample styles.
#include "ISensorController.h"
#include "SensorFile.h"
#include "sensor.h"

#include "KeyCodes.h"
#include "ModuleConfigure.h"
#include "SensorFixture.h"
#include "ispsim.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Pairs = std::vector<std::pair<u32, s32>>;

Pairs pairsOf(const KeyVal* keyVal, u32 count)
{
    Pairs pairs;
    for (u32 i = 0; i < count; ++i) {
        pairs.push_back({keyVal[i].key, static_cast<s32>(keyVal[i].value)});
    }
    return pairs;
}

class FactorySetTest : public testsupport::SensorTest
{
};

TEST_F(FactorySetTest, DepthFirstDocumentOrder)
{
    TiXmlDocument doc;
    doc.Parse("<style id=\"1\" value=\"10\"><tab><a id=\"2\" value=\"20\"><b id=\"3\" value=\"30\"/></a>"
              "<c id=\"4\"/><d value=\"5\"/><o index=\"6\"/><e id=\"7\" value=\"-7\"/></tab>"
              "<tab><f id=\"8\" value=\"x\"/></tab></style>",
              nullptr, TIXML_ENCODING_UTF8);
    KeyVal keyVal[8] = {};
    u32 count = 0;
    EXPECT_EQ(0, style2KeyVal(doc.RootElement(), keyVal, &count, 8));
    EXPECT_EQ((Pairs{{1, 10}, {2, 20}, {3, 30}, {7, -7}, {8, 0}}), pairsOf(keyVal, count));

    // The count is not reset: a second call appends.
    EXPECT_EQ(0,
              style2KeyVal(doc.RootElement()->FirstChildElement()->NextSiblingElement(), keyVal, &count, 8));
    EXPECT_EQ(6u, count);
    EXPECT_EQ(0, style2KeyVal(nullptr, keyVal, &count, 8));
    EXPECT_EQ(6u, count);
}

TEST_F(FactorySetTest, ElementsBeyondTheCapacityAreRefused)
{
    TiXmlDocument doc;
    doc.Parse("<s><c id=\"1\" value=\"1\"/><c id=\"2\" value=\"2\"/><c id=\"3\" value=\"3\"/>"
              "<c id=\"4\" value=\"4\"/><c id=\"5\" value=\"5\"/></s>",
              nullptr, TIXML_ENCODING_UTF8);
    KeyVal keyVal[4] = {{0, 0}, {0, 0}, {0, 0}, {99, 99}};
    u32 count = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, style2KeyVal(doc.RootElement(), keyVal, &count, 3));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("p_nCapacity(3): 2 parameter elements refused"));
    EXPECT_EQ(3u, count);
    EXPECT_EQ((Pairs{{1, 1}, {2, 2}, {3, 3}}), pairsOf(keyVal, count));
    EXPECT_EQ(99u, keyVal[3].key);

    ispsim::setDynamicCommands(0, {});
    const std::string style =
        "<s><c id=\"1\" value=\"1\"/><c id=\"2\" value=\"2\"/><c id=\"3\" value=\"3\"/></s>";
    count = 77;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SNS_SUCCESS, getFctData(1, style.c_str(), keyVal, &count, false, 2));
    const std::string fct = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              fct.find("SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)"));
    EXPECT_NE(std::string::npos, fct.find("p_pnKeyValNum(2)\n"));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(99u, keyVal[3].key);
}

TEST_F(FactorySetTest, FactoryValuesComeFromTheDynamicStyle)
{
    ispsim::setDynamicCommands(0, {{KEY_WDR_MODE, 2, {0, 1, 2}}});
    const std::string style = "<style><tab><c id=\"2368\" value=\"1\"/><n id=\"10\" value=\"0\"/>"
                              "<n id=\"11\" value=\"0\"/></tab></style>";
    struct Case {
        bool showWdr;
        bool showBeaway;
        Pairs expected;
    };
    const Case cases[] = {
        {true, true, {{KEY_WDR_MODE, 2}}},
        {false, true, {{KEY_WDR_MODE, 2}, {KEY_EMPTY1, 0}}},
        {false, false, {{KEY_WDR_MODE, 2}, {KEY_EMPTY1, 0}, {KEY_EMPTY2, 0}}},
    };
    for (const Case& c : cases) {
        setshowBeawayFalg(c.showBeaway);
        KeyVal keyVal[8] = {};
        u32 count = 77;
        EXPECT_EQ(SNS_SUCCESS, getFctData(1, style.c_str(), keyVal, &count, c.showWdr, 8));
        EXPECT_EQ(c.expected, pairsOf(keyVal, count)) << c.showWdr << c.showBeaway;
    }
}

TEST_F(FactorySetTest, StyleWithoutParametersGivesNone)
{
    KeyVal keyVal[2] = {};
    u32 count = 77;
    EXPECT_EQ(SNS_SUCCESS, getFctData(1, "<style><tab key=\"a\"/></style>", keyVal, &count, true, 2));
    EXPECT_EQ(0u, count);

    count = 77;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SNS_SUCCESS, getFctData(1, "", keyVal, &count, true, 2));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)"));
    EXPECT_EQ(0u, count);
}

// The pairs are read from the dynamic document itself; the load failure of its text form is still
// reported exactly for a document without any node (an empty text).
TEST_F(FactorySetTest, LoadFailureIsReportedOnlyForADocumentWithoutNodes)
{
    std::string deep;
    for (int i = 0; i < 100; ++i) {
        deep += "<a>";
    }
    struct Case {
        const char* name;
        std::string style;
        bool reported;
        Pairs expected;
    };
    const Case cases[] = {
        {"empty", "", true, {}},
        {"nested too deep", deep, true, {}},
        {"comment only", "<!-- only a comment -->", false, {}},
        {"declaration only", "<?xml version=\"1.0\"?>", false, {}},
        {"broken after a parameter", "<style><a id=\"5\" value=\"6\"/><tab", false, {{5, 6}}},
        // TinyXML takes the byte after 0xE0 and 0xF0 as part of a UTF-8 sequence: in the text form
        // the "&" becomes "&amp;", 0xF0 then swallows the closing quote and the reparse fails.
        {"invalid UTF-8 before an escaped byte",
         "<style><a id=\"1\" v=\"\xE0&\xF0\" value=\"5\"/><b id=\"2\" value=\"7\"/></style>",
         false,
         {{1, 5}, {2, 7}}},
    };
    for (const Case& c : cases) {
        KeyVal keyVal[4] = {};
        u32 count = 77;
        testing::internal::CaptureStdout();
        EXPECT_EQ(SNS_SUCCESS, getFctData(1, c.style.c_str(), keyVal, &count, true, 4)) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.reported, out.find("objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)") !=
                                  std::string::npos)
            << c.name;
        EXPECT_EQ(c.expected, pairsOf(keyVal, count)) << c.name;
    }
}

// A controller with only its key-command map built; uinit releases the map as after a start.
struct MapOnly {
    ISensorController controller;
    MapOnly() { controller.buildKeyCmdMap(); }
    ~MapOnly()
    {
        controller.setState(STATE_READY);
        controller.uinit();
    }
    bool knows(u32 key)
    {
        keycmd row = {};
        return controller.findFromKeyCmdMap(controller.keyCmdMap(), key, row) >= 0;
    }
};

// Keys the engine takes although the map has no row for them: the light-type twins it maps to
// their plain keys before any lookup.
const std::set<u32> kTwinKeysWithoutRow = {KEY_IR_MANUAL_STRG_MEDIUM_INTELL, KEY_IR_MANUAL_STRG_FAR_INTELL,
                                           KEY_WHITE_MANUAL_STRG_MEDIUM_INTELL,
                                           KEY_WHITE_MANUAL_STRG_FAR_INTELL};

// Each sample machine's channel yields a factory set that starts with the scheme keys, fits the
// map, holds only keys the controller knows, and has a time window that a flush accepts.
TEST_F(FactorySetTest, SampleStylesYieldUsableFactorySets)
{
    MapOnly map;
    ASSERT_NE(nullptr, map.controller.keyCmdMap());

    struct Case {
        const char* kind;
        int channel;
        size_t atLeast;
    };
    const Case cases[] = {
        {"ipc", 1, 80}, {"dome", 1, 80}, {"lpr", 1, 80}, {"thermal", 1, 80}, {"thermal", 2, 80},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.kind) + " channel " + std::to_string(c.channel);
        testsupport::cleanRoot();
        testsupport::installSampleDevice(c.kind);
        const std::vector<ModuleConfigure> modules = testsupport::modules();
        ASSERT_GE(modules.size(), static_cast<size_t>(c.channel)) << name;
        SysConfig conf;
        initSysConf(c.channel, modules[c.channel - 1], &conf);

        for (bool showWdr : {true, false}) {
            KeyVal keyVal[kKeyCmdCapacity] = {};
            u32 count = 0;
            testing::internal::CaptureStdout();
            getFctData(c.channel, conf.szUIStyle, keyVal, &count, showWdr, kKeyCmdCapacity);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(std::string::npos, out.find("[sensor assert]")) << name << out;
            ASSERT_GE(count, c.atLeast) << name;
            EXPECT_LE(count, static_cast<u32>(kKeyCmdRows)) << name;
            const Pairs window(pairsOf(keyVal, 5));
            EXPECT_EQ((Pairs{{KEY_SCHEME_MODE, 0},
                             {KEY_SCHEME_START_HOUR, 0},
                             {KEY_SCHEME_START_MIN, 0},
                             {KEY_SCHEME_END_HOUR, 24},
                             {KEY_SCHEME_END_MIN, 0}}),
                      window)
                << name;
            std::set<u32> seen;
            for (u32 i = 0; i < count; ++i) {
                const bool known = map.knows(keyVal[i].key) || kTwinKeysWithoutRow.count(keyVal[i].key) == 1;
                EXPECT_TRUE(known) << name << " key " << keyVal[i].key;
                EXPECT_TRUE(seen.insert(keyVal[i].key).second)
                    << name << " key " << keyVal[i].key << " twice";
            }
        }
        uinitSysConf(&conf);
    }
}

// The raw sample files too: every "id" is a key the controller knows, and no style has more
// parameter elements than the arrays hold.
TEST_F(FactorySetTest, EveryIdOfTheSampleFilesIsAKnownKey)
{
    MapOnly map;
    ASSERT_NE(nullptr, map.controller.keyCmdMap());
    const std::string dir = SENSOR_SOURCE_DIR "/device/tree/hd1/moduleConfig/sensorConfig/";
    for (const char* file : {"style/Style.xml", "style/Style_dome.xml", "style/Style_Thermal.xml",
                             "styleDiversity/StyleDiversity.xml", "styleDiversity/StyleDiversity_dome.xml",
                             "styleDiversity/StyleDiversity_Thermal.xml"}) {
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile((dir + file).c_str())) << file;
        KeyVal keyVal[kKeyCmdCapacity] = {};
        u32 count = 0;
        for (TiXmlElement* top = doc.FirstChildElement(); top != nullptr; top = top->NextSiblingElement()) {
            EXPECT_EQ(0, style2KeyVal(top, keyVal, &count, kKeyCmdCapacity)) << file;
        }
        EXPECT_LE(count, 150u) << file;
        EXPECT_GT(count, 0u) << file;
        for (u32 i = 0; i < count; ++i) {
            EXPECT_TRUE(map.knows(keyVal[i].key) || kTwinKeysWithoutRow.count(keyVal[i].key) == 1)
                << file << " id " << keyVal[i].key;
        }
    }
}

} // namespace
