// A style document as the settings page draws it: tabs, controls with their items and bounds, and
// what changed between two documents (diversity rules, the ISP's ranges).
#include "StylePage.h"

#include "tinyxml.h"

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
// kindOf looks tags up here. Only "spin" gets a kind that differs from its tag.
const TagKind kTagKinds[] = {
    {"combo", "combo"},   {"slider", "slider"}, {"spin", "number"},   {"switch", "switch"},
    {"button", "button"}, {"notice", "notice"}, {"hidden", "hidden"},
};
// A combo of exactly these two items is an on/off choice and is drawn as a switch.
constexpr char kOffName[] = "Off";
constexpr char kOnName[] = "On";

// A missing attribute and an empty one both come back as an empty string; TinyXML returns null for
// the missing one, which std::string must not be built from.
std::string attribute(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text != nullptr ? text : "";
}

// Order, values and spelling all count: 0 "Off" then 1 "On" matches, while the same items
// reversed, or "off" in lower case, stay a combo.
bool isOnOff(const std::vector<controls::Item>& items)
{
    return items.size() == 2 && items[0].value == 0 && items[0].name == kOffName && items[1].value == 1 &&
           items[1].name == kOnName;
}

// Only a combo is looked at for its items: with 0 "Off" and 1 "On" it becomes "switch", with a
// third item it stays "combo".
std::string kindOf(const std::string& tag, const std::vector<controls::Item>& items)
{
    for (const TagKind& entry : kTagKinds) {
        if (tag == entry.tag) {
            return tag == "combo" && isOnOff(items) ? "switch" : entry.kind;
        }
    }
    return "number";
}

// Returns a reference into control, or to the static empty list when the control has no item
// range, so callers can loop without a test. The control must outlive the reference.
const std::vector<controls::Item>& itemsOf(const controls::Control& control)
{
    static const std::vector<controls::Item> kNone;
    return control.hasRange && control.range.kind == controls::Range::kItems ? control.range.items : kNone;
}

nlohmann::json itemsJson(const std::vector<controls::Item>& items)
{
    // Made an array explicitly, so that no items give [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const controls::Item& item : items) {
        list.push_back({{"index", item.value}, {"name", item.name}});
    }
    return list;
}

} // namespace

// Searches tab by tab and returns the first match, or null. The pointer leads into tabs and is
// invalid once the model is read again or changed.
const controls::Control* StyleModel::find(u32 id) const
{
    for (const StyleTab& t : tabs) {
        for (const controls::Control& control : t.controls) {
            if (control.key == id) {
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

// Reads the text twice: controls::readStyle gives one flat list of controls, then TinyXML gives
// the tabs with their names and XML. The model is cleared first, so a failure leaves it empty and
// not with the previous style.
bool readStyle(const std::string& text, StyleModel& model, std::string& why)
{
    model.tabs.clear();
    std::vector<controls::Control> all;
    if (!controls::readStyle(text, all, why)) {
        return false;
    }
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // The controls come tab by tab in document order: each tab takes its run of them.
    std::size_t next = 0;
    for (const TiXmlElement* element = document.RootElement()->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        StyleTab tab;
        tab.key = attribute(*element, "key");
        tab.name = attribute(*element, "name");
        if (tab.name.empty()) {
            tab.name = tab.key;
        }
        // Printing the parsed element again evens out the indentation between tags, so tabChanges,
        // which compares these strings, does not take a change of layout for a change of the tab.
        TiXmlPrinter printer;
        element->Accept(&printer);
        tab.xml = printer.CStr();
        // next carries on from tab to tab. With controls of tabs a, a, b, the first tab takes
        // entries 0 and 1 and the second takes entry 2; a tab without controls takes none and
        // leaves next where it is.
        for (; next < all.size() && all[next].tab == tab.key; ++next) {
            tab.controls.push_back(all[next]);
        }
        model.tabs.push_back(std::move(tab));
    }
    return true;
}

nlohmann::json controlJson(const controls::Control& control)
{
    const std::vector<controls::Item>& items = itemsOf(control);
    const bool span = control.hasRange && control.range.kind == controls::Range::kSpan;
    nlohmann::json json = {{"id", control.key},
                           {"tag", control.tag},
                           {"kind", kindOf(control.tag, items)},
                           {"name", control.label.empty() ? control.tag : control.label},
                           {"group", control.group},
                           {"items", itemsJson(items)}};
    // A missing value is sent as null, so that the page can tell it from a real 0. The bounds are
    // null too when the range is a list of items.
    json["styleValue"] = control.hasStyleValue ? nlohmann::json(control.styleValue) : nlohmann::json();
    json["min"] = span ? nlohmann::json(control.range.min) : nlohmann::json();
    json["max"] = span ? nlohmann::json(control.range.max) : nlohmann::json();
    json["source"] = control.hasRange ? nlohmann::json(control.range.source) : nlohmann::json();
    return json;
}

// Matches tabs by key. Merged tabs come first in their own order, then those found only in base:
// base a, b against merged a, c gives a kept or replaced, c inserted, b deleted. A tab that only
// moved is still "kept".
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

// Goes through the merged controls and looks each one up by id in dynamic, in whatever tab it is
// there. A control found only in dynamic is not listed.
nlohmann::json controlChanges(const StyleModel& merged, const StyleModel& dynamic)
{
    nlohmann::json list = nlohmann::json::array();
    for (const StyleTab& tab : merged.tabs) {
        for (const controls::Control& control : tab.controls) {
            const std::string name = control.label.empty() ? control.tag : control.label;
            nlohmann::json entry = {{"id", control.key}, {"name", name}, {"tab", tab.key}};
            const controls::Control* now = dynamic.find(control.key);
            if (now == nullptr) {
                entry["change"] = "removed";
                list.push_back(entry);
                continue;
            }
            // Items are compared by value, not by name: 0, 1, 2 against 0, 2 reports item 1 as
            // removed. If the control no longer has an item list, kept is empty and all its items
            // count as removed.
            std::set<long long> kept;
            for (const controls::Item& item : itemsOf(*now)) {
                kept.insert(item.value);
            }
            std::vector<controls::Item> removed;
            for (const controls::Item& item : itemsOf(control)) {
                if (kept.count(item.value) == 0) {
                    removed.push_back(item);
                }
            }
            const bool valueChanged =
                control.hasStyleValue != now->hasStyleValue || control.styleValue != now->styleValue;
            // Only lost items and a different style value make an entry; added items, renamed
            // items or moved span bounds alone do not.
            if (removed.empty() && !valueChanged) {
                continue;
            }
            entry["change"] = "changed";
            entry["removedItems"] = itemsJson(removed);
            if (valueChanged) {
                entry["value"] = {{"from", control.styleValue}, {"to", now->styleValue}};
            }
            list.push_back(entry);
        }
    }
    return list;
}

} // namespace ctl
