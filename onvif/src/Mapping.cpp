// The ONVIF imaging fields and the keys that hold them: one table, each row with its conversion both ways.
#include "Mapping.h"

#include "Namespaces.h"
#include "Xml.h"

#include "SensorKeys.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace sensoronvif
{
namespace mapping
{

namespace
{

// How a field's ONVIF value and its key's value convert into each other.
enum class Conversion {
    Plain,   // the key's own number (the style's unit: levels 0 to 100, iris steps)
    Normal,  // 0.0 to 1.0 across the key's range
    Offset,  // -1.0 to +1.0 across the key's range
    Shutter, // microseconds: the key holds N of the 1/N s ladder
    Metres,  // metres: the key holds centimetres
    Seconds, // xs:duration: the key holds seconds
    Mode,    // a name of the row's name table
    Const,   // fixed text (a boundary type); no key
};

// An ONVIF name and the key value it stands for; a value may have no name (left out) and a name
// several values (any of them reads as the name).
struct Name {
    const char* onvif;
    int value;
};
// The pointer is not owned: it refers to one of the static tables below, so a row can carry a
// table of any length.
struct Names {
    const Name* rows;
    size_t count;
};
// The count comes from sizeof, so the argument must be the array itself; a pointer would compile
// and give a wrong count.
#define NAMES(table)                                                                                         \
    Names                                                                                                    \
    {                                                                                                        \
        table, sizeof table / sizeof table[0]                                                                \
    }

constexpr Name kOnOff[] = {{"OFF", 0}, {"ON", 1}};
// Both 1 and 2 read as ON. Writing ON keeps 2 if the key holds it; otherwise the first allowed row
// wins, so 1 is preferred over 2.
constexpr Name kWdr[] = {{"OFF", 0}, {"ON", 1}, {"ON", 2}};
constexpr Name kExposure[] = {{"AUTO", 0}, {"MANUAL", 1}};
constexpr Name kIrCut[] = {{"AUTO", 0}, {"ON", 1}, {"OFF", 2}};
constexpr Name kWhiteBalance[] = {{"AUTO", 0}, {"MANUAL", 1}};
// Value 1 has no name here. A key holding it yields no AutoFocusMode text, and since that row is
// required, settings() then leaves out the whole Focus group.
constexpr Name kFocus[] = {{"MANUAL", 0}, {"AUTO", 2}};

// Ties one ONVIF field to one key. settings() and requestedPairs() work with the setting path,
// options() with the option path; names is read for Mode rows and constant for Const rows.
struct Row {
    // A '#' suffix tells apart two elements that share a tag. It exists only in paths: write()
    // cuts it off before output.
    const char* setting; // path below ImagingSettings20
    // Two rows may share an option path, as the ToOff and ToOn rows do; collect() then writes
    // identical leaves once.
    const char* option;  // path below ImagingOptions20
    u32 key;             // 0 for Const rows
    Conversion conversion;
    // Applied in collect(): if Exposure/Mode yields nothing, for instance, Exposure/Gain and the
    // other Exposure leaves go too.
    bool required;        // its parent element is left out without it
    Names names;          // Mode rows
    const char* constant; // Const rows
};

constexpr Names kNoNames{nullptr, 0};
// The text after '#' must be spelled exactly like the BoundaryType value, because requestLeaves()
// builds the same suffix from the request's text.
#define IR_OFF(leaf) "Extension/Extension/IrCutFilterAutoAdjustment#ToOff/" leaf
#define IR_ON(leaf) "Extension/Extension/IrCutFilterAutoAdjustment#ToOn/" leaf
#define IR_OPT(leaf) "Extension/Extension/IrCutFilterAutoAdjustment/" leaf
#define EXT3(leaf) "Extension/Extension/Extension/" leaf

// In the schema's element order: answers are written in table order.
// clang-format off
const Row kRows[] = {
    {"BacklightCompensation/Mode",  "BacklightCompensation/Mode",  KEY_BLC_SWITCH,  Conversion::Mode,  true,  NAMES(kOnOff), nullptr},
    {"BacklightCompensation/Level", "BacklightCompensation/Level", KEY_BLC_STRG,    Conversion::Plain, false, kNoNames, nullptr},
    {"Brightness",                  "Brightness",                  KEY_BRIGHTNESS,  Conversion::Plain, false, kNoNames, nullptr},
    {"ColorSaturation",             "ColorSaturation",             KEY_SATURATION,  Conversion::Plain, false, kNoNames, nullptr},
    {"Contrast",                    "Contrast",                    KEY_CONTRAST,    Conversion::Plain, false, kNoNames, nullptr},
    {"Exposure/Mode",               "Exposure/Mode",               KEY_EXPOSE_MODE, Conversion::Mode,  true,  NAMES(kExposure), nullptr},
    {"Exposure/MaxExposureTime",    "Exposure/MaxExposureTime",    KEY_MAX_SHUTTER, Conversion::Shutter, false, kNoNames, nullptr},
    {"Exposure/MaxGain",            "Exposure/MaxGain",            KEY_MAX_GAIN,    Conversion::Plain, false, kNoNames, nullptr},
    {"Exposure/ExposureTime",       "Exposure/ExposureTime",       KEY_FIX_SHUTTER, Conversion::Shutter, false, kNoNames, nullptr},
    {"Exposure/Gain",               "Exposure/Gain",               KEY_FIX_GAIN,    Conversion::Plain, false, kNoNames, nullptr},
    {"Exposure/Iris",               "Exposure/Iris",               KEY_IRIS_POSITION, Conversion::Plain, false, kNoNames, nullptr},
    {"Focus/AutoFocusMode",         "Focus/AutoFocusModes",        KEY_AUTO_FOCUS_MODE, Conversion::Mode, true, NAMES(kFocus), nullptr},
    {"Focus/NearLimit",             "Focus/NearLimit",             KEY_AUTO_FOCUS_NEAR_LIMIT, Conversion::Metres, false, kNoNames, nullptr},
    {"IrCutFilter",                 "IrCutFilterModes",            KEY_DN_MODE,     Conversion::Mode,  false, NAMES(kIrCut), nullptr},
    {"Sharpness",                   "Sharpness",                   KEY_SHARPNESS,   Conversion::Plain, false, kNoNames, nullptr},
    {"WideDynamicRange/Mode",       "WideDynamicRange/Mode",       KEY_WDR_MODE,    Conversion::Mode,  true,  NAMES(kWdr), nullptr},
    {"WideDynamicRange/Level",      "WideDynamicRange/Level",      KEY_WDR_STRG,    Conversion::Plain, false, kNoNames, nullptr},
    {"WhiteBalance/Mode",           "WhiteBalance/Mode",           KEY_WB_MODE,     Conversion::Mode,  true,  NAMES(kWhiteBalance), nullptr},
    {"WhiteBalance/CrGain",         "WhiteBalance/YrGain",         KEY_R_GAIN,      Conversion::Plain, false, kNoNames, nullptr},
    {"WhiteBalance/CbGain",         "WhiteBalance/YbGain",         KEY_B_GAIN,      Conversion::Plain, false, kNoNames, nullptr},
    {"Extension/ImageStabilization/Mode",  "Extension/ImageStabilization/Mode",  KEY_ANTI_SHAKE_SWITCH, Conversion::Mode, true, NAMES(kOnOff), nullptr},
    {"Extension/ImageStabilization/Level", "Extension/ImageStabilization/Level", KEY_ANTI_SHAKE_STRG, Conversion::Plain, false, kNoNames, nullptr},
    // The filter goes off (night) at the day-to-night threshold and on (day) at the night-to-day one.
    {IR_OFF("BoundaryType"),   IR_OPT("BoundaryType"),      0,           Conversion::Const,   true,  kNoNames, "ToOff"},
    {IR_ON("BoundaryType"),    IR_OPT("BoundaryType"),      0,           Conversion::Const,   true,  kNoNames, "ToOn"},
    {IR_OFF("BoundaryOffset"), IR_OPT("BoundaryOffset"),    KEY_DTN_THR, Conversion::Offset,  false, kNoNames, nullptr},
    {IR_ON("BoundaryOffset"),  IR_OPT("BoundaryOffset"),    KEY_NTD_THR, Conversion::Offset,  false, kNoNames, nullptr},
    {IR_OFF("ResponseTime"),   IR_OPT("ResponseTimeRange"), KEY_DELAY,   Conversion::Seconds, false, kNoNames, nullptr},
    {IR_ON("ResponseTime"),    IR_OPT("ResponseTimeRange"), KEY_DELAY,   Conversion::Seconds, false, kNoNames, nullptr},
    {EXT3("Defogging/Mode"),       EXT3("DefoggingOptions/Mode"),       KEY_DEFLG_SWITCH, Conversion::Mode,   true,  NAMES(kOnOff), nullptr},
    {EXT3("Defogging/Level"),      EXT3("DefoggingOptions/Level"),      KEY_DEFLG_STRG,   Conversion::Normal, false, kNoNames, nullptr},
    {EXT3("NoiseReduction/Level"), EXT3("NoiseReductionOptions/Level"), KEY_3D_NR_STRG_M, Conversion::Normal, true,  kNoNames, nullptr},
};
// clang-format on

// A key's live state: its range and value, when the style offers it.
struct KeyState {
    // While this is false the other members carry no meaning, and callers must not convert with
    // them.
    bool available = false;
    controls::Range range;
    // For an item list these are the smallest and largest item, so not every number between them
    // need be allowed; controls::allows() on the range decides that.
    long long min = 0, max = 0;
    // Separate from available: a key whose value could not be read still has a range, so it shows
    // in options() but not in settings().
    bool hasValue = false;
    int value = 0;
};

// Looks the key up in the style, then its range, then its current value. A key of 0, a key the
// style lacks, a failed range lookup or an empty item list all return a state with available
// false.
KeyState stateOf(Live& live, u32 key)
{
    KeyState s;
    if (key == 0 || live.description.find(key) == nullptr)
        return s;
    if (!live.description.rangeOf(live.controller, key, s.range))
        return s;
    if (s.range.kind == controls::Range::kItems) {
        // Must come before front(), which is undefined on an empty list.
        if (s.range.items.empty())
            return s;
        s.min = s.max = s.range.items.front().value;
        for (const controls::Item& item : s.range.items) {
            s.min = std::min(s.min, item.value);
            s.max = std::max(s.max, item.value);
        }
    } else {
        s.min = s.range.min;
        s.max = s.range.max;
    }
    s.hasValue = live.controller.getParameter(static_cast<int>(key), s.value);
    s.available = true;
    return s;
}

// The group a path belongs to: "Exposure/Iris" gives "Exposure", and a top-level field such as
// "Brightness" gives an empty string.
std::string parentOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string seconds(long long n)
{
    return "PT" + std::to_string(n) + "S";
}

// The divisor for Normal and Offset. A range with a single value would give 0, so 1.0 stands in;
// the value then converts to 0 or -1 instead of dividing by zero.
double span(const KeyState& s)
{
    return s.max > s.min ? static_cast<double>(s.max - s.min) : 1.0;
}

// The ONVIF text of a key value; empty when the row's conversion cannot express it.
std::string toOnvif(const Row& row, const KeyState& s, long long v)
{
    switch (row.conversion) {
    case Conversion::Plain:
        return xml::number(static_cast<double>(v));
    case Conversion::Normal:
        // With a range of 0 to 255, 51 becomes 51 / 255 = 0.2.
        return xml::number((v - s.min) / span(s));
    case Conversion::Offset:
        // With a range of 0 to 100, 25 becomes 2 * 25 / 100 - 1 = -0.5, the midpoint 50 becomes 0
        // and 100 becomes 1.
        return xml::number(2.0 * (v - s.min) / span(s) - 1.0);
    case Conversion::Shutter:
        // N = 50 means 1/50 s, so 1e6 / 50 = 20000 microseconds. Zero or less has no exposure
        // time, and the check also keeps the division valid.
        return v > 0 ? xml::number(1e6 / static_cast<double>(v)) : std::string();
    case Conversion::Metres:
        return xml::number(v / 100.0);
    case Conversion::Seconds:
        return v >= 0 ? seconds(v) : std::string();
    case Conversion::Mode:
        // Compares by value, so several values can give one name. A value without a name falls
        // through to the empty text, which settings() takes as "leave the field out".
        for (size_t i = 0; i < row.names.count; ++i) {
            if (row.names.rows[i].value == v)
                return row.names.rows[i].onvif;
        }
        return std::string();
    case Conversion::Const:
        return row.constant;
    }
    return std::string();
}

// The option leaves of one row: a range, the offered names, or a flag that the field is adjustable.
void optionLeaves(const Row& row, const KeyState& s, std::vector<Leaf>& out)
{
    std::string path = row.option;
    auto range = [&](const std::string& lo, const std::string& hi) {
        out.push_back({path + "/Min", lo});
        out.push_back({path + "/Max", hi});
    };
    switch (row.conversion) {
    case Conversion::Plain:
        range(xml::number(s.min), xml::number(s.max));
        break;
    case Conversion::Metres:
        range(xml::number(s.min / 100.0), xml::number(s.max / 100.0));
        break;
    case Conversion::Shutter:
        // The reciprocal turns the order round: the largest N is the shortest time. A key range of
        // 25 to 10000 gives Min 100 and Max 40000 microseconds. A lower end of 0 would divide by
        // zero, so no range is written then.
        if (s.min > 0)
            range(xml::number(1e6 / s.max), xml::number(1e6 / s.min));
        break;
    case Conversion::Seconds:
        range(seconds(s.min), seconds(s.max));
        break;
    case Conversion::Normal:
    case Conversion::Offset:
        // The scale is fixed by the conversion (0 to 1, or -1 to +1), so only the fact that the
        // field can be adjusted is reported, not the key's range.
        out.push_back({path, "true"});
        break;
    case Conversion::Const:
        out.push_back({path, row.constant});
        break;
    case Conversion::Mode: {
        std::set<std::string> named;
        for (size_t i = 0; i < row.names.count; ++i) {
            const Name& n = row.names.rows[i];
            // The range is tested before the name is recorded, so ON is still offered where only
            // WDR value 2 is allowed. The set keeps a name with several allowed values from being
            // listed twice.
            if (controls::allows(s.range, n.value) && named.insert(n.onvif).second)
                out.push_back({path, n.onvif});
        }
        break;
    }
    }
}

// Leaves of every row (through produce), without the groups whose required row produced nothing
// and without Const rows whose group holds nothing else.
template <typename Produce> std::vector<Leaf> collect(Live& live, Produce produce, bool optionPaths)
{
    // One slot per row keeps the output in table order, although Const rows are filled in a later
    // pass than the others.
    std::vector<std::vector<Leaf>> perRow(sizeof kRows / sizeof kRows[0]);
    // filled holds groups by setting path, whichever paths are being produced, since the ToOff and
    // ToOn groups can only be told apart there. dropped holds groups in the path form of the
    // output, because it is matched against finished leaves.
    std::set<std::string> filled, dropped;
    for (size_t i = 0; i < perRow.size(); ++i) {
        const Row& row = kRows[i];
        // A Const row cannot be judged yet: whether its group holds anything else is known only
        // after this pass.
        if (row.conversion == Conversion::Const)
            continue;
        KeyState s = stateOf(live, row.key);
        if (s.available)
            produce(row, s, perRow[i]);
        if (!perRow[i].empty())
            filled.insert(parentOf(row.setting));
    }
    for (size_t i = 0; i < perRow.size(); ++i) {
        const Row& row = kRows[i];
        std::string group = parentOf(row.setting);
        // The empty KeyState is enough because both producers use just the row's constant for
        // Const rows. Without an offset or response time in its group, the boundary type is not
        // produced, and as a required row it marks the group as dropped.
        if (row.conversion == Conversion::Const && filled.count(group) != 0)
            produce(row, KeyState(), perRow[i]);
        if (row.required && perRow[i].empty())
            dropped.insert(parentOf(optionPaths ? row.option : row.setting));
    }
    std::vector<Leaf> out;
    std::set<std::pair<std::string, std::string>> seen;
    for (const std::vector<Leaf>& leaves : perRow) {
        for (const Leaf& leaf : leaves) {
            bool inDropped = false;
            // The added slash makes this match whole path segments: "Focus/" covers the leaves
            // below Focus, but not another element whose name merely starts with Focus.
            for (const std::string& d : dropped)
                inDropped |= leaf.path.compare(0, d.size() + 1, d + "/") == 0;
            // Path and text are compared together. The shared ResponseTimeRange limits of ToOff
            // and ToOn collapse into one pair, while several mode names under one path all stay.
            if (!inDropped && seen.insert({leaf.path, leaf.text}).second)
                out.push_back(leaf);
        }
    }
    return out;
}

// A number of an xs:float field: the whole text, finite.
bool readNumber(const std::string& text, double& out)
{
    // On empty text strtod stops where it began, which is also the end of the text, so the check
    // below would accept it as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // Comparing the stop position with the full length refuses trailing characters such as "50%";
    // isfinite refuses the "inf" and "nan" that strtod accepts.
    return end == text.c_str() + text.size() && std::isfinite(out);
}

// An xs:duration of whole seconds: PnDTnHnMnS, each part optional, no sign, no years or months.
bool readDuration(const std::string& text, long long& out)
{
    // The shortest valid form has three characters, such as "P1D".
    if (text.size() < 3 || text[0] != 'P' || text.size() > 32)
        return false;
    double total = 0;
    bool inTime = false, any = false;
    size_t i = 1;
    while (i < text.size()) {
        if (text[i] == 'T') {
            if (inTime)
                return false;
            inTime = true;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.'))
            ++j;
        // Refuses a unit without digits and digits without a unit; the second test also keeps
        // text[j] below within the text.
        if (j == i || j == text.size())
            return false;
        double n = std::atof(text.substr(i, j - i).c_str());
        char unit = text[j];
        // The T decides what a letter means: "PT1M" is 60 seconds, while the M of "P1M" would be a
        // month and is refused.
        if (!inTime && unit == 'D')
            total += n * 86400;
        else if (inTime && unit == 'H')
            total += n * 3600;
        else if (inTime && unit == 'M')
            total += n * 60;
        else if (inTime && unit == 'S')
            total += n;
        else
            return false;
        any = true;
        i = j + 1;
    }
    // "PT1M30S" adds up to 90. "PT0.5S" rounds to 1, is half a second away from it and is refused
    // below. out is written even when the result is false.
    out = std::llround(total);
    return any && std::fabs(total - static_cast<double>(out)) < 1e-3 && total < 1e9;
}

// An integer key value of a converted number: within a thousandth of a whole value.
bool wholeValue(double v, long long& out)
{
    // Has to come before llround, whose result is unspecified when the number does not fit. The
    // limit also keeps accepted values within a 32-bit int.
    if (!std::isfinite(v) || std::fabs(v) > 2e9)
        return false;
    out = std::llround(v);
    // The tolerance absorbs floating-point error but does not round to the nearest step: on a
    // range of 0 to 100, a Normal value of 0.33 gives 33, while 0.335 gives 33.5 and is refused.
    return std::fabs(v - static_cast<double>(out)) < 1e-3;
}

// The key value for the ONVIF text of a field; false when no value of the key stands for it.
bool fromOnvif(const Row& row, const KeyState& s, const std::string& text, long long& v)
{
    double x = 0;
    switch (row.conversion) {
    case Conversion::Const:
        return false;
    case Conversion::Mode: {
        // A name the key already holds keeps its value (ON keeps the WDR kind in use).
        if (s.hasValue && toOnvif(row, s, s.value) == text) {
            // Taken without asking controls::allows(), since the key already holds this value.
            v = s.value;
            return true;
        }
        for (size_t i = 0; i < row.names.count; ++i) {
            // Table order is the order of preference, and a value outside the range is passed over
            // for the next one with the same name.
            if (text == row.names.rows[i].onvif && controls::allows(s.range, row.names.rows[i].value)) {
                v = row.names.rows[i].value;
                return true;
            }
        }
        return false;
    }
    case Conversion::Seconds:
        // readDuration must run first, as it sets the v that the range check reads.
        return readDuration(text, v) && controls::allows(s.range, v);
    default:
        break;
    }
    if (!readNumber(text, x))
        return false;
    bool whole = false;
    switch (row.conversion) {
    case Conversion::Plain:
        whole = wholeValue(x, v);
        break;
    case Conversion::Normal:
        // The bounds on x are tested first, so a number outside 0 to 1 is never scaled. This is
        // the inverse of toOnvif(): 0.2 on a range of 0 to 255 gives 51.
        whole = x >= 0 && x <= 1 && wholeValue(s.min + x * span(s), v);
        break;
    case Conversion::Offset:
        // The inverse of toOnvif(): -0.5 on a range of 0 to 100 gives 0.5 / 2 * 100 = 25.
        whole = x >= -1 && x <= 1 && wholeValue(s.min + (x + 1) / 2 * span(s), v);
        break;
    case Conversion::Metres:
        whole = wholeValue(x * 100, v);
        break;
    // 8333.33 gives 120.00005, rounded to 120; 1e6 / 120 is 8333.333, close enough. 15000 gives
    // 67, but 1e6 / 67 is about 14925, so it is refused. The comparison with x is needed because
    // rounding alone would accept any time.
    case Conversion::Shutter:
        // On the ladder: 1e6 / N microseconds, within a ten-thousandth.
        whole = x > 0 && wholeValue(std::round(1e6 / x), v) && v > 0 && std::fabs(1e6 / v - x) <= x * 1e-4;
        break;
    default:
        break;
    }
    // The final test for numeric fields: a whole number can still lie outside the key's limits or
    // between two listed items. whole goes first because v may not have been set.
    return whole && controls::allows(s.range, v);
}

// A request's leaf elements as paths in the table's form; the boundary type of an
// IrCutFilterAutoAdjustment becomes its path suffix. False when an element is not of the schema's
// namespace.
bool requestLeaves(const TiXmlElement& parent, const std::string& prefix, std::vector<Leaf>& out,
                   std::string& stray)
{
    for (const TiXmlElement* e = parent.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        std::string name = xml::localName(*e);
        if (xml::namespaceOf(*e) != ns::kSchema) {
            // Carries the full path so that the refusal can name the element.
            stray = prefix + name;
            return false;
        }
        if (name == "IrCutFilterAutoAdjustment") {
            const TiXmlElement* type = xml::child(*e, ns::kSchema, "BoundaryType");
            // With BoundaryType absent or unknown, the suffix matches no row, so requestedPairs()
            // refuses the leaves below this element.
            name += "#" + (type != nullptr ? xml::text(*type) : std::string());
        }
        // Any element without child elements counts as a leaf, so an empty container such as Focus
        // becomes the path "Focus", which names no row and is refused.
        if (e->FirstChildElement() == nullptr)
            out.push_back({prefix + name, xml::text(*e)});
        else if (!requestLeaves(*e, prefix + name + "/", out, stray))
            return false;
    }
    return true;
}

// Whether a request leaf path names the row: "Common" stands for both boundary types.
bool names(const Row& row, const std::string& path)
{
    if (path == row.setting)
        return true;
    const std::string common = "IrCutFilterAutoAdjustment#Common/";
    size_t at = path.find(common);
    if (at == std::string::npos)
        return false;
    // "#Common/BoundaryOffset" thus names both offset rows and sets both thresholds, while
    // "#Common/ResponseTime" names two rows that share one key.
    for (const char* type : {"IrCutFilterAutoAdjustment#ToOff/", "IrCutFilterAutoAdjustment#ToOn/"}) {
        // A fresh copy for each type, because replace() changes the string it works on.
        std::string named = path;
        if (named.replace(at, common.size(), type) == row.setting)
            return true;
    }
    return false;
}

Fault refuse(const std::string& field, const std::string& why)
{
    return invalidArgValFault("ter:SettingsInvalid", field + ": " + why);
}

// An element while nest() builds the output. Container nodes use children and leaf nodes use text;
// a parent owns its children.
struct TreeNode {
    std::string name;
    std::string text;
    bool leaf = false;
    std::vector<std::unique_ptr<TreeNode>> children;
};

void write(const TreeNode& node, const char* prefix, std::string& out)
{
    // Removes the '#ToOff' or '#ToOn' suffix, which is not part of the element name. Without a
    // '#', find() gives npos and the whole name is kept. The prefix is put in front as it stands,
    // so it must bring its own colon.
    std::string tag = prefix + node.name.substr(0, node.name.find('#'));
    if (node.leaf) {
        out += "<" + tag + ">" + xml::escape(node.text) + "</" + tag + ">";
        return;
    }
    out += "<" + tag + ">";
    for (const auto& c : node.children)
        write(*c, prefix, out);
    out += "</" + tag + ">";
}

} // namespace

std::vector<Leaf> settings(Live& live)
{
    return collect(
        live,
        [](const Row& row, const KeyState& s, std::vector<Leaf>& out) {
            // Comes first because a Const row arrives with an empty KeyState and has no value to
            // convert.
            if (row.conversion == Conversion::Const) {
                out.push_back({row.setting, row.constant});
                return;
            }
            // An unreadable value and one that has no ONVIF form end the same way: no leaf, and
            // for a required row no group.
            std::string text = s.hasValue ? toOnvif(row, s, s.value) : std::string();
            if (!text.empty())
                out.push_back({row.setting, text});
        },
        false);
}

std::vector<Leaf> options(Live& live)
{
    return collect(
        live, [](const Row& row, const KeyState& s, std::vector<Leaf>& out) { optionLeaves(row, s, out); },
        true);
}

// Translates a request into key values without applying them. The first problem ends the work with
// fault set; pairs may then already hold entries from earlier leaves, so it is usable only after a
// true result. Pairs follow the order of the request.
bool requestedPairs(Live& live, const TiXmlElement& request, std::vector<KeyVal>& pairs, Fault& fault)
{
    std::vector<Leaf> leaves;
    std::string stray;
    if (!requestLeaves(request, "", leaves, stray)) {
        fault = refuse(stray, "not an element of the ONVIF schema");
        return false;
    }
    // The value chosen so far for each key, needed because different fields can share one. ToOff
    // and ToOn response times both use KEY_DELAY: PT5S twice gives one pair, PT5S and PT10S are
    // refused.
    std::map<u32, long long> wanted;
    for (const Leaf& leaf : leaves) {
        bool known = false;
        // Runs through the whole table without stopping at a match, since a "Common" path names
        // two rows.
        for (const Row& row : kRows) {
            if (!names(row, leaf.path))
                continue;
            known = true;
            if (row.conversion == Conversion::Const) {
                // A boundary type sets no key and is only checked. "Common" is accepted for both
                // rows because names() matched it to each of them.
                if (leaf.text != row.constant && leaf.text != "Common") {
                    fault = refuse(leaf.path, "boundary type " + leaf.text + " is not offered");
                    return false;
                }
                continue;
            }
            KeyState s = stateOf(live, row.key);
            long long v = 0;
            if (!s.available) {
                fault = refuse(leaf.path, "this video source has no such setting");
                return false;
            }
            if (!fromOnvif(row, s, leaf.text, v)) {
                fault = refuse(leaf.path, "\"" + leaf.text + "\" is outside what this video source allows");
                return false;
            }
            auto it = wanted.find(row.key);
            if (it != wanted.end() && it->second != v) {
                fault = refuse(leaf.path, "two different values for one setting");
                return false;
            }
            if (it == wanted.end()) {
                wanted.emplace(row.key, v);
                pairs.push_back({row.key, static_cast<u32>(v)});
            }
        }
        // A field the table does not know fails the request instead of being skipped, so the
        // caller learns that it was not applied.
        if (!known) {
            fault = refuse(leaf.path, "this device cannot set it");
            return false;
        }
    }
    return true;
}

// Turns flat paths into nested elements: leaves that share leading segments end up in the same
// container, placed where its first leaf appeared. Leaf order therefore determines element order.
std::string nest(const std::vector<Leaf>& leaves, const char* prefix)
{
    TreeNode root;
    for (const Leaf& leaf : leaves) {
        TreeNode* node = &root;
        size_t from = 0;
        while (true) {
            size_t slash = leaf.path.find('/', from);
            std::string segment =
                leaf.path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            if (slash == std::string::npos) {
                // A leaf always gets a new node, so repeated paths, such as the OFF and ON of one
                // option, become sibling elements.
                auto n = std::make_unique<TreeNode>();
                n->name = segment;
                n->text = leaf.text;
                n->leaf = true;
                node->children.push_back(std::move(n));
                break;
            }
            TreeNode* next = nullptr;
            for (const auto& c : node->children) {
                // The name still has its '#' suffix here, which keeps ToOff and ToOn as two
                // containers although both are written with the same tag.
                if (!c->leaf && c->name == segment)
                    next = c.get();
            }
            if (next == nullptr) {
                node->children.push_back(std::make_unique<TreeNode>());
                next = node->children.back().get();
                next->name = segment;
            }
            // The pointer stays valid when a children vector grows, because the vector moves the
            // unique_ptrs and not the nodes.
            node = next;
            from = slash + 1;
        }
    }
    std::string out;
    // The root only holds the top-level elements and has no name, so its children are written and
    // it is not.
    for (const auto& c : root.children)
        write(*c, prefix, out);
    return out;
}

} // namespace mapping
} // namespace sensoronvif
