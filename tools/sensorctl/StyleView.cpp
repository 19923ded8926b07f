// What the dynamic style of a channel says about its keys: layout and allowed values.
#include "StyleView.h"

#include "Parse.h"

#include "SensorFile.h"

#include <tinyxml.h>

#include <sstream>

namespace ctl
{

namespace
{

bool readAttribute(const TiXmlElement& element, const char* name, long long& out)
{
    const char* text = element.Attribute(name);
    return text != nullptr && parseInt(text, -0x80000000LL, 0xffffffffLL, out);
}

// A control's range: min/max (and step) attributes, or the index of its options.
bool elementRange(const TiXmlElement& element, ValueRange& range)
{
    // Both bounds must read for a span. An element with only one of them falls through to the item
    // form below, where min and max play no part.
    if (readAttribute(element, "min", range.min) && readAttribute(element, "max", range.max)) {
        range.kind = ValueRange::kSpan;
        // A missing, zero or negative step becomes 1, so rangeAllows can divide by it and accepts
        // each whole number of the span.
        if (!readAttribute(element, "step", range.step) || range.step <= 0) {
            range.step = 1;
        }
        // A span whose min is above its max is turned down, and collect then leaves the key
        // without a style range.
        return range.min <= range.max;
    }
    // Only direct children count as options, and those without a readable index are passed over.
    range.kind = ValueRange::kItems;
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        long long index = 0;
        if (readAttribute(*child, "index", index)) {
            range.items.push_back(index);
        }
    }
    // With no indexed child the element is not a bounded control, so its key stays open for the
    // ISP's range in lookUpRange.
    return !range.items.empty();
}

// Walks the tree depth first, taking an element before its descendants, which settles which one
// wins when a key occurs twice. Parent itself is not examined, so an id on the root element has no
// effect.
void collect(const TiXmlElement& parent, std::map<u32, ValueRange>& ranges)
{
    for (const TiXmlElement* element = parent.FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        long long id = 0;
        if (readAttribute(*element, "id", id)) {
            ValueRange range;
            range.key = static_cast<u32>(id);
            range.source = "style";
            const char* label = element->Attribute("name");
            range.label = label != nullptr ? label : "";
            // The first element of a key is the one the layout takes.
            if (elementRange(*element, range) && ranges.count(range.key) == 0) {
                ranges.emplace(range.key, range);
            }
        }
        // The descent does not depend on the element having an id or a usable range, so controls
        // nested inside plain grouping elements are found too.
        collect(*element, ranges);
    }
}

} // namespace

// Item ranges need an exact match. A span of 10 to 50 in steps of 20 allows 10, 30 and 50; 40
// fails because (40 - 10) % 20 is 10.
bool rangeAllows(const ValueRange& range, long long value)
{
    if (range.kind == ValueRange::kItems) {
        for (long long item : range.items) {
            if (item == value) {
                return true;
            }
        }
        return false;
    }
    // The bounds are tested first, so the remainder is taken of a non-negative distance from min.
    return value >= range.min && value <= range.max && (value - range.min) % range.step == 0;
}

std::string rangeText(const ValueRange& range)
{
    if (range.kind == ValueRange::kItems) {
        std::string text = "one of";
        for (std::size_t i = 0; i < range.items.size(); ++i) {
            text += (i == 0 ? " " : ", ") + std::to_string(range.items[i]);
        }
        return text;
    }
    std::string text = std::to_string(range.min) + " to " + std::to_string(range.max);
    if (range.step != 1) {
        text += " in steps of " + std::to_string(range.step);
    }
    return text;
}

// Writes either items or min, max and step, so a consumer can tell the kind of range by which
// members are present. The key and the label are left out.
Json rangeJson(const ValueRange& range)
{
    Json json = Json::object();
    json.set("source", range.source);
    if (range.kind == ValueRange::kItems) {
        Json items = Json::array();
        for (long long item : range.items) {
            items.push(item);
        }
        json.set("items", items);
    } else {
        json.set("min", range.min);
        json.set("max", range.max);
        json.set("step", range.step);
    }
    return json;
}

// A failed parse returns before m_layout and m_ranges are touched, so the view keeps what an
// earlier successful read gave it.
bool StyleView::read(ISensorController& controller, std::string& why)
{
    const std::string text = controller.getUIStyleFile();
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // The document owns the tree, so root is usable only inside this method. The ranges hold
    // copies of the text and numbers they need.
    TiXmlElement* root = document.RootElement();
    if (document.Error() || root == nullptr) {
        why = "the dynamic style of channel " + std::to_string(controller.cameraID()) + " does not parse";
        return false;
    }
    // The library's own reader gives the layout, so sensorctl never re-derives it.
    std::vector<KeyVal> layout(static_cast<std::size_t>(kKeyCmdCapacity));
    u32 count = 0;
    // The buffer starts at full capacity and its size goes along as the limit. The reported count
    // then trims it to the pairs filled in.
    style2KeyVal(root, layout.data(), &count, static_cast<u32>(layout.size()));
    layout.resize(count);
    m_layout = layout;
    // collect keeps a key that is already in the map, so ranges left from an earlier read would
    // win over the new ones without this.
    m_ranges.clear();
    collect(*root, m_ranges);
    return true;
}

// The pointer leads into m_ranges, so it holds only until the next successful read or the end of
// this view's life.
const ValueRange* StyleView::find(u32 key) const
{
    const auto it = m_ranges.find(key);
    return it != m_ranges.end() ? &it->second : nullptr;
}

// Out is written only when a range is found, so a caller must not use it after false.
bool lookUpRange(ISensorController& controller, const StyleView& style, u32 key, u32 ispCmd, ValueRange& out)
{
    if (const ValueRange* range = style.find(key)) {
        out = *range;
        return true;
    }
    int def = 0;
    std::string items;
    if (!controller.getSensorParamRange(static_cast<int>(ispCmd), def, items)) {
        return false;
    }
    ValueRange range;
    range.key = key;
    range.kind = ValueRange::kItems;
    range.source = "isp";
    std::istringstream words(items);
    std::string word;
    // Splits the ISP's text at white space. A word that is not an integer in the accepted limits
    // is skipped, and the rest still count.
    while (words >> word) {
        long long item = 0;
        if (parseInt(word, -0x80000000LL, 0xffffffffLL, item)) {
            range.items.push_back(item);
        }
    }
    // An empty list would make rangeAllows refuse all values, so it is reported as no known range
    // instead.
    if (range.items.empty()) {
        return false;
    }
    out = range;
    return true;
}

} // namespace ctl
