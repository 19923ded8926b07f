// Checks of keys and values against what the device allows now.
#include "Validate.h"

#include "Parse.h"
#include "Suggest.h"

#include <cctype>

namespace ctl
{

// Helpers that turn a key and a word or number into a value for the device, or into the text of a
// refusal. Those that check or read answer with an empty string for success, so the returned text
// is both the result and the message. readKeyValue only makes a number out of a word and leaves
// the limits to checkKeyValue; both take the range from the channel's style, which reads it from
// the live controller.
std::string keyLabel(const Host& host, u32 key)
{
    const std::string name = host.keyName(key);
    return name.empty() ? "key " + std::to_string(key) : name + " (" + std::to_string(key) + ")";
}

u32 ispCommandOf(const Host& host, u32 key)
{
    const KeyRow* row = host.findKey(key);
    return row != nullptr ? row->ispCmd : key;
}

bool keyReachesIsp(const Host& host, u32 key)
{
    const KeyRow* row = host.findKey(key);
    return row != nullptr && row->handler != "NULL";
}

std::string checkKnownKey(Host& host, int channel, u32 key)
{
    if (host.findKey(key) != nullptr) {
        return std::string();
    }
    ISensorController& controller = host.controller(channel);
    int scheme = -1;
    controller.getParamScheme(scheme);
    u32 value = 0;
    // The scheme stays -1 when the controller sets none, and the cast would make that 4294967295,
    // so the sign is tested first.
    if (scheme >= 0 && controller.getKeyValFromCache(static_cast<u32>(scheme), key, value) >= 0) {
        return std::string();
    }
    return "unknown key " + std::to_string(key) + ": not in the key-command map nor in the active scheme";
}

std::string checkKeyValue(Host& host, int channel, u32 key, long long value)
{
    // The value arrives as long long so that a number such as 2147483648 is refused here instead
    // of wrapping to a negative one.
    if (value < INT32_MIN || value > INT32_MAX) {
        return "value " + std::to_string(value) + " of " + keyLabel(host, key) + " is not a 32-bit integer";
    }
    std::string why;
    const controls::Description* style = host.style(channel, why);
    if (style == nullptr) {
        return why;
    }
    controls::Range range;
    if (!style->rangeOf(host.controller(channel), key, range) || controls::allows(range, value)) {
        return std::string();
    }
    return "value " + std::to_string(value) + " is out of range: " + keyLabel(host, key) + " allows " +
           controls::rangeText(range) + " (--force sends it as given)";
}

std::string readKeyValue(Host& host, int channel, u32 key, const std::string& word, long long& value)
{
    if (parseInt(word, INT32_MIN, INT32_MAX, value)) {
        return std::string();
    }
    const std::string notNumber =
        "value \"" + word + "\" of " + keyLabel(host, key) + " is not a 32-bit integer";
    // Only a word that starts with a letter is looked up as an item name, so 3000000000 or 12abc
    // stops here. The cast is needed because isalpha is undefined for negative char values.
    if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0]))) {
        return notNumber;
    }
    if (!host.started()) {
        value = 0;
        return std::string();
    }
    std::string why;
    const controls::Description* style = host.style(channel, why);
    controls::Range range;
    // The order matters: rangeOf fills the range that itemNames then reads.
    if (style == nullptr || !style->rangeOf(host.controller(channel), key, range) ||
        controls::itemNames(range).empty()) {
        return notNumber + " nor the name of an item (the key has no named items)";
    }
    if (controls::itemValue(range, word, value)) {
        return std::string();
    }
    return "value \"" + word + "\" of " + keyLabel(host, key) +
           " names no item: " + controls::rangeText(range) +
           didYouMean(closestWord(word, controls::itemNames(range), true));
}

std::string keyItemName(Host& host, int channel, u32 key, long long value)
{
    std::string why;
    const controls::Description* style = host.started() ? host.style(channel, why) : nullptr;
    controls::Range range;
    if (style == nullptr || !style->rangeOf(host.controller(channel), key, range)) {
        return std::string();
    }
    return controls::itemName(range, value);
}

} // namespace ctl
