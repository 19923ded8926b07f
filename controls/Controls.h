// The live description of a started controller's controls: each control of its dynamic style with
// its label, its allowed values (the style's, else the ISP's range) and its value now.
#pragma once

#include "ISensorController.h"

#include <string>
#include <vector>

namespace controls
{

// One choice of an items control: the value sent for it and the style's name of it.
struct Item {
    long long value = 0;
    std::string name; // empty when the range came from the ISP, which names nothing
};

// The allowed values of one key.
struct Range {
    enum Kind { kSpan, kItems };
    Kind kind = kSpan;
    long long min = 0; // kSpan: min to max in steps of step, counted from min
    long long max = 0;
    long long step = 1;
    std::vector<Item> items; // kItems: in the order offered
    std::string source;      // "style" (the dynamic style) or "isp" (the ISP's range record)
};

// One element of the style that carries a key.
struct Control {
    u32 key = 0;
    u32 ispCmd = 0;    // the ISP command of the key's map row; the key itself when it has no row
    std::string tag;   // the element's tag: combo, slider, spin, notice, ...
    std::string label; // the style's "name" of the control; empty when it has none
    std::string tab;   // "key" of the tab that holds it
    std::string group; // "name" of the enclosing group, if any
    bool hasStyleValue = false;
    long long styleValue = 0; // the style's "value": the factory default after the ISP's edits
    bool hasRange = false;
    Range range;
    bool hasValue = false;
    int value = 0; // getParameter when the description was read
};

// Whether range allows value.
bool allows(const Range& range, long long value);
// "0 to 100", "0 to 100 in steps of 5", "one of 1, 2, 4, 8" or, with the style's names,
// "one of 0 (Off), 1 (Horizontal)".
std::string rangeText(const Range& range);
// The style's name of value in range; empty when range names no item of that value.
std::string itemName(const Range& range, long long value);
// The value of the item that name names in range, case ignored; false when none does.
bool itemValue(const Range& range, const std::string& name, long long& value);
// The names of range's items, in order (the unnamed left out).
std::vector<std::string> itemNames(const Range& range);

// The elements with a key of a style document, in document order, each with the range its own
// attributes give (min and max, else its option children); nothing live. False with a reason when
// the text does not parse.
bool readStyle(const std::string& text, std::vector<Control>& out, std::string& why);

// The ISP command of key in the controller's map (the key itself when the map has no row for it).
u32 ispCommandOf(const ISensorController& controller, u32 key);
// The ISP's range record of ispCmd (getSensorParamRange) as items; false when the ISP lists none.
bool ispRange(ISensorController& controller, u32 ispCmd, Range& out);

class Description
{
  public:
    // Reads the started controller's dynamic style (getUIStyleFile), its factory layout, the ISP's
    // range of each key the style does not bound and each key's value. False with a reason when the
    // style does not parse.
    bool read(ISensorController& controller, std::string& why);

    // Every control in document order. A key the style names twice has the range of its first
    // bounded element on both.
    const std::vector<Control>& all() const { return m_controls; }
    // The first control of key; null when the style has none.
    const Control* find(u32 key) const;
    // The factory set: the keys of the layout in order with their factory values.
    const std::vector<KeyVal>& layout() const { return m_layout; }

    // The allowed values of key on the controller: its control's range, else, for a key the style
    // does not hold, the ISP's range of its command. False when neither bounds it.
    bool rangeOf(ISensorController& controller, u32 key, Range& out) const;

  private:
    std::vector<Control> m_controls;
    std::vector<KeyVal> m_layout;
};

} // namespace controls
