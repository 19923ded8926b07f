// Checks of keys and values against what the device allows now: the key-command map, the active
// scheme and the live ranges. Shared by the command checks and anything else that sends pairs.
#pragma once

#include "Host.h"

#include <string>

namespace ctl
{

// Empty when key is one the channel knows (a row of the map or a pair of the active scheme);
// otherwise why not. Needs the controllers started.
std::string checkKnownKey(Host& host, int channel, u32 key);

// Empty when value is one the channel allows for key (the dynamic style's min/max/items, else the
// ISP's range record; a key with no known range allows any 32-bit value); otherwise the message,
// with the allowed range. Needs the controllers started.
std::string checkKeyValue(Host& host, int channel, u32 key, long long value);

// The value a word gives for key: a decimal number, or the name of one of the key's items in the
// dynamic style (case ignored). Empty when it reads, otherwise why not, with "did you mean". Before
// the controllers run, names cannot be looked up yet: a word that starts with a letter is taken
// for now (value 0) and read again once they run.
std::string readKeyValue(Host& host, int channel, u32 key, const std::string& word, long long& value);

// The style's name of value for key, empty when it names none (or the controllers are not running).
std::string keyItemName(Host& host, int channel, u32 key, long long value);

// "KEY_BRIGHTNESS (34)", or "key 201" when the map has no name for it.
std::string keyLabel(const Host& host, u32 key);

// Whether the key's map row sends it to the ISP: rows without a handler (scheme keys, twins) are
// kept by the engine.
bool keyReachesIsp(const Host& host, u32 key);

// The ISP command a key reaches through its map row (the key itself when it has no row).
u32 ispCommandOf(const Host& host, u32 key);

} // namespace ctl
