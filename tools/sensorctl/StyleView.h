// What the dynamic style of a channel says about its keys: the factory layout and each key's
// allowed values, with the ISP's own ranges for keys the style does not describe.
#pragma once

#include "ISensorController.h"
#include "Output.h"

#include <map>
#include <string>
#include <vector>

namespace ctl
{

// The allowed values of one key.
struct ValueRange {
    enum Kind { kSpan, kItems };
    u32 key = 0;
    Kind kind = kSpan;
    long long min = 0; // kSpan: min to max in steps of step, counted from min
    long long max = 0;
    long long step = 1;
    std::vector<long long> items; // kItems: the allowed values, in the order offered
    std::string source;           // "style" (the dynamic style) or "isp" (the ISP's range record)
    std::string label;            // the style's name of the control, if any
};

// Whether value is one the range allows.
bool rangeAllows(const ValueRange& range, long long value);
// "0 to 100", "0 to 100 in steps of 5" or "one of 1, 2, 4, 8".
std::string rangeText(const ValueRange& range);
Json rangeJson(const ValueRange& range);

class StyleView
{
  public:
    // Reads the channel's dynamic style (getUIStyleFile) and, through the library's own reader,
    // its factory layout. False with a reason when the style cannot be parsed.
    bool read(ISensorController& controller, std::string& why);

    // The factory set: keys in layout order with their factory values.
    const std::vector<KeyVal>& layout() const { return m_layout; }
    // The style's range of key; null when the style has no bounded control for it.
    const ValueRange* find(u32 key) const;

  private:
    std::vector<KeyVal> m_layout;
    std::map<u32, ValueRange> m_ranges;
};

// The range of key on the channel: the style's, else the ISP's range record of the key's ISP
// command (getSensorParamRange), else none (false).
bool lookUpRange(ISensorController& controller, const StyleView& style, u32 key, u32 ispCmd, ValueRange& out);

} // namespace ctl
