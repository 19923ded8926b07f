// A host written from the written signatures alone: it takes the address of every exported free
// function and global and calls each one once in its declared form.
#include "HostDeclarations.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Every name the host binds to; a missing or differently declared one fails the link.
const std::vector<std::pair<const char*, const void*>> kFunctions = {
    {"updateDebugLevel", reinterpret_cast<const void*>(&updateDebugLevel)},
    {"keyval_str2st", reinterpret_cast<const void*>(&keyval_str2st)},
    {"keyval_st2str", reinterpret_cast<const void*>(&keyval_st2str)},
    {"keyval_correct", reinterpret_cast<const void*>(&keyval_correct)},
    {"initSysConf", reinterpret_cast<const void*>(&initSysConf)},
    {"uinitSysConf", reinterpret_cast<const void*>(&uinitSysConf)},
    {"mergeStyle", reinterpret_cast<const void*>(&mergeStyle)},
    {"updateStyleTab", reinterpret_cast<const void*>(&updateStyleTab)},
    {"getDetailFieldToStr", reinterpret_cast<const void*>(&getDetailFieldToStr)},
    {"getDetailFieldTou32", reinterpret_cast<const void*>(&getDetailFieldTou32)},
    {"getDnaStyle", reinterpret_cast<const void*>(&getDnaStyle)},
    {"doDnaStyle", reinterpret_cast<const void*>(&doDnaStyle)},
    {"doCustomizeStyle", reinterpret_cast<const void*>(&doCustomizeStyle)},
    {"getNodebyCmdId", reinterpret_cast<const void*>(&getNodebyCmdId)},
    {"getDnaValbyCmdId", reinterpret_cast<const void*>(&getDnaValbyCmdId)},
    {"DeleteNode", reinterpret_cast<const void*>(&DeleteNode)},
    {"ModifyNodebyCmdId", reinterpret_cast<const void*>(&ModifyNodebyCmdId)},
    {"style2KeyVal", reinterpret_cast<const void*>(&style2KeyVal)},
    {"getFctData", reinterpret_cast<const void*>(&getFctData)},
    {"getFileLen", reinterpret_cast<const void*>(&getFileLen)},
    {"loadFromFile", reinterpret_cast<const void*>(&loadFromFile)},
    {"saveToFile", reinterpret_cast<const void*>(&saveToFile)},
    {"keyValFromFile", reinterpret_cast<const void*>(&keyValFromFile)},
    {"keyValToFile", reinterpret_cast<const void*>(&keyValToFile)},
    {"getVersion", reinterpret_cast<const void*>(&getVersion)},
    {"setVersion", reinterpret_cast<const void*>(&setVersion)},
    {"setshowBeawayFalg", reinterpret_cast<const void*>(&setshowBeawayFalg)},
    {"getshowBeawayFalg", reinterpret_cast<const void*>(&getshowBeawayFalg)},
};

// The globals, written and read through their addresses; a program's copy of a library variable
// is the one the library then uses, so what the functions do with them shows the binding.
int* const kDebugLevel = &g_nDebugLevel;
bool* const kEnAssert = &g_bEnAssert;
bool* const kShowBeaway = &g_bShoWBeawayFalg;
int* const kPassKeycmd = &ISensorController::m_nPassKeycmd;
int* const kChannelDoSomething = &ISensorController::m_nChanneldDosomething;

// Three controls in document order: 34 with a plain value, 49 with a list of three items, and 112
// with the value 0. The tests below rely on that order and on the tab being the only child of the
// root.
const std::string kStyle =
    "<style><tab key=\"image\">"
    "<param id=\"34\" value=\"50\"/>"
    "<param id=\"49\" value=\"3\"><item index=\"1\"/><item index=\"2\"/><item index=\"3\"/></param>"
    "<param id=\"112\" value=\"0\"/>"
    "</tab></style>";

std::string root()
{
    // getenv returns null for an unset variable, and building a std::string from null is
    // undefined, so that case becomes an empty string.
    const char* r = std::getenv("SENSOR_ROOT");
    return r != nullptr ? r : "";
}

class AbiHostTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // This check must come first. With an empty root the loop below would create folders at
        // the real "/tmp" and "/mnt/mtd". A fatal failure in SetUp also keeps the test body from
        // running.
        ASSERT_FALSE(root().empty()) << "the test runs with its own SENSOR_ROOT";
        // Every test starts from an empty device tree, so no version or parameter file of an
        // earlier test can decide a result.
        std::filesystem::remove_all(root());
        for (const char* dir : {"/tmp", "/mnt/mtd/log", "/mnt/mtd/code/config_file"}) {
            std::filesystem::create_directories(root() + dir);
        }
    }
};

} // namespace

// Each function resolves into the library itself, not into the ISP, the platform or this program.
TEST_F(AbiHostTest, EveryExportedFunctionIsTheLibrarys)
{
    for (const auto& entry : kFunctions) {
        Dl_info info{};
        // dladdr returns 0 when no loaded object contains the address. The check has to be fatal
        // because dli_fname would then still be null and could not be turned into a string.
        ASSERT_NE(dladdr(entry.second, &info), 0) << entry.first;
        EXPECT_NE(std::string(info.dli_fname).find("libsensorcontroller.so"), std::string::npos)
            << entry.first << " comes from " << info.dli_fname;
    }
}

TEST_F(AbiHostTest, DiagnosticsAndBeawayFlag)
{
    *kDebugLevel = 5;
    *kEnAssert = true;
    // The values 5 and true set above differ from the expected result, so the change shows that
    // the function writes the very variables these pointers refer to.
    updateDebugLevel(); // no flag file: level 1, assertions off
    EXPECT_EQ(*kDebugLevel, 1);
    EXPECT_FALSE(*kEnAssert);

    // The flag is checked in both directions: set by the function and read through the address,
    // then written through the address and read by the function.
    setshowBeawayFalg(false);
    EXPECT_FALSE(*kShowBeaway);
    *kShowBeaway = true;
    EXPECT_TRUE(getshowBeawayFalg());
    EXPECT_EQ(*kPassKeycmd, -1);
    EXPECT_EQ(*kChannelDoSomething, -1);
}

TEST_F(AbiHostTest, PairTextsAndCorrection)
{
    KeyVal pairs[4] = {};
    // The stale 99 shows that the call overwrites the count instead of adding to it.
    u32 count = 99;
    // The second group has no value of its own and takes the one of the group before it, so "(7)"
    // is stored as 7,50.
    keyval_str2st("(34,50)(7)", pairs, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(pairs[1].key, 7u);
    EXPECT_EQ(pairs[1].value, 50u);
    // The text starts non-empty to show that the pairs are appended after what is there.
    std::string text = "x";
    keyval_st2str(text, pairs, count);
    EXPECT_EQ(text, "x(34,50)(7,50)");
    EXPECT_EQ(keyval_correct(0, nullptr, 0), -1);
}

// Without a capacity in its arguments the reader stores at most 160 pairs, the size of the
// key-command array; a longer text leaves the rest of the caller's array alone.
TEST_F(AbiHostTest, PairTextIsBoundedAt160Pairs)
{
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "(" + std::to_string(i) + ",1)";
    }
    // The marker values fill the whole array beforehand, so an entry the reader did not touch can
    // be recognised. Of 200 groups the last one stored is index 159 with key 159, and index 160
    // must still hold the marker.
    std::vector<KeyVal> pairs(200, KeyVal{0xdead, 0xbeef});
    u32 count = 0;
    keyval_str2st(text, pairs.data(), &count);
    EXPECT_EQ(count, 160u);
    EXPECT_EQ(pairs[159].key, 159u);
    EXPECT_EQ(pairs[160].key, 0xdeadu);
}

TEST_F(AbiHostTest, SystemConfigurationAndStyleMerge)
{
    ModuleConfigure module;
    module.setDetail("(max_scheme=2)");
    SysConfig sys;
    // The structure starts zeroed, so its pointers are null and not random before initSysConf
    // fills it; uinitSysConf below is the matching release.
    std::memset(&sys, 0, sizeof(sys));
    EXPECT_EQ(initSysConf(1, module, &sys), 0); // no device files: reported, still success
    EXPECT_EQ(sys.nSchemeSum, 2u);
    uinitSysConf(&sys);

    char out[10] = {};
    EXPECT_EQ(getDetailFieldToStr("(max_scheme=6)", "max_scheme", out), 0);
    EXPECT_STREQ(out, "6");
    u32 n = 0;
    EXPECT_EQ(getDetailFieldTou32("(max_scheme=6)", "max_scheme", &n), 0);
    EXPECT_EQ(n, 6u);

    ModuleConfig config;
    std::memset(&config, 0, sizeof(config));
    // The sensor name here equals the sensor attribute of the rule below. That match makes the
    // rule apply, and its Delete then removes the "image" tab.
    std::strcpy(config.szDetail, "(sensor=abc)");
    // The style is passed as char**, so the call may put another buffer in its place. It therefore
    // comes from malloc, with one byte more for the terminator, and is freed through the pointer
    // as it stands after the call.
    char* style = static_cast<char*>(std::malloc(kStyle.size() + 1));
    std::memcpy(style, kStyle.c_str(), kStyle.size() + 1);
    const std::string diversity = "<rule sensor=\"abc\"><Delete tab_key=\"image\"/></rule>";
    EXPECT_EQ(mergeStyle(1, &config, &style, diversity.c_str()), 0);
    EXPECT_EQ(std::string(style).find("image"), std::string::npos) << style;
    std::free(style);

    TiXmlDocument doc;
    doc.Parse(kStyle.c_str());
    // Deleting needs no replacement content, so null is passed. The tab was the root's only child,
    // which leaves the root empty.
    EXPECT_EQ(updateStyleTab(&doc, "Delete", "image", nullptr), 0);
    EXPECT_EQ(doc.RootElement()->FirstChildElement(), nullptr);
}

TEST_F(AbiHostTest, DynamicStyleElementsAndFactorySet)
{
    TiXmlDocument doc;
    doc.Parse(kStyle.c_str());
    TiXmlElement* rootElement = doc.RootElement();

    TiXmlElement* found = nullptr;
    EXPECT_EQ(getNodebyCmdId(rootElement, 49, found), 0);
    ASSERT_NE(found, nullptr);
    int value = -1;
    EXPECT_EQ(getDnaValbyCmdId(rootElement, 49, value), 0);
    EXPECT_EQ(value, 3);

    ia_dynamic_params_attr_st range;
    std::memset(&range, 0, sizeof(range));
    // Here the data flows from the element into the structure: the three items of control 49 give
    // a count of 3 and a maximum of 3.
    EXPECT_EQ(doCustomizeStyle(rootElement, 49, &range), 0);
    EXPECT_EQ(range.items_cnt, 3u);
    EXPECT_EQ(range.max_val, 3u);
    range.items_cnt = 1;
    range.item[0] = 2;
    range.def_val = 2;
    // Now the data flows the other way. With the range narrowed to the single item 2, the
    // element's value becomes 2 and the items 1 and 3 disappear. The earlier pointer stays valid
    // because the element is edited in place.
    EXPECT_EQ(doDnaStyle(rootElement, 49, &range), 0);
    EXPECT_STREQ(found->Attribute("value"), "2");
    ASSERT_NE(found->FirstChildElement(), nullptr);
    EXPECT_STREQ(found->FirstChildElement()->Attribute("index"), "2");
    EXPECT_EQ(found->FirstChildElement()->NextSiblingElement(), nullptr);

    EXPECT_EQ(ModifyNodebyCmdId(rootElement, 112), 0);
    TiXmlElement* light = nullptr;
    getNodebyCmdId(rootElement, 112, light);
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->Attribute("enable_list"), "128");

    KeyVal pairs[8] = {};
    u32 count = 0;
    // The pairs follow document order, so index 1 is control 49, and its value is the 2 written
    // above and not the 3 of the original text.
    EXPECT_EQ(style2KeyVal(rootElement, pairs, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(pairs[1].key, 49u);
    EXPECT_EQ(pairs[1].value, 2u);

    // After this call the element behind light is gone and the pointer must not be used again. The
    // next count drops from 3 to 2.
    EXPECT_EQ(DeleteNode(rootElement, light), 0);
    EXPECT_EQ(DeleteNode(nullptr, found), -1);
    count = 0;
    EXPECT_EQ(style2KeyVal(rootElement, pairs, &count), 0);
    EXPECT_EQ(count, 2u);

    std::string dynamic;
    // This call and getFctData parse the original text, not the edited document, so control 112 is
    // counted again and the factory set has 3 pairs.
    EXPECT_EQ(getDnaStyle(1, kStyle.c_str(), dynamic, false), 0);
    EXPECT_NE(dynamic.find("id=\"34\""), std::string::npos) << dynamic;
    count = 0;
    EXPECT_EQ(getFctData(1, kStyle.c_str(), pairs, &count, false), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(pairs[0].key, 34u);
    EXPECT_EQ(pairs[0].value, 50u);
}

// The factory set without a capacity in the arguments also stops at 160 pairs.
TEST_F(AbiHostTest, FactorySetIsBoundedAt160Pairs)
{
    std::string style = "<style><tab key=\"t\">";
    for (int i = 0; i < 170; ++i) {
        style += "<p id=\"" + std::to_string(1000 + i) + "\" value=\"1\"/>";
    }
    style += "</tab></style>";
    // The array has room for the 170 controls of the style, so a write past the limit would hit a
    // marker at index 160 instead of foreign memory.
    std::vector<KeyVal> pairs(170, KeyVal{0xdead, 0xbeef});
    u32 count = 0;
    EXPECT_EQ(getFctData(1, style.c_str(), pairs.data(), &count, false), 0);
    EXPECT_EQ(count, 160u);
    EXPECT_EQ(pairs[160].key, 0xdeadu);
}

TEST_F(AbiHostTest, ParameterAndVersionFiles)
{
    // The path is given without SENSOR_ROOT, under which SetUp created this folder. It is an array
    // because the save functions take a non-const char*.
    char name[] = "/mnt/mtd/code/config_file/sensor1_0.cfg";
    // The value 0xffffffff shows that all 32 bits survive the way to the file and back.
    KeyVal written[2] = {{34, 50}, {2337, 0xffffffffu}};
    EXPECT_EQ(keyValToFile(name, written, 2), 0);
    EXPECT_EQ(getFileLen(name), 16);
    KeyVal read[2] = {};
    EXPECT_EQ(keyValFromFile(name, read, 2), 0);
    EXPECT_EQ(read[1].key, 2337u);
    EXPECT_EQ(read[1].value, 0xffffffffu);

    char text[] = "abc";
    EXPECT_EQ(saveToFile(name, text, 3), 3);
    // Four zeroed bytes for three bytes read: the last one stays zero and terminates the text for
    // the comparison.
    char back[4] = {};
    EXPECT_EQ(loadFromFile(name, back, 3), 3);
    EXPECT_STREQ(back, "abc");

    u32 version = 0;
    // SetUp left no version file, so the first read fails; after setVersion the same call
    // succeeds.
    EXPECT_EQ(getVersion(&version), -1);
    EXPECT_EQ(setVersion(8), 0);
    EXPECT_EQ(getVersion(&version), 0);
    EXPECT_EQ(version, 8u);
}
