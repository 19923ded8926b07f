// Helpers the command handlers share: key words, pairs with names, schemes, and what reached the ISP.
#include "CommandSupport.h"

#include "Parse.h"
#include "Suggest.h"

#include <algorithm>

namespace ctl
{

namespace
{

// A whole scheme sent at once is summed up; isp-log has every call.
constexpr std::size_t kSentListed = 12;

// flush's refusals of the active scheme's time window (paramCheck's codes).
struct WindowCode {
    int code;
    const char* meaning;
};
// windowRefusal appends "; see sensorctl windows" to these texts, so they carry no closing
// punctuation. A code without a row still gets a message, one that just shows the number.
const WindowCode kWindowCodes[] = {
    {505, "its time window starts after 24:00"},
    {506, "its time window ends after 24:00"},
    {507, "its time window does not end after it starts (a window over midnight is two schemes)"},
};

} // namespace

// The value is a long long so that signed and unsigned 32-bit values both pass through unchanged.
// The ordered JSON type keeps the members in the order written here.
nlohmann::ordered_json pairJson(Context& ctx, u32 key, long long value)
{
    const std::string item = keyItemName(ctx.host, ctx.channel, key, value);
    return {{"key", key},
            {"name", ctx.host.keyName(key)},
            {"value", value},
            {"item", jsonOrNull(!item.empty(), item)}};
}

// A value 2 whose item is named "auto" gives "2 (auto)"; without an item name it gives "2".
std::string valueText(Context& ctx, u32 key, long long value)
{
    const std::string item = keyItemName(ctx.host, ctx.channel, key, value);
    return std::to_string(value) + (item.empty() ? std::string() : " (" + item + ")");
}

int activeScheme(Context& ctx)
{
    // The call's result is not looked at, so -1 stands if nothing is written; schemeLabel shows a
    // negative number as "none".
    int scheme = -1;
    ctx.controller().getParamScheme(scheme);
    return scheme;
}

// Flags match as whole words, wherever they stand, and their values are written through the
// pointers in the list. Other words keep their order, including unknown ones that look like flags,
// so the caller can still refuse them. If two flags share a target, the later word wins.
Args withoutFlags(const Args& args, std::initializer_list<ArgFlag> flags)
{
    Args words;
    for (const std::string& arg : args) {
        const ArgFlag* flag =
            std::find_if(flags.begin(), flags.end(), [&](const ArgFlag& f) { return arg == f.word; });
        if (flag != flags.end()) {
            *flag->on = flag->value;
        } else {
            words.push_back(arg);
        }
    }
    return words;
}

std::string windowRefusal(int code)
{
    for (const WindowCode& known : kWindowCodes) {
        if (known.code == code) {
            return std::string(known.meaning) + "; see sensorctl windows";
        }
    }
    return "the library returned " + std::to_string(code);
}

int failFlush(Context& ctx, int scheme, int code)
{
    return ctx.out.fail(kStatusFailed, "scheme %d not saved (code %d): %s", scheme, code,
                        windowRefusal(code).c_str());
}

std::string schemeLabel(Context& ctx, int scheme)
{
    // Must come before the cast below, which would turn -1 into 4294967295.
    if (scheme < 0) {
        return "none";
    }
    // The number equal to the scheme count means the factory set: with a count of 4, scheme 4 gets
    // the label and 3 is printed plain.
    if (static_cast<u32>(scheme) == ctx.controller().schemeSum()) {
        return std::to_string(scheme) + " (the factory set)";
    }
    return std::to_string(scheme);
}

// Writes status only when it returns false; on success the caller's status is left as it was.
bool readKey(Context& ctx, const std::string& word, u32& key, int& status)
{
    if (!ctx.host.resolveKey(word, key)) {
        status = ctx.out.fail(kStatusBadInput, "unknown key \"%s\"%s (see sensorctl keys)", word.c_str(),
                              didYouMean(ctx.host.suggestKey(word)).c_str());
        return false;
    }
    // Whether the device knows the key is checked only once the host has started; before that, a
    // word that resolves is enough.
    if (ctx.host.started()) {
        const std::string why = checkKnownKey(ctx.host, ctx.channel, key);
        if (!why.empty()) {
            status = ctx.out.fail(kStatusBadInput, "%s", why.c_str());
            return false;
        }
    }
    return true;
}

void noteRunStateOnly(Context& ctx, const char* what, const char* nextRun)
{
    ctx.out.data()["kept"] = false;
    ctx.out.text("  not kept: %s lives in this run only, no file holds it; the next run starts in %s", what,
                 nextRun);
}

// Gives an empty list if the text as a whole does not parse, and the reason is dropped. A single
// pair whose number is malformed or out of range is skipped while the others are kept.
std::vector<Pair> pairsOf(const std::string& text)
{
    std::vector<PairWord> words;
    std::string why;
    std::vector<Pair> pairs;
    if (!parsePairText(text, words, why)) {
        return pairs;
    }
    for (const PairWord& word : words) {
        long long key = 0;
        long long value = 0;
        // Values may be written signed or unsigned: -1 and 4294967295 are both accepted, and the
        // cast stores both as -1.
        if (parseInt(word.key, 0, 0xffffffffLL, key) &&
            parseInt(word.value, INT32_MIN, 0xffffffffLL, value)) {
            pairs.push_back({static_cast<u32>(key), static_cast<s32>(value)});
        }
    }
    return pairs;
}

std::vector<Pair> setsSince(Context& ctx, const TrafficMark& mark)
{
    // Camera numbers start at 1 and ISP channels at 0, so camera 1 is matched against channel 0.
    const int ispChannel = ctx.controller().cameraID() - 1;
    std::vector<Pair> sets;
    for (const ispsim::Call& call : callsSince(mark)) {
        if (call.channel == ispChannel && call.option == IA_CMD_OPT_SET) {
            sets.push_back({static_cast<u32>(call.cmd), call.value});
        }
    }
    return sets;
}

void reportSent(Context& ctx, const TrafficMark& mark)
{
    const std::vector<Pair> sets = setsSince(ctx, mark);
    // Made an array explicitly, because a default JSON value is null and would stay null when
    // nothing was sent.
    nlohmann::ordered_json sent = nlohmann::ordered_json::array();
    std::string line;
    std::size_t listed = 0;
    for (const Pair& set : sets) {
        const std::string name = ispCommandName(ctx.host, static_cast<int>(set.key));
        sent.push_back({{"cmd", set.key}, {"name", name}, {"value", set.value}});
        // The JSON receives every set, the text line just the first twelve. With 15 sets the line
        // says (15), lists 12 and ends with the pointer to isp-log.
        if (listed++ < kSentListed) {
            line += " " + (name.empty() ? std::to_string(set.key) : name) + "=" + std::to_string(set.value);
        }
    }
    if (sets.size() > kSentListed) {
        line += " ... (isp-log lists them all)";
    }
    ctx.out.data()["sent"] = sent;
    if (sets.empty()) {
        ctx.out.text("  sent to the ISP: nothing");
    } else {
        ctx.out.text("  sent to the ISP (%zu):%s", sets.size(), line.c_str());
    }
}

} // namespace ctl
