// A style document as the settings page draws it: tabs, controls with their items and bounds, and
// what changed between two documents (diversity rules, the ISP's ranges).
#include "StylePage.h"

#include "tinyxml.h"

#include <cerrno>
#include <cstdlib>
#include <set>

namespace ctl
{

namespace
{

// How the page draws each element tag; an unknown tag with an id is a plain number field.
struct TagKind {
    const char* tag;
    const char* kind;
};
// A tag missing here falls back to "number" in kindOf. A combo may still become a switch there,
// depending on its items.
const TagKind kTagKinds[] = {
    {"combo", "combo"},   {"slider", "slider"}, {"spin", "number"},   {"switch", "switch"},
    {"button", "button"}, {"notice", "notice"}, {"hidden", "hidden"},
};
constexpr char kGroupTag[] = "group";
// A combo of exactly these two items is an on/off choice and is drawn as a switch.
constexpr char kOffName[] = "Off";
constexpr char kOnName[] = "On";

// Accepts the text only if all of it is a decimal number: "12" passes, while "12px", "0x10" and ""
// do not. out is left untouched on failure.
bool readNumber(const char* text, long long& out)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    out = value;
    return true;
}

// An absent attribute and an empty one both give "", which the callers use to choose a fallback.
std::string attribute(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text != nullptr ? text : "";
}

// Position, index and name must all match. The same two items in reverse order, or an "On" with
// index 2, remain a combo.
bool isOnOff(const std::vector<StyleItem>& items)
{
    return items.size() == 2 && items[0].index == 0 && items[0].name == kOffName && items[1].index == 1 &&
           items[1].name == kOnName;
}

std::string kindOf(const std::string& tag, const std::vector<StyleItem>& items)
{
    for (const TagKind& entry : kTagKinds) {
        if (tag == entry.tag) {
            return tag == "combo" && isOnOff(items) ? "switch" : entry.kind;
        }
    }
    return "number";
}

// Builds a control from an element whose id the caller has already checked. Missing or unreadable
// numbers are marked by the has flags, so test those before using value, min or max.
StyleControl readControl(const TiXmlElement& element, u32 id, const std::string& group)
{
    StyleControl control;
    control.id = id;
    control.tag = element.Value();
    control.name = attribute(element, "name");
    if (control.name.empty()) {
        control.name = control.tag;
    }
    control.group = group;
    control.hasValue = readNumber(element.Attribute("value"), control.value);
    control.hasMin = readNumber(element.Attribute("min"), control.min);
    control.hasMax = readNumber(element.Attribute("max"), control.max);
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        long long index = 0;
        // A child with an id of its own is a separate control, which collectControls finds when it
        // descends. Only a child without an id but with a numeric index is an item.
        if (child->Attribute("id") == nullptr && readNumber(child->Attribute("index"), index)) {
            control.items.push_back({index, attribute(*child, "name")});
        }
    }
    // Has to come after the items are read, since they decide between combo and switch.
    control.kind = kindOf(control.tag, control.items);
    return control;
}

// Every element with an id under element, depth first, as the library collects parameters.
void collectControls(const TiXmlElement& element, const std::string& group, std::vector<StyleControl>& out)
{
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        long long id = 0;
        // The id is limited to the u32 range before the cast. An element with an unusable id is
        // skipped itself, but its children are still searched.
        if (readNumber(child->Attribute("id"), id) && id >= 0 && id <= 0xffffffffLL) {
            out.push_back(readControl(*child, static_cast<u32>(id), group));
        }
        // The nearest enclosing group gives the name; other elements pass on the one they
        // received. A group that has an id itself is listed under the outer group, because it was
        // added before this line.
        const std::string inner =
            std::string(child->Value()) == kGroupTag ? attribute(*child, "name") : group;
        collectControls(*child, inner, out);
    }
}

nlohmann::json itemsJson(const std::vector<StyleItem>& items)
{
    nlohmann::json list = nlohmann::json::array();
    for (const StyleItem& item : items) {
        list.push_back({{"index", item.index}, {"name", item.name}});
    }
    return list;
}

} // namespace

// Returns the first match in tab order, or null. The pointer points into the model and is invalid
// once its tabs change.
const StyleControl* StyleModel::find(u32 id) const
{
    for (const StyleTab& t : tabs) {
        for (const StyleControl& control : t.controls) {
            if (control.id == id) {
                return &control;
            }
        }
    }
    return nullptr;
}

const StyleTab* StyleModel::tab(const std::string& key) const
{
    for (const StyleTab& t : tabs) {
        if (t.key == key) {
            return &t;
        }
    }
    return nullptr;
}

// Replaces the model's content. It is cleared first, so after a failure the model is empty and why
// holds the reason.
bool readStyle(const std::string& text, StyleModel& model, std::string& why)
{
    model.tabs.clear();
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || root == nullptr) {
        why =
            std::string("the style does not parse: ") + (document.Error() ? document.ErrorDesc() : "no root");
        return false;
    }
    // Each child of the root becomes a tab, whatever its tag. Controls directly inside it start
    // without a group.
    for (const TiXmlElement* element = root->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        StyleTab tab;
        tab.key = attribute(*element, "key");
        tab.name = attribute(*element, "name");
        if (tab.name.empty()) {
            tab.name = tab.key;
        }
        // The tab is printed back from the parsed tree, so its text does not depend on the
        // source's indentation. tabChanges compares these texts to find replaced tabs.
        TiXmlPrinter printer;
        element->Accept(&printer);
        tab.xml = printer.CStr();
        collectControls(*element, "", tab.controls);
        model.tabs.push_back(std::move(tab));
    }
    return true;
}

// Checks a value against the items for a combo or switch, and against the bounds for other kinds.
// why is written only on refusal.
bool valueAllowed(const StyleControl& control, long long value, std::string& why)
{
    // With items 0 and 2, the value 1 is refused with "allowed: 0 2". A list without items refuses
    // everything and says "none".
    if (control.kind == "combo" || control.kind == "switch") {
        std::string allowed;
        for (const StyleItem& item : control.items) {
            if (item.index == value) {
                return true;
            }
            allowed += (allowed.empty() ? "" : " ") + std::to_string(item.index);
        }
        why = "allowed: " + (allowed.empty() ? std::string("none") : allowed);
        return false;
    }
    // Both bounds are inclusive and a missing one does not limit. With min 0 and no max, -1 is
    // refused with "allowed: 0 to any".
    if ((control.hasMin && value < control.min) || (control.hasMax && value > control.max)) {
        why = "allowed: " + (control.hasMin ? std::to_string(control.min) : std::string("any")) + " to " +
              (control.hasMax ? std::to_string(control.max) : std::string("any"));
        return false;
    }
    return true;
}

nlohmann::json controlJson(const StyleControl& control)
{
    nlohmann::json json = {{"id", control.id},       {"tag", control.tag},
                           {"kind", control.kind},   {"name", control.name},
                           {"group", control.group}, {"items", itemsJson(control.items)}};
    // Null marks a number that the style does not give, so the page cannot mistake it for a 0. The
    // recorded value is separate and is added by apiStyle.
    json["styleValue"] = control.hasValue ? nlohmann::json(control.value) : nlohmann::json();
    json["min"] = control.hasMin ? nlohmann::json(control.min) : nlohmann::json();
    json["max"] = control.hasMax ? nlohmann::json(control.max) : nlohmann::json();
    return json;
}

// Compares tabs by key. Base tabs A and B against merged tabs A and C give A as kept or replaced,
// C as inserted and finally B as deleted. The merged order is followed, with deleted tabs at the
// end.
nlohmann::json tabChanges(const StyleModel& base, const StyleModel& merged)
{
    nlohmann::json list = nlohmann::json::array();
    for (const StyleTab& tab : merged.tabs) {
        const StyleTab* before = base.tab(tab.key);
        const char* change = before == nullptr ? "inserted" : before->xml == tab.xml ? "kept" : "replaced";
        list.push_back({{"key", tab.key}, {"name", tab.name}, {"change", change}});
    }
    for (const StyleTab& tab : base.tabs) {
        if (merged.tab(tab.key) == nullptr) {
            list.push_back({{"key", tab.key}, {"name", tab.name}, {"change", "deleted"}});
        }
    }
    return list;
}

// Lists what the dynamic style took away from the merged one or set differently. It walks the
// merged controls, so a control found only in dynamic does not appear, and neither does an added
// item.
nlohmann::json controlChanges(const StyleModel& merged, const StyleModel& dynamic)
{
    nlohmann::json list = nlohmann::json::array();
    for (const StyleTab& tab : merged.tabs) {
        for (const StyleControl& control : tab.controls) {
            nlohmann::json entry = {{"id", control.id}, {"name", control.name}, {"tab", tab.key}};
            const StyleControl* now = dynamic.find(control.id);
            // A missing control has nothing to compare, so its entry ends here without
            // removedItems or value.
            if (now == nullptr) {
                entry["change"] = "removed";
                list.push_back(entry);
                continue;
            }
            // Items are matched by index alone. With 0, 1, 2 before and 0, 2 now, item 1 is
            // reported as removed; a changed item name is not.
            std::set<long long> kept;
            for (const StyleItem& item : now->items) {
                kept.insert(item.index);
            }
            std::vector<StyleItem> removed;
            for (const StyleItem& item : control.items) {
                if (kept.count(item.index) == 0) {
                    removed.push_back(item);
                }
            }
            // Gaining or losing the value attribute also counts as a change, even if the stored
            // numbers are equal.
            const bool valueChanged = control.hasValue != now->hasValue || control.value != now->value;
            if (removed.empty() && !valueChanged) {
                continue;
            }
            entry["change"] = "changed";
            entry["removedItems"] = itemsJson(removed);
            if (valueChanged) {
                entry["value"] = {{"from", control.value}, {"to", now->value}};
            }
            list.push_back(entry);
        }
    }
    return list;
}

} // namespace ctl
