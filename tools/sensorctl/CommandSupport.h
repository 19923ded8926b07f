// Helpers the command handlers share: key words, pairs with names, schemes, and what reached the ISP.
#pragma once

#include "Commands.h"
#include "Trace.h"

#include <string>
#include <vector>

namespace ctl
{

struct Pair {
    u32 key;
    s32 value;
};

// "KEY_BRIGHTNESS (34)", or "key 201" when the map has no name for it.
std::string keyLabel(const Host& host, u32 key);
// {"key":34,"name":"KEY_BRIGHTNESS","value":60}
Json pairJson(const Host& host, u32 key, long long value);

// The active scheme of the selected channel (-1 when none).
int activeScheme(Context& ctx);
// Whether key is one the selected channel knows: a row of the map or a pair of the active scheme.
bool knownKey(Context& ctx, u32 key);
// A key word resolved and known; otherwise reports bad input and returns false.
bool readKey(Context& ctx, const std::string& word, u32& key, int& status);

// Pairs of a pair text as the library writes it ("(34,50)(2337,60)").
std::vector<Pair> pairsOf(const std::string& text);

// The SET calls on the selected channel's ISP channel since mark, as pairs of ISP command and value.
std::vector<Pair> setsSince(Context& ctx, const TrafficMark& mark);
// Prints and records ("sent") what reached the ISP: "sent to the ISP: NAME=v ...".
void reportSent(Context& ctx, const TrafficMark& mark);

} // namespace ctl
