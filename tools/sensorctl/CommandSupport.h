// Helpers the command handlers share: key words, pairs with names, schemes, and what reached the ISP.
#pragma once

#include "Commands.h"
#include "Records.h"
#include "Trace.h"
#include "Validate.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace ctl
{

// {"key":2384,"name":"KEY_MIRROR","value":1,"item":"Horizontal"}: item is the style's name of the
// value on the selected channel (null when it names none).
nlohmann::ordered_json pairJson(Context& ctx, u32 key, long long value);
// "1 (Horizontal)", or "60" when the style names no item of the value.
std::string valueText(Context& ctx, u32 key, long long value);

// The active scheme of the selected channel (-1 when none).
int activeScheme(Context& ctx);
// "1", or "4 (the factory set)".
std::string schemeLabel(Context& ctx, int scheme);

// A key word resolved: a number, or a name of the map (a near miss is named). Once the
// controllers run, the key must also be one the selected channel knows. Otherwise reports bad
// input and returns false.
bool readKey(Context& ctx, const std::string& word, u32& key, int& status);

// A command's argument check that reads the arguments as the command itself does and keeps
// nothing of them.
template <typename Reading>
int checkByReading(Context& ctx, const Args& args,
                   int (*read)(Context& ctx, const Args& args, Reading& reading))
{
    Reading reading{};
    return read(ctx, args, reading);
}

// A flag among a command's arguments, wherever it stands, and the switch it sets to value.
struct ArgFlag {
    const char* word;
    bool* on;
    bool value;
};
// The arguments that are not one of the flags; each flag found sets its switch.
Args withoutFlags(const Args& args, std::initializer_list<ArgFlag> flags);

// What flush's result code says about the active scheme's time window ("its time window ends
// after 24:00; see sensorctl windows"), or the plain code.
std::string windowRefusal(int code);
// Reports a flush the library refused: "scheme 0 not saved (code 507): its time window ..."; status 1.
int failFlush(Context& ctx, int scheme, int code);

// What a change that no file keeps means for the next run, in the words set uses for an unsaved
// value: "not kept: <what> lives in this run only; the next run starts in <nextRun>". Also
// "kept": false in JSON.
void noteRunStateOnly(Context& ctx, const char* what, const char* nextRun);

// Pairs of a pair text as the library writes it ("(34,50)(2337,60)").
std::vector<Pair> pairsOf(const std::string& text);

// The SET calls on the selected channel's ISP channel since mark, as pairs of ISP command and value.
std::vector<Pair> setsSince(Context& ctx, const TrafficMark& mark);
// Prints and records ("sent") what reached the ISP: "sent to the ISP: NAME=v ...".
void reportSent(Context& ctx, const TrafficMark& mark);

} // namespace ctl
