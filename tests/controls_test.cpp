// The shared description of the controls: what it reads from a style, and what a started controller
// adds to it (the ISP's ranges, the values now, the ISP commands of the map).
#include "Controls.h"

#include "ControllerHarness.h"
#include "KeyCodes.h"
#include "SensorFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace lifetest;

namespace
{

// The style of tests/data/controls_style.xml: every way the style bounds a key, and some ways it
// fails to. Key 49 (maximum shutter) and key 96 name no items of their own: the ISP lists a range
// of 49's command and none of 96's.
std::string styledStyle()
{
    std::ifstream in(SENSOR_SOURCE_DIR "/tests/data/controls_style.xml", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().empty()) {
        ADD_FAILURE() << "tests/data/controls_style.xml is missing or empty";
    }
    return text.str();
}

class ControlsTest : public KnownDeviceTest
{
};

std::vector<long long> values(const controls::Range& range)
{
    std::vector<long long> out;
    for (const controls::Item& item : range.items) {
        out.push_back(item.value);
    }
    return out;
}

TEST(ControlsStyle, ReadsEachElementWithItsOwnRange)
{
    std::vector<controls::Control> all;
    std::string why;
    ASSERT_TRUE(controls::readStyle(styledStyle(), all, why)) << why;
    std::vector<u32> keys;
    for (const controls::Control& control : all) {
        keys.push_back(control.key);
    }
    // The spin inside the combo is a control of its own, after the combo, as the library collects.
    EXPECT_EQ(keys, (std::vector<u32>{KEY_SCHEME_MODE, KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN,
                                      KEY_SCHEME_END_HOUR, KEY_SCHEME_END_MIN, KEY_BRIGHTNESS, 2306, 2384,
                                      2385, 49, 96, 113}));

    const controls::Control& brightness = all[5];
    EXPECT_EQ(brightness.label, "Brightness");
    EXPECT_EQ(brightness.tag, "slider");
    EXPECT_EQ(brightness.tab, "image");
    EXPECT_TRUE(brightness.hasStyleValue);
    EXPECT_EQ(brightness.styleValue, 50);
    ASSERT_TRUE(brightness.hasRange);
    EXPECT_EQ(brightness.range.kind, controls::Range::kSpan);
    EXPECT_EQ(brightness.range.min, 0);
    EXPECT_EQ(brightness.range.max, 100);
    EXPECT_EQ(brightness.range.step, 1);
    EXPECT_EQ(brightness.range.source, "style");
    EXPECT_EQ(all[6].range.step, 5);

    const controls::Control& mirror = all[7];
    EXPECT_EQ(mirror.group, "Orientation");
    ASSERT_TRUE(mirror.hasRange);
    ASSERT_EQ(mirror.range.kind, controls::Range::kItems);
    EXPECT_EQ(values(mirror.range), (std::vector<long long>{0, 1, 3})) << "the spin child is no item";
    EXPECT_EQ(mirror.range.items[1].name, "Horizontal");
    EXPECT_EQ(all[8].group, "Orientation");

    // Nothing live in a document alone: no value, no ISP range.
    EXPECT_FALSE(mirror.hasValue);
    EXPECT_FALSE(all[9].hasRange) << "49 names no items";
    EXPECT_FALSE(all[10].hasRange) << "min above max bounds nothing";
    EXPECT_FALSE(all[11].hasRange) << "a bound that is not a decimal number bounds nothing";
}

TEST(ControlsStyle, RefusesATextThatDoesNotParse)
{
    for (const char* text : {"", "<style><tab>", "not xml"}) {
        SCOPED_TRACE(text);
        std::vector<controls::Control> all(1);
        std::string why;
        EXPECT_FALSE(controls::readStyle(text, all, why));
        EXPECT_NE(why.find("does not parse"), std::string::npos) << why;
    }
}

TEST(ControlsRange, AllowsAndNamesValues)
{
    controls::Range span;
    span.min = -10;
    span.max = 20;
    span.step = 5;
    controls::Range items;
    items.kind = controls::Range::kItems;
    items.items = {{0, "Off"}, {4, "Strong"}, {2, ""}};
    struct Case {
        const char* name;
        const controls::Range& range;
        long long value;
        bool allowed;
        const char* itemName;
    };
    const Case cases[] = {
        {"span low end", span, -10, true, ""},    {"span on a step", span, 15, true, ""},
        {"span off a step", span, 12, false, ""}, {"span below", span, -15, false, ""},
        {"span above", span, 25, false, ""},      {"item", items, 4, true, "Strong"},
        {"unnamed item", items, 2, true, ""},     {"not an item", items, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controls::allows(c.range, c.value), c.allowed);
        EXPECT_EQ(controls::itemName(c.range, c.value), c.itemName);
    }
    EXPECT_EQ(controls::rangeText(span), "-10 to 20 in steps of 5");
    EXPECT_EQ(controls::rangeText(items), "one of 0 (Off), 4 (Strong), 2");
    long long value = -1;
    EXPECT_TRUE(controls::itemValue(items, "strong", value));
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(controls::itemValue(items, "Stron", value));
    EXPECT_FALSE(controls::itemValue(items, "", value)) << "the unnamed item is no name";
    EXPECT_EQ(controls::itemNames(items), (std::vector<std::string>{"Off", "Strong"}));
}

TEST_F(ControlsTest, StartedControllerAddsTheIspRangesAndTheValues)
{
    installStyle(styledStyle());
    Harness h;
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h->setParameter(KEY_BRIGHTNESS, 61, true), 0);

    controls::Description description;
    std::string why;
    ASSERT_TRUE(description.read(*h, why)) << why;

    const controls::Control* brightness = description.find(KEY_BRIGHTNESS);
    ASSERT_NE(brightness, nullptr);
    EXPECT_TRUE(brightness->hasValue);
    EXPECT_EQ(brightness->value, 61);
    EXPECT_EQ(brightness->range.source, "style");

    // 49 holds no items in the style: the ISP's range of its command stands in, without names.
    const controls::Control* shutter = description.find(49);
    ASSERT_NE(shutter, nullptr);
    ASSERT_TRUE(shutter->hasRange);
    EXPECT_EQ(shutter->range.source, "isp");
    EXPECT_EQ(values(shutter->range),
              (std::vector<long long>{1, 2, 4, 8, 16, 25, 30, 50, 60, 100, 120, 250}));
    EXPECT_EQ(shutter->range.items[0].name, "");
    EXPECT_EQ(shutter->value, 25);

    const controls::Control* backwards = description.find(96);
    ASSERT_NE(backwards, nullptr);
    EXPECT_FALSE(backwards->hasRange) << "neither the style nor the ISP bounds 96";
    controls::Range range;
    EXPECT_FALSE(description.rangeOf(*h, 96, range));

    // The layout is the library's factory set of this style.
    ASSERT_FALSE(description.layout().empty());
    EXPECT_EQ(description.layout().front().key, KEY_SCHEME_MODE);
}

TEST_F(ControlsTest, KeysOutsideTheStyleAskTheIspThroughTheMap)
{
    installStyle(styledStyle());
    Harness h;
    ASSERT_TRUE(h.start());
    controls::Description description;
    std::string why;
    ASSERT_TRUE(description.read(*h, why)) << why;
    EXPECT_EQ(description.find(50), nullptr);
    // The fixed shutter (50) is not in this style; the ISP lists a range of its command.
    controls::Range range;
    ASSERT_TRUE(description.rangeOf(*h, 50, range));
    EXPECT_EQ(range.source, "isp");
    EXPECT_TRUE(controls::allows(range, 250));
    EXPECT_FALSE(controls::allows(range, 251));
    EXPECT_EQ(controls::ispCommandOf(*h, KEY_WHITE_SWITCH), IA_CMD_WHITE_SWITCH)
        << "the white-light switch travels as command " << IA_CMD_WHITE_SWITCH;
    EXPECT_EQ(controls::ispCommandOf(*h, 0xfffffu), 0xfffffu) << "no row: the key itself";
}

TEST_F(ControlsTest, AStoppedControllerHasNoDescription)
{
    Harness h;
    controls::Description description;
    std::string why;
    EXPECT_FALSE(description.read(*h, why));
    EXPECT_FALSE(why.empty());
}

} // namespace
