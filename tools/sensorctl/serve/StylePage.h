// A style document as the settings page draws it: tabs, controls with their items and bounds, and
// what changed between two documents (diversity rules, the ISP's ranges).
#pragma once

#include "Controls.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ctl
{

struct StyleTab {
    std::string key;
    std::string name;
    std::string xml;                           // the tab serialised, to tell a replaced tab from a kept one
    std::vector<::controls::Control> controls; // in document order, ranges from the style alone
};

struct StyleModel {
    std::vector<StyleTab> tabs;

    const controls::Control* find(u32 id) const;
    const StyleTab* tab(const std::string& key) const;
};

// Reads a style text; false with a reason when it does not parse or has no root element.
bool readStyle(const std::string& text, StyleModel& model, std::string& why);

// A control as the page draws it: the kind of widget, its label, items with their names, bounds,
// the style's value and where its range came from.
nlohmann::json controlJson(const controls::Control& control);

// Tabs of merged against base: each merged tab "kept", "replaced" or "inserted", then the base
// tabs that are gone as "deleted".
nlohmann::json tabChanges(const StyleModel& base, const StyleModel& merged);
// Controls of merged that the dynamic document removed, or whose value or items it changed.
nlohmann::json controlChanges(const StyleModel& merged, const StyleModel& dynamic);

} // namespace ctl
