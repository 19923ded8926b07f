// A style document as the settings page draws it: tabs, controls with their items and bounds, and
// what changed between two documents (diversity rules, the ISP's ranges).
#pragma once

#include "ISensorTypes.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ctl
{

struct StyleItem {
    long long index;
    std::string name;
};

struct StyleControl {
    u32 id = 0;
    std::string tag;   // the element's own tag: combo, slider, spin, switch, button, notice, hidden
    std::string kind;  // how the page draws it (see kindOf in StylePage.cpp)
    std::string name;  // the element's "name", else its tag
    std::string group; // "name" of the enclosing group element, if any
    bool hasValue = false;
    long long value = 0; // the style's "value": the factory default after the ISP's edits
    bool hasMin = false;
    long long min = 0;
    bool hasMax = false;
    long long max = 0;
    std::vector<StyleItem> items; // option children, in document order
};

struct StyleTab {
    std::string key;
    std::string name;
    std::string xml; // the tab serialised, to tell a replaced tab from a kept one
    std::vector<StyleControl> controls;
};

struct StyleModel {
    std::vector<StyleTab> tabs;

    const StyleControl* find(u32 id) const;
    const StyleTab* tab(const std::string& key) const;
};

// Reads a style text; false with a reason when it does not parse or has no root element.
bool readStyle(const std::string& text, StyleModel& model, std::string& why);

// Whether value is one the control accepts: an item of a combo or switch, within a slider's or
// number's bounds. False with the allowed values in why.
bool valueAllowed(const StyleControl& control, long long value, std::string& why);

nlohmann::json controlJson(const StyleControl& control);

// Tabs of merged against base: each merged tab "kept", "replaced" or "inserted", then the base
// tabs that are gone as "deleted".
nlohmann::json tabChanges(const StyleModel& base, const StyleModel& merged);
// Controls of merged that the dynamic document removed, or whose value or items it changed.
nlohmann::json controlChanges(const StyleModel& merged, const StyleModel& dynamic);

} // namespace ctl
