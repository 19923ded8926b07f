// The live description of a started controller's controls, read through the public interface.
#include "Controls.h"

#include "SensorFile.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

namespace controls
{

namespace
{

// Style numbers are 32-bit words, signed or not.
constexpr long long kLowest = -0x80000000LL;
constexpr long long kHighest = 0xffffffffLL;
constexpr char kGroupTag[] = "group";

// The whole text must be one decimal number: "12" passes, "12px" does not. On failure out is not
// written, so a caller's default such as styleValue 0 or step 1 survives a missing attribute.
bool readNumber(const char* text, long long& out)
{
    // An empty text has to be refused here, since strtoll would return 0 with end on the
    // terminator and it would pass as the number 0.
    if (text == nullptr || *text == '\0' || *text == ' ') {
        return false;
    }
    // strtoll sets errno on overflow but never clears it, so a value left by an earlier call would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < kLowest || value > kHighest) {
        return false;
    }
    out = value;
    return true;
}

std::string attribute(const TiXmlElement& element, const char* name)
{
    // Attribute gives null for a missing attribute, which must not reach std::string; missing and
    // empty look the same to callers.
    const char* text = element.Attribute(name);
    return text != nullptr ? text : "";
}

// A control's own range: min and max (and a positive step), else the index of its options. An
// option child with an id of its own is a control, not an item.
bool elementRange(const TiXmlElement& element, Range& range)
{
    range.source = "style";
    if (readNumber(element.Attribute("min"), range.min) && readNumber(element.Attribute("max"), range.max)) {
        range.kind = Range::kSpan;
        // A zero or negative step may already be stored when the test fails, so it is set back to
        // 1; allows takes a remainder by it.
        if (!readNumber(element.Attribute("step"), range.step) || range.step <= 0) {
            range.step = 1;
        }
        // With min above max the element counts as unbounded, and its children are not tried as
        // items.
        return range.min <= range.max;
    }
    range.kind = Range::kItems;
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        long long index = 0;
        // Children without a numeric index are skipped whatever their tag. Equal indexes are all
        // kept, and the lookups below take the first.
        if (child->Attribute("id") == nullptr && readNumber(child->Attribute("index"), index)) {
            range.items.push_back({index, attribute(*child, "name")});
        }
    }
    return !range.items.empty();
}

Control readControl(const TiXmlElement& element, u32 key, const std::string& tab, const std::string& group)
{
    Control control;
    control.key = key;
    // Provisional: readStyle leaves the key here, while Description::read puts in the command from
    // the controller's map.
    control.ispCmd = key;
    control.tag = element.Value();
    control.label = attribute(element, "name");
    control.tab = tab;
    control.group = group;
    control.hasStyleValue = readNumber(element.Attribute("value"), control.styleValue);
    control.hasRange = elementRange(element, control.range);
    if (!control.hasRange) {
        // elementRange can fail after writing part of the range, for example min 10 and max 5, so
        // those leftovers are dropped.
        control.range = Range();
    }
    return control;
}

// Every element with a key under parent, depth first, as the library collects parameters.
void collect(const TiXmlElement& parent, const std::string& tab, const std::string& group,
             std::vector<Control>& out)
{
    for (const TiXmlElement* element = parent.FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        long long id = 0;
        // Keys are unsigned, so a negative id is refused rather than wrapped: -1 would become
        // 4294967295.
        if (readNumber(element->Attribute("id"), id) && id >= 0) {
            out.push_back(readControl(*element, static_cast<u32>(id), tab, group));
        }
        // The new group name holds for the children only; a group element that has an id itself is
        // listed under the outer group. Nested groups replace the name, they do not join it.
        const std::string inner =
            std::string(element->Value()) == kGroupTag ? attribute(*element, "name") : group;
        // The descent also goes into elements that were just listed, which is how an option with
        // its own id under a combo becomes a control.
        collect(*element, tab, inner, out);
    }
}

bool parseDocument(const std::string& text, TiXmlDocument& document, std::string& why)
{
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // A document can parse without error and still hold no element, a lone comment for instance,
    // so the root is tested as well.
    if (document.Error() || document.RootElement() == nullptr) {
        why =
            std::string("the style does not parse: ") + (document.Error() ? document.ErrorDesc() : "no root");
        return false;
    }
    return true;
}

void collectTabs(const TiXmlElement& root, std::vector<Control>& out)
{
    out.clear();
    for (const TiXmlElement* tab = root.FirstChildElement(); tab != nullptr;
         tab = tab->NextSiblingElement()) {
        // Collection starts at the tab's children, so an id on the tab itself is not read.
        collect(*tab, attribute(*tab, "key"), "", out);
    }
}

} // namespace

bool allows(const Range& range, long long value)
{
    if (range.kind == Range::kItems) {
        for (const Item& item : range.items) {
            if (item.value == value) {
                return true;
            }
        }
        return false;
    }
    // The bounds are tested first, so the remainder is never taken of a negative difference. With
    // min 1, max 10 and step 3, 7 is allowed (6 % 3 = 0) and 8 is not (7 % 3 = 1). The step must
    // not be 0.
    return value >= range.min && value <= range.max && (value - range.min) % range.step == 0;
}

std::string rangeText(const Range& range)
{
    if (range.kind == Range::kItems) {
        std::string text = "one of";
        for (std::size_t i = 0; i < range.items.size(); ++i) {
            text += (i == 0 ? " " : ", ") + std::to_string(range.items[i].value);
            if (!range.items[i].name.empty()) {
                text += " (" + range.items[i].name + ")";
            }
        }
        return text;
    }
    std::string text = std::to_string(range.min) + " to " + std::to_string(range.max);
    if (range.step != 1) {
        text += " in steps of " + std::to_string(range.step);
    }
    return text;
}

bool itemValue(const Range& range, const std::string& name, long long& value)
{
    const auto same = [](const std::string& a, const std::string& b) {
        // Sizes are compared first because std::equal reads as many characters from b as a has.
        // The casts matter since tolower is undefined for negative char values.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    // An empty name would otherwise match the first unnamed item, and items from the ISP are all
    // unnamed.
    if (range.kind != Range::kItems || name.empty()) {
        return false;
    }
    for (const Item& item : range.items) {
        if (same(item.name, name)) {
            value = item.value;
            return true;
        }
    }
    return false;
}

std::vector<std::string> itemNames(const Range& range)
{
    std::vector<std::string> names;
    if (range.kind == Range::kItems) {
        for (const Item& item : range.items) {
            if (!item.name.empty()) {
                names.push_back(item.name);
            }
        }
    }
    return names;
}

std::string itemName(const Range& range, long long value)
{
    if (range.kind == Range::kItems) {
        for (const Item& item : range.items) {
            if (item.value == value) {
                // An unnamed item also gives an empty string, so an empty result does not prove
                // the value is outside the range.
                return item.name;
            }
        }
    }
    return std::string();
}

bool readStyle(const std::string& text, std::vector<Control>& out, std::string& why)
{
    TiXmlDocument document;
    if (!parseDocument(text, document, why)) {
        return false;
    }
    // Reached only after a good parse, so out keeps its old content on failure. The controls hold
    // copies of the strings and outlive the document.
    collectTabs(*document.RootElement(), out);
    return true;
}

u32 ispCommandOf(const ISensorController& controller, u32 key)
{
    const keycmd* map = controller.keyCmdMap();
    // The first row with the key wins; a null map skips the loop and the key serves as its own
    // command.
    for (int i = 0; map != nullptr && i < controller.keyCmdRows(); ++i) {
        if (map[i].key == key) {
            return map[i].ia_cmd;
        }
    }
    return key;
}

bool ispRange(ISensorController& controller, u32 ispCmd, Range& out)
{
    int def = 0;
    std::string items;
    if (!controller.getSensorParamRange(static_cast<int>(ispCmd), def, items)) {
        return false;
    }
    // Filled locally so that out changes only on success.
    Range range;
    range.kind = Range::kItems;
    range.source = "isp";
    std::istringstream words(items);
    std::string word;
    while (words >> word) {
        long long item = 0;
        // Words that are not numbers are passed over: "1 2 x 4" gives the items 1, 2 and 4.
        if (readNumber(word.c_str(), item)) {
            range.items.push_back({item, std::string()});
        }
    }
    if (range.items.empty()) {
        return false;
    }
    out = range;
    return true;
}

bool Description::read(ISensorController& controller, std::string& why)
{
    TiXmlDocument document;
    // A failed parse returns before any member is touched, so the previous description stays in
    // place.
    if (!parseDocument(controller.getUIStyleFile(), document, why)) {
        why = "channel " + std::to_string(controller.cameraID()) + ": " + why;
        return false;
    }
    TiXmlElement* root = document.RootElement();
    // The library's own reader gives the layout, so no host re-derives it.
    std::vector<KeyVal> layout(static_cast<std::size_t>(kKeyCmdCapacity));
    u32 count = 0;
    style2KeyVal(root, layout.data(), &count, static_cast<u32>(layout.size()));
    // The buffer was made at full capacity for style2KeyVal to fill; only the count entries it
    // reported are kept.
    layout.resize(count);
    m_layout = layout;
    collectTabs(*root, m_controls);

    // One range and one value per key: the first element that bounds it, else the ISP's range.
    std::map<u32, Control> byKey;
    for (const Control& control : m_controls) {
        auto it = byKey.find(control.key);
        if (it == byKey.end()) {
            byKey.emplace(control.key, control);
        } else if (!it->second.hasRange && control.hasRange) {
            // Only the range is borrowed from the later element. If a notice without a range comes
            // before a slider of 0 to 100 with the same key, both end up with 0 to 100.
            it->second.hasRange = true;
            it->second.range = control.range;
        }
    }
    for (auto& [key, first] : byKey) {
        // The command has to be known before the ISP is asked for a range, as ispRange takes the
        // command and not the key.
        first.ispCmd = ispCommandOf(controller, key);
        if (!first.hasRange) {
            first.hasRange = ispRange(controller, first.ispCmd, first.range);
        }
        first.hasValue = controller.getParameter(static_cast<int>(key), first.value);
    }
    // The shared results go back to each element of the key, while tag, label, tab, group and
    // style value remain its own. The at call cannot throw, since the first loop entered every
    // key.
    for (Control& control : m_controls) {
        const Control& first = byKey.at(control.key);
        control.ispCmd = first.ispCmd;
        control.hasRange = first.hasRange;
        control.range = first.range;
        control.hasValue = first.hasValue;
        control.value = first.value;
    }
    return true;
}

const Control* Description::find(u32 key) const
{
    for (const Control& control : m_controls) {
        if (control.key == key) {
            // The pointer leads into m_controls, so the next read makes it invalid.
            return &control;
        }
    }
    return nullptr;
}

bool Description::rangeOf(ISensorController& controller, u32 key, Range& out) const
{
    if (const Control* control = find(key)) {
        if (control->hasRange) {
            out = control->range;
        }
        // For a key in the style the stored answer is final, because read has already asked the
        // ISP where the style gave no range.
        return control->hasRange;
    }
    // Asked live on each call and not stored; out is left alone when the ISP lists nothing.
    return ispRange(controller, ispCommandOf(controller, key), out);
}

} // namespace controls
