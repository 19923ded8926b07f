// Dynamic style over the simulated ISP: defaults and allowed items, the shutter and focus rules,
// the placeholders, the element search rule (also against a plain walk on random documents) and
// the element operations.
#include "ISensorController.h"
#include "SensorFile.h"

#include "KeyCodes.h"
#include "KeyText.h"
#include "SensorFixture.h"
#include "SmallStack.h"
#include "ispsim.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{

// The contents and order matter to the tests below. The item walk test expects a count of 12 and
// the first three entries 1, 2, 4, and the shutter cases need 3, 33 and 205 to be absent.
const std::vector<uint32_t> kShutterItems = {1, 2, 4, 8, 16, 25, 30, 50, 60, 100, 120, 250};

// Elements come out in the order given. An empty vector gives an empty string, so the element
// wrapped around it has no children.
std::string options(const std::vector<int>& indexes)
{
    std::string text;
    for (int index : indexes) {
        text += "<option index=\"" + std::to_string(index) + "\"/>";
    }
    return text;
}

// The "index" values of the children of the element with this id, and its "value".
struct Control {
    // Empty when the element was not found, "(none)" when it was found without the attribute.
    std::string value;
    // One entry for each child element in document order, whatever its tag, with -1 for a child
    // that has no "index".
    std::vector<int> indexes;
    bool found = false;
};

// Parses the text again on each call and copies the results out, because the nodes belong to the
// local document and go with it. With a repeated id it reports the last match outside another
// match, so tests on duplicates walk the tree themselves.
Control control(const std::string& xml, int id)
{
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // Must start null. The search returns 0 and leaves its output alone when nothing matches or
    // the root is null, so a null pointer is the only sign of a miss.
    TiXmlElement* node = nullptr;
    getNodebyCmdId(doc.RootElement(), id, node);
    Control result;
    if (node == nullptr) {
        return result;
    }
    result.found = true;
    result.value = node->Attribute("value") != nullptr ? node->Attribute("value") : "(none)";
    for (TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement()) {
        result.indexes.push_back(child->Attribute("index") != nullptr ? std::atoi(child->Attribute("index"))
                                                                      : -1);
    }
    return result;
}

// Runs one style through getDnaStyle on channel 1, which the ISP calls see as channel 0 because
// they use p_channelID-1. That is why the tests set up their commands for 0. Success is expected
// even where a test makes an ISP call fail, since such failures are reported in the printed text
// only.
std::string dnaStyle(const std::string& style, bool showWdr = false, std::string* printed = nullptr)
{
    // A non-empty start value makes a call that never writes its output visible: the text would
    // not hold the expected elements.
    std::string out = "stale";
    // Google Test allows one stdout capture at a time, so a test must not have its own capture
    // open when it calls this helper.
    testing::internal::CaptureStdout();
    EXPECT_EQ(SNS_SUCCESS, getDnaStyle(1, style.c_str(), out, showWdr));
    const std::string text = testing::internal::GetCapturedStdout();
    if (printed != nullptr) {
        *printed = text;
    }
    return out;
}

class DynamicStyleTest : public testsupport::SensorTest
{
};

TEST_F(DynamicStyleTest, NoDynamicCommandsLeavesTheStyleLessThePlaceholders)
{
    // With an empty command list no range is applied, so element 49 must keep both its value 7 and
    // its items.
    ispsim::setDynamicCommands(0, {});
    const std::string style = "<style><tab key=\"t\"><c id=\"49\" value=\"7\">" + options({1, 2}) +
                              "</c><n id=\"10\" value=\"0\"/><n id=\"11\" value=\"0\"/></tab></style>";
    // The two flags work independently: has10 is the inverse of showWdr and has11 the inverse of
    // showBeaway.
    struct Case {
        bool showWdr;
        bool showBeaway;
        bool has10;
        bool has11;
    };
    const Case cases[] = {{false, false, true, true},
                          {true, false, false, true},
                          {false, true, true, false},
                          {true, true, false, false}};
    for (const Case& c : cases) {
        // This flag is set through a separate call and not passed with the style, so it has to be
        // in place before getDnaStyle runs.
        setshowBeawayFalg(c.showBeaway);
        const std::string out = dnaStyle(style, c.showWdr);
        EXPECT_EQ(c.has10, control(out, 10).found) << c.showWdr << c.showBeaway;
        EXPECT_EQ(c.has11, control(out, 11).found) << c.showWdr << c.showBeaway;
        EXPECT_EQ("7", control(out, 49).value);
        EXPECT_EQ((std::vector<int>{1, 2}), control(out, 49).indexes);
    }
}

TEST_F(DynamicStyleTest, ComboItemsFilteredAndDefaultWritten)
{
    // Each record holds the command, its default and its allowed items. Here item 2 is not allowed
    // and is dropped, and the style value 0 gives way to the default 1 although 0 is allowed.
    ispsim::setDynamicCommands(0, {{2368, 1, {0, 1}}});
    const std::string out = dnaStyle("<style><tab key=\"wdr\"><c id=\"2368\" value=\"0\">" +
                                     options({0, 1, 2}) + "</c></tab></style>");
    EXPECT_EQ("1", control(out, 2368).value);
    EXPECT_EQ((std::vector<int>{0, 1}), control(out, 2368).indexes);
}

TEST_F(DynamicStyleTest, StyleValueRulesForShutterAndFocus)
{
    struct Case {
        const char* name;
        uint32_t cmd;
        const char* value; // nullptr: element without "value"
        std::vector<int> styleItems;
        uint32_t ispDefault;
        std::vector<uint32_t> ispItems;
        const char* expectedValue;
        std::vector<int> expectedItems;
        // Tells apart two ways to the same value. For command 50, both 100 and 33 end at the
        // default 25, but 100 is settled without looking through the items, while 33 is looked up
        // and not found.
        bool printsItems;
    };
    // 33 is missing from kShutterItems, so filtering turns this list into 1, 25, 100.
    const std::vector<int> some = {1, 25, 33, 100};
    // A listed style value wins over the default for 49, 50 and 1537, except 100, which yields the
    // default even where the ISP lists it. For 49, 205 replaces the ISP items with the style's
    // own: item 3 survives although kShutterItems lacks it. For 50, 205 is just another unlisted
    // value and ends at 25. For 2368 the listed value 2 still becomes the default 1.
    const Case cases[] = {
        {"50 with 100 keeps the ISP default", 50, "100", some, 25, kShutterItems, "25", {1, 25, 100}, false},
        {"50 with a listed value", 50, "30", some, 25, kShutterItems, "30", {1, 25, 100}, true},
        {"50 with an unlisted value", 50, "33", some, 25, kShutterItems, "25", {1, 25, 100}, true},
        {"49 with 205 takes the style's own items",
         49,
         "205",
         {1, 2, 3, 4},
         25,
         kShutterItems,
         "5",
         {1, 2, 3, 4},
         true},
        {"50 with 205 has no own items", 50, "205", some, 25, kShutterItems, "25", {1, 25, 100}, true},
        {"49 with 100", 49, "100", some, 25, kShutterItems, "25", {1, 25, 100}, false},
        {"1537 with a listed value", 1537, "300", {10, 300, 999}, 100, {10, 30, 300}, "300", {10, 300}, true},
        {"1537 with 100 keeps the ISP default", 1537, "100", {10}, 50, {10, 50, 100}, "50", {10}, false},
        {"element without value counts as 0", 50, nullptr, some, 25, kShutterItems, "25", {1, 25, 100}, true},
        {"other commands ignore the style value", 2368, "2", {0, 1, 2}, 1, {0, 1, 2}, "1", {0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        // The command under test is the only one in the list, which is why the text searched for
        // below names cmd_list[0].
        ispsim::setDynamicCommands(0, {{c.cmd, c.ispDefault, c.ispItems}});
        // The null case is decided first because a std::string cannot be built from a null
        // pointer.
        const std::string valueAttr = c.value != nullptr ? std::string(" value=\"") + c.value + "\"" : "";
        const std::string style = "<style><tab key=\"t\"><c id=\"" + std::to_string(c.cmd) + "\"" +
                                  valueAttr + ">" + options(c.styleItems) + "</c></tab></style>";
        std::string printed;
        const std::string out = dnaStyle(style, false, &printed);
        EXPECT_EQ(c.expectedValue, control(out, static_cast<int>(c.cmd)).value) << c.name;
        EXPECT_EQ(c.expectedItems, control(out, static_cast<int>(c.cmd)).indexes) << c.name;
        EXPECT_EQ(c.printsItems,
                  printed.find("dnaCmdList.cmd_list[0] = dnaParamList.items_cnt(") != std::string::npos)
            << c.name << printed;
    }
}

// 4 is the third entry of kShutterItems, so the walk prints three items and stops. The whole
// output is compared, so extra text on stdout during the call also fails the test.
TEST_F(DynamicStyleTest, ItemWalkIsPrintedUpToTheMatch)
{
    ispsim::setDynamicCommands(0, {{50, 25, kShutterItems}});
    std::string printed;
    dnaStyle("<style><c id=\"50\" value=\"4\"/></style>", false, &printed);
    EXPECT_EQ("dnaCmdList.cmd_list[0] = dnaParamList.items_cnt(12)\n"
              " dnaParamList.item[0] = 1 nVal = 4 \n"
              " dnaParamList.item[1] = 2 nVal = 4 \n"
              " dnaParamList.item[2] = 4 nVal = 4 \n",
              printed);
}

// The default is written before the children are filtered, so the value is 1 despite the early
// stop. Item 0 stays, the first 2 is removed, the child without an index ends the walk, and the
// second 2 is never examined. That leaves 0, -1, 2.
TEST_F(DynamicStyleTest, ChildWithoutIndexStopsTheFilteringWithAReport)
{
    ispsim::setDynamicCommands(0, {{2368, 1, {0, 1}}});
    std::string printed;
    const std::string out =
        dnaStyle("<style><c id=\"2368\" value=\"0\"><option index=\"0\"/><option index=\"2\"/>"
                 "<option name=\"x\"/><option index=\"2\"/></c></style>",
                 false, &printed);
    // The report quotes the checked source expression, so renaming a variable in that expression
    // changes the text expected here.
    EXPECT_NE(std::string::npos,
              printed.find("SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], "
                           "&dnaParamList)   ~~~Assertion failed."));
    EXPECT_EQ("1", control(out, 2368).value);
    EXPECT_EQ((std::vector<int>{0, -1, 2}), control(out, 2368).indexes);
}

// Only the range request for 2368 fails. Its element keeps value 0 and all three items, and the
// loop still goes on to 1537, where the style value 100 selects the default 30 and item 50 is
// dropped.
TEST_F(DynamicStyleTest, UnreadableRangeSkipsItsCommand)
{
    ispsim::setDynamicCommands(0, {{2368, 1, {0, 1}}, {1537, 30, {10, 30}}});
    ispsim::failAlways(2368, IA_CMD_OPT_GET_PARAM_RNAGE, -1);
    std::string printed;
    const std::string out =
        dnaStyle("<style><c id=\"2368\" value=\"0\">" + options({0, 1, 2}) +
                     "</c><c id=\"1537\" value=\"100\">" + options({10, 30, 50}) + "</c></style>",
                 false, &printed);
    EXPECT_NE(std::string::npos,
              printed.find("SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, (ia_cmd_e)dnaCmdList.cmd_list[i], "
                           "IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&dnaParamList))   ~~~Assertion failed."));
    EXPECT_EQ("0", control(out, 2368).value);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), control(out, 2368).indexes);
    EXPECT_EQ("30", control(out, 1537).value);
    EXPECT_EQ((std::vector<int>{10, 30}), control(out, 1537).indexes);
}

TEST_F(DynamicStyleTest, UnreadableCommandListMeansNoCommands)
{
    // Fails the request for the list itself, so no element is edited, yet the call still succeeds
    // and returns the style.
    ispsim::failAlways(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, -1);
    std::string printed;
    const std::string out =
        dnaStyle("<style><c id=\"49\" value=\"3\">" + options({1, 3}) + "</c></style>", false, &printed);
    EXPECT_NE(std::string::npos,
              printed.find("SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
                           "IA_CMD_OPT_GET, (void*)(&dnaCmdList))   ~~~Assertion failed."));
    EXPECT_EQ("3", control(out, 49).value);
    EXPECT_EQ((std::vector<int>{1, 3}), control(out, 49).indexes);
}

TEST_F(DynamicStyleTest, BuiltInIspRangesOnTheSampleStyle)
{
    testsupport::installSampleDevice("ipc");
    const std::string style = testsupport::readFile("/hd1/moduleConfig/sensorConfig/style/Style.xml");
    const std::string out = dnaStyle(style, true);
    // The simulated ISP lists 49, 50, 1537 and 2368 by default; the style asks for its defaults.
    EXPECT_EQ("25", control(out, 49).value);
    EXPECT_EQ("25", control(out, 50).value);
    EXPECT_EQ("100", control(out, 1537).value);
    EXPECT_EQ("0", control(out, 2368).value);
    EXPECT_EQ((std::vector<int>{1, 2, 4, 8, 16, 25, 30, 50, 60, 100, 120, 250}), control(out, 49).indexes);
    EXPECT_FALSE(control(out, 10).found);
    EXPECT_FALSE(control(out, 11).found);
    EXPECT_TRUE(control(out, KEY_SCHEME_MODE).found);
}

// A match's subtree is not searched further; the rest of the tree is.
TEST_F(DynamicStyleTest, SearchVisitsEveryMatchButNotInsideOne)
{
    // Ids are compared as numbers: " 7" with its leading space matches 7, while "70" does not. The
    // nested option also carries id 7 to show that the search does not enter a match.
    TiXmlDocument doc;
    doc.Parse("<style><tab><c id=\"7\" value=\"1\"><option index=\"5\" id=\"7\" value=\"2\"/></c></tab>"
              "<tab><c id=\" 7\" value=\"3\"/><c id=\"70\" value=\"4\"/></tab></style>",
              nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* root = doc.RootElement();
    // A start value that no element holds. Both outer matches are visited and the later one
    // overwrites the earlier, so 3 remains and not 1.
    int value = -5;
    EXPECT_EQ(0, getDnaValbyCmdId(root, 7, value));
    EXPECT_EQ(3, value);
    TiXmlElement* found = nullptr;
    EXPECT_EQ(0, getNodebyCmdId(root, 7, found));
    ASSERT_NE(nullptr, found);
    EXPECT_STREQ("3", found->Attribute("value"));

    ia_dynamic_params_attr_st range = {};
    range.def_val = 9;
    range.items_cnt = 1;
    // Allows the index of the nested option, so filtering keeps it and the check that its value is
    // still 2 has an element to look at.
    range.item[0] = 5;
    EXPECT_EQ(0, doDnaStyle(root, 7, &range));
    TiXmlElement* outer = root->FirstChildElement()->FirstChildElement();
    EXPECT_STREQ("9", outer->Attribute("value"));
    ASSERT_NE(nullptr, outer->FirstChildElement());
    EXPECT_STREQ("2", outer->FirstChildElement()->Attribute("value")); // inside a match: not edited
    EXPECT_STREQ("9", found->Attribute("value"));
    EXPECT_STREQ("4", found->NextSiblingElement()->Attribute("value"));
}

// The style's own choice of a default comes from the last element holding the command's id, and an
// element inside a match of its own id is left as it is.
TEST_F(DynamicStyleTest, StyleChoiceFromTheLastElementAndNestedMatchesLeftAlone)
{
    ispsim::setDynamicCommands(0, {{50, 25, kShutterItems}, {2368, 1, {0, 1}}});
    const std::string style =
        "<style><tab key=\"a\"><c id=\"50\" value=\"1\">" + options({1, 25}) +
        "</c></tab><tab key=\"b\"><c id=\"50\" value=\"30\">" + options({1, 25}) +
        "</c><c id=\"2368\" value=\"0\"><option index=\"0\"/><option index=\"1\" id=\"2368\" value=\"7\">"
        "<option index=\"2\"/></option></c></tab></style>";
    const std::string out = dnaStyle(style);
    TiXmlDocument doc;
    doc.Parse(out.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* tabA = doc.RootElement()->FirstChildElement();
    TiXmlElement* tabB = tabA->NextSiblingElement();
    EXPECT_STREQ("30", tabA->FirstChildElement("c")->Attribute("value")) << "the first element's 1 was taken";
    EXPECT_STREQ("30", tabB->FirstChildElement("c")->Attribute("value"));
    TiXmlElement* wdr = tabB->FirstChildElement("c")->NextSiblingElement("c");
    ASSERT_NE(nullptr, wdr);
    EXPECT_STREQ("1", wdr->Attribute("value"));
    TiXmlElement* nested = wdr->FirstChildElement()->NextSiblingElement();
    ASSERT_NE(nullptr, nested);
    EXPECT_STREQ("7", nested->Attribute("value")) << "the nested match was edited";
    ASSERT_NE(nullptr, nested->FirstChildElement()) << "the nested match lost its item";
    EXPECT_STREQ("2", nested->FirstChildElement()->Attribute("index"));
}

// Both combos are edited, each against its own children: 0 and 2 leave 0, 1 and 2 leave 1. The
// tree is walked by hand because control() would show only the later combo.
TEST_F(DynamicStyleTest, TwoElementsWithOneId)
{
    ispsim::setDynamicCommands(0, {{2368, 1, {0, 1}}});
    setshowBeawayFalg(false);
    const std::string style =
        "<style><tab key=\"a\"><c id=\"2368\" value=\"0\">" + options({0, 2}) +
        "</c><n id=\"10\" value=\"1\"/></tab><tab key=\"b\"><c id=\"2368\" value=\"0\">" + options({1, 2}) +
        "</c><n id=\"10\" value=\"2\"/></tab></style>";
    const std::string out = dnaStyle(style, true);
    TiXmlDocument doc;
    doc.Parse(out.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* tabA = doc.RootElement()->FirstChildElement();
    TiXmlElement* tabB = tabA->NextSiblingElement();
    for (TiXmlElement* tab : {tabA, tabB}) {
        EXPECT_STREQ("1", tab->FirstChildElement("c")->Attribute("value")) << tab->Attribute("key");
    }
    EXPECT_STREQ("0", tabA->FirstChildElement("c")->FirstChildElement()->Attribute("index"));
    EXPECT_EQ(nullptr, tabA->FirstChildElement("c")->FirstChildElement()->NextSiblingElement());
    EXPECT_STREQ("1", tabB->FirstChildElement("c")->FirstChildElement()->Attribute("index"));
    EXPECT_EQ(nullptr, tabB->FirstChildElement("c")->FirstChildElement()->NextSiblingElement());
    // The flag deletion takes the later element with id 10.
    EXPECT_NE(nullptr, tabA->FirstChildElement("n"));
    EXPECT_EQ(nullptr, tabB->FirstChildElement("n"));
}

// Combo items removed by one command are gone for the commands and the placeholder deletion after
// it: the later element with id 2369 and the placeholder inside the removed item are not reached.
TEST_F(DynamicStyleTest, ItemsRemovedByOneCommandAreGoneForTheNext)
{
    // The order of the commands matters: 2368 runs first and removes option 2 together with
    // everything in it. The empty item list of 2369 does no harm, since the element left with that
    // id has no children to filter.
    ispsim::setDynamicCommands(0, {{2368, 1, {0, 1}}, {2369, 7, {}}});
    setshowBeawayFalg(false);
    const std::string style =
        "<style><tab><n id=\"10\" value=\"1\"/><c id=\"2368\" value=\"0\">"
        "<option index=\"0\"/><option index=\"2\" id=\"2369\" value=\"5\">"
        "<n id=\"10\" value=\"2\"/></option></c><c id=\"2369\" value=\"0\"/></tab></style>";
    // Had the nested placeholder survived, it would be the later element with id 10 and would be
    // deleted in place of the first one, which would then still lead the tab.
    const std::string out = dnaStyle(style, true);
    TiXmlDocument doc;
    doc.Parse(out.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* tab = doc.RootElement()->FirstChildElement();
    // The first element is the combo 2368: the earlier placeholder went with the flag.
    const TiXmlElement* combo = tab->FirstChildElement();
    ASSERT_NE(nullptr, combo);
    EXPECT_STREQ("2368", combo->Attribute("id"));
    EXPECT_STREQ("1", combo->Attribute("value"));
    ASSERT_NE(nullptr, combo->FirstChildElement());
    EXPECT_EQ(nullptr, combo->FirstChildElement()->NextSiblingElement());
    const TiXmlElement* later = combo->NextSiblingElement();
    ASSERT_NE(nullptr, later);
    EXPECT_STREQ("7", later->Attribute("value"));
    EXPECT_EQ(nullptr, later->NextSiblingElement());
}

// A child without an index is passed over here, whereas doDnaStyle stops at one. Of the 70 indexes
// 10 to 700 the first 64 are taken and 6 are left out, so the last kept item and the maximum are
// 64 * 10 = 640, not 700.
TEST_F(DynamicStyleTest, CustomItemsFromTheStyle)
{
    std::string combo = "<c id=\"49\" value=\"205\"><label text=\"no index\"/>";
    for (int i = 1; i <= 70; ++i) {
        combo += "<option index=\"" + std::to_string(i * 10) + "\"/>";
    }
    combo += "</c>";
    TiXmlDocument doc;
    doc.Parse(("<style>" + combo + "</style>").c_str(), nullptr, TIXML_ENCODING_UTF8);
    ia_dynamic_params_attr_st range = {};
    testsupport::setDebugFlags("4\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, doCustomizeStyle(doc.RootElement(), 49, &range));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("6 combo items beyond 64 left out"));
    EXPECT_EQ(64u, range.items_cnt);
    EXPECT_EQ(10u, range.item[0]);
    EXPECT_EQ(640u, range.item[63]);
    EXPECT_EQ(10u, range.min_val);
    EXPECT_EQ(640u, range.max_val);
}

TEST_F(DynamicStyleTest, ElementOperations)
{
    TiXmlDocument doc;
    const std::string style = "<style><c id=\"" + testsupport::num(KEY_HLC_SWITCH) + "\"/><c id=\"" +
                              testsupport::num(KEY_BLC_SWITCH) + "\"/><c id=\"" +
                              testsupport::num(KEY_BRIGHTNESS) + "\"/></style>";
    doc.Parse(style.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* root = doc.RootElement();
    EXPECT_EQ(0, ModifyNodebyCmdId(root, 112));
    EXPECT_EQ(0, ModifyNodebyCmdId(root, 128));
    EXPECT_EQ(0, ModifyNodebyCmdId(root, KEY_BRIGHTNESS));
    TiXmlElement* node = nullptr;
    getNodebyCmdId(root, 112, node);
    EXPECT_STREQ("128", node->Attribute("enable_list"));
    getNodebyCmdId(root, 128, node);
    EXPECT_STREQ("112", node->Attribute("enable_list"));
    getNodebyCmdId(root, KEY_BRIGHTNESS, node);
    EXPECT_EQ(nullptr, node->Attribute("enable_list"));

    EXPECT_EQ(-1, DeleteNode(nullptr, node));
    EXPECT_EQ(-1, DeleteNode(root, nullptr));
    EXPECT_EQ(0, DeleteNode(root, node));
    node = nullptr;
    getNodebyCmdId(root, KEY_BRIGHTNESS, node);
    EXPECT_EQ(nullptr, node);
    EXPECT_EQ(0, DeleteNode(root, root)); // an element under the document itself stays
    EXPECT_EQ(root, doc.RootElement());

    // A null subtree gives 0 and leaves the outputs alone.
    TiXmlElement* untouched = root;
    int value = 17;
    ia_dynamic_params_attr_st range = {};
    range.items_cnt = 3;
    EXPECT_EQ(0, getNodebyCmdId(nullptr, 112, untouched));
    EXPECT_EQ(0, getDnaValbyCmdId(nullptr, 112, value));
    EXPECT_EQ(0, doDnaStyle(nullptr, 112, &range));
    EXPECT_EQ(0, doCustomizeStyle(nullptr, 112, &range));
    EXPECT_EQ(0, ModifyNodebyCmdId(nullptr, 112));
    EXPECT_EQ(root, untouched);
    EXPECT_EQ(17, value);
    EXPECT_EQ(3u, range.items_cnt);
}

// Small random styles for the search: nesting, repeated ids, ids inside the same id, elements
// without id, ids atoi reads oddly, combo children with and without "index". Every element carries
// its serial number in "n". The same seed gives the same documents on every platform.
class RandomStyle
{
  public:
    explicit RandomStyle(uint32_t seed) : m_random(seed)
    {
        for (const int key : {KEY_EMPTY1, KEY_EMPTY2, KEY_HLC_SWITCH, KEY_BLC_SWITCH, KEY_WDR_MODE,
                              KEY_WDR_STRG, KEY_BRIGHTNESS}) {
            const std::string plain = testsupport::num(key);
            for (const std::string& spelling :
                 {plain, plain, " " + plain, plain + "x", "+" + plain, "0" + plain}) {
                m_ids.push_back(spelling);
            }
        }
        for (const char* zero : {"-0", "x", ""}) {
            m_ids.push_back(zero);
        }
    }

    std::string document()
    {
        m_serial = 0;
        std::string text;
        element(text, 0);
        return text;
    }

    uint32_t below(uint32_t n) { return static_cast<uint32_t>(m_random() % n); }

  private:
    void element(std::string& text, int depth)
    {
        static const char* const kTags[] = {"tab", "c", "option", "n"};
        static const char* const kIndexes[] = {"0", "1", "2", "3", " 2", "3x", "-0"};
        const std::string tag = kTags[below(4)];
        text += "<" + tag + " n=\"" + std::to_string(m_serial++) + "\"";
        if (below(4) != 0) {
            text += " id=\"" + m_ids[below(static_cast<uint32_t>(m_ids.size()))] + "\"";
        }
        if (below(3) != 0) {
            text += std::string(" index=\"") + kIndexes[below(7)] + "\"";
        }
        if (below(2) != 0) {
            text += " value=\"" + std::to_string(below(5)) + "\"";
        }
        text += ">";
        const uint32_t children = depth < 5 ? below(4) : 0;
        for (uint32_t i = 0; i < children; ++i) {
            element(text, depth + 1);
        }
        text += "</" + tag + ">";
    }

    std::mt19937 m_random;
    std::vector<std::string> m_ids;
    int m_serial = 0;
};

// The ids the random documents carry (read like atoi); none of them is a command with rules of its own
// in the dynamic style.
const int kSearchedIds[] = {
    0, KEY_EMPTY1, KEY_EMPTY2, KEY_HLC_SWITCH, KEY_BLC_SWITCH, KEY_WDR_MODE, KEY_WDR_STRG, KEY_BRIGHTNESS};

// The oracle: what a search for id reaches, by a plain recursive walk that does not look inside a
// match.
void reachedBy(const TiXmlElement* node, int id, std::vector<const TiXmlElement*>& out)
{
    const char* text = node->Attribute("id");
    if (text != nullptr && std::atoi(text) == id) {
        out.push_back(node);
        return;
    }
    for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement()) {
        reachedBy(child, id, out);
    }
}

// The serials of the elements under node (node included) that carry attribute, with text when given.
void serialsWith(const TiXmlElement* node, const char* attribute, const char* text,
                 std::vector<std::string>& out)
{
    const char* found = node->Attribute(attribute);
    if (found != nullptr && (text == nullptr || std::strcmp(found, text) == 0)) {
        out.push_back(node->Attribute("n"));
    }
    for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement()) {
        serialsWith(child, attribute, text, out);
    }
}

std::vector<std::string> serials(const std::vector<const TiXmlElement*>& nodes)
{
    std::vector<std::string> out;
    for (const TiXmlElement* node : nodes) {
        out.push_back(node->Attribute("n"));
    }
    return out;
}

// The "value" of the last of nodes that carries one, else fallback.
int lastValue(const std::vector<const TiXmlElement*>& nodes, int fallback)
{
    for (const TiXmlElement* node : nodes) {
        fallback = node->Attribute("value") != nullptr ? std::atoi(node->Attribute("value")) : fallback;
    }
    return fallback;
}

// The "index" values of the children of node that carry one.
std::vector<uint32_t> itemsOf(const TiXmlElement* node)
{
    std::vector<uint32_t> items;
    for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (child->Attribute("index") != nullptr) {
            items.push_back(static_cast<uint32_t>(std::atoi(child->Attribute("index"))));
        }
    }
    return items;
}

// nodes up to the first with a child without "index" (included); stopped tells whether there was one.
std::vector<const TiXmlElement*> upToChildWithoutIndex(const std::vector<const TiXmlElement*>& nodes,
                                                       bool& stopped)
{
    std::vector<const TiXmlElement*> out;
    stopped = false;
    for (const TiXmlElement* node : nodes) {
        out.push_back(node);
        for (const TiXmlElement* child = node->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            stopped = stopped || child->Attribute("index") == nullptr;
        }
        if (stopped) {
            break;
        }
    }
    return out;
}

// A fresh parse of a random document for each function, so that one function's edits do not meet
// the next.
struct Parsed {
    explicit Parsed(const std::string& text) { doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8); }
    TiXmlElement* root() { return doc.RootElement(); }
    TiXmlDocument doc;
};

// Each exported single-id function reaches what the plain walk reaches: ModifyNodebyCmdId marks
// each, getNodebyCmdId and getDnaValbyCmdId take the last, doCustomizeStyle the last one's items,
// doDnaStyle edits each up to the first with a child without "index".
TEST_F(DynamicStyleTest, SearchReachesWhatAPlainWalkReachesOnRandomDocuments)
{
    RandomStyle random(20270101);
    constexpr int kNotFound = -77;
    for (int round = 0; round < 300; ++round) {
        const std::string text = random.document();
        Parsed oracleDoc(text);
        ASSERT_NE(nullptr, oracleDoc.root()) << text;
        for (const int id : kSearchedIds) {
            SCOPED_TRACE("id " + std::to_string(id) + " in " + text);
            std::vector<const TiXmlElement*> reached;
            reachedBy(oracleDoc.root(), id, reached);

            Parsed modified(text);
            EXPECT_EQ(0, ModifyNodebyCmdId(modified.root(), id));
            std::vector<std::string> marked;
            serialsWith(modified.root(), "enable_list", nullptr, marked);
            const bool marks = id == KEY_HLC_SWITCH || id == KEY_BLC_SWITCH;
            EXPECT_EQ(marks ? serials(reached) : std::vector<std::string>{}, marked);

            Parsed looked(text);
            TiXmlElement* found = nullptr;
            EXPECT_EQ(0, getNodebyCmdId(looked.root(), id, found));
            EXPECT_EQ(reached.empty() ? "none" : std::string(reached.back()->Attribute("n")),
                      found != nullptr ? std::string(found->Attribute("n")) : "none");
            int value = kNotFound;
            EXPECT_EQ(0, getDnaValbyCmdId(looked.root(), id, value));
            EXPECT_EQ(lastValue(reached, kNotFound), value);

            ia_dynamic_params_attr_st items = {};
            items.items_cnt = 99;
            EXPECT_EQ(0, doCustomizeStyle(looked.root(), id, &items));
            if (reached.empty()) {
                EXPECT_EQ(99u, items.items_cnt);
            } else {
                EXPECT_EQ(
                    itemsOf(reached.back()),
                    std::vector<uint32_t>(items.item, items.item + std::min<uint32_t>(items.items_cnt, 64)));
            }

            Parsed edited(text);
            ia_dynamic_params_attr_st range = {};
            range.def_val = 4321;
            range.items_cnt = 2;
            range.item[0] = 1;
            range.item[1] = 2;
            bool stopped = false;
            const std::vector<const TiXmlElement*> expectedEdits = upToChildWithoutIndex(reached, stopped);
            EXPECT_EQ(stopped ? -1 : 0, doDnaStyle(edited.root(), id, &range));
            std::vector<std::string> withDefault;
            serialsWith(edited.root(), "value", "4321", withDefault);
            EXPECT_EQ(serials(expectedEdits), withDefault);
        }
    }
}

// getDnaStyle, many commands over one index with the removals of each before the next, gives the
// document that the same commands give one by one through doDnaStyle, each with its own search,
// followed by the placeholder deletions through getNodebyCmdId and DeleteNode.
TEST_F(DynamicStyleTest, DynamicStyleEqualsItsCommandsOneByOneOnRandomDocuments)
{
    RandomStyle random(31122026);
    for (int round = 0; round < 300; ++round) {
        const std::string text = random.document();
        std::vector<ispsim::DynamicCmd> cmds;
        for (uint32_t i = 1 + random.below(6); i > 0; --i) {
            ispsim::DynamicCmd cmd;
            cmd.cmd = static_cast<uint32_t>(kSearchedIds[random.below(std::size(kSearchedIds))]);
            cmd.def = 10 + random.below(5);
            for (uint32_t item = 0; item < 4; ++item) {
                if (random.below(2) != 0) {
                    cmd.items.push_back(item);
                }
            }
            cmds.push_back(cmd);
        }
        ispsim::setDynamicCommands(0, cmds);
        const bool showWdr = random.below(2) != 0;
        const bool showBeaway = random.below(2) != 0;
        setshowBeawayFalg(showBeaway);
        const std::string out = dnaStyle(text, showWdr);

        Parsed expected(text);
        for (const ispsim::DynamicCmd& cmd : cmds) {
            ia_dynamic_params_attr_st range = {};
            ASSERT_EQ(0, ia_ioctrl_v2(0, static_cast<ia_cmd_e>(cmd.cmd), IA_CMD_OPT_GET_PARAM_RNAGE, &range));
            doDnaStyle(expected.root(), static_cast<int>(cmd.cmd), &range);
        }
        for (const auto& placeholder :
             {std::make_pair(showWdr, KEY_EMPTY1), std::make_pair(showBeaway, KEY_EMPTY2)}) {
            TiXmlElement* node = nullptr;
            getNodebyCmdId(expected.root(), placeholder.second, node);
            if (placeholder.first && node != nullptr) {
                DeleteNode(expected.root(), node);
            }
        }
        TiXmlPrinter printer;
        expected.doc.Accept(&printer);
        EXPECT_EQ(printer.CStr(), out) << text;
    }
}

TEST_F(DynamicStyleTest, DeeplyNestedStyleIsRefusedOnASmallStack)
{
    std::string style;
    // The elements are never closed, so each one nests inside the one before, 10000 levels deep.
    // Code that recursed once per level would need that many stack frames.
    for (int i = 0; i < 10000; ++i) {
        style += "<c id=\"49\">";
    }
    std::string out;
    std::string printed;
    // The callable writes to out and printed by reference, and both are read only after it has
    // returned. The assertion ends the test before those checks if the run did not complete.
    ASSERT_TRUE(testsupport::runOnSmallStack([&] {
        testing::internal::CaptureStdout();
        getDnaStyle(1, style.c_str(), out, true);
        printed = testing::internal::GetCapturedStdout();
    }));
    // The return value is not checked. The refusal shows in the report, which names the load step,
    // and in the output staying empty.
    EXPECT_NE(std::string::npos, printed.find("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"));
    EXPECT_EQ("", out);
}

} // namespace
