// Commands over the parameter interface: get, set, all, scheme, mode, flush, reload, reset, range, check.
#include "CommandHandlers.h"

#include "CommandSupport.h"
#include "DeviceRoot.h"
#include "Parse.h"

#include <filesystem>
#include <sstream>

namespace ctl
{

namespace
{

constexpr char kNoRecordFlag[] = "--no-record";

// flush's refusals of the active scheme's time window.
struct WindowCode {
    int code;
    const char* meaning;
};
const WindowCode kWindowCodes[] = {
    {505, "its time window starts after 24:00"},
    {506, "its time window ends after 24:00"},
    {507, "its time window does not end after it starts"},
};

long long fileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(size);
}

std::string schemeLabel(Context& ctx, int scheme)
{
    if (scheme < 0) {
        return "none";
    }
    if (static_cast<u32>(scheme) == ctx.controller().schemeSum()) {
        return std::to_string(scheme) + " (the factory set)";
    }
    return std::to_string(scheme);
}

void printPairs(Context& ctx, const std::vector<Pair>& pairs)
{
    Json list = Json::array();
    for (const Pair& pair : pairs) {
        list.push(pairJson(ctx.host, pair.key, pair.value));
        ctx.out.text("  %-36s = %d", keyLabel(ctx.host, pair.key).c_str(), pair.value);
    }
    ctx.out.data().set("pairs", list);
}

} // namespace

int cmdGet(Context& ctx, const Args& args)
{
    std::vector<std::string> items;
    std::string why;
    if (!parseItemText(joinWords(args), items, why)) {
        return ctx.out.fail(kStatusBadInput, "malformed key list: %s; write (34,2337) or 34 2337",
                            why.c_str());
    }
    std::vector<u32> keys;
    for (const std::string& item : items) {
        u32 key = 0;
        int status = kStatusOk;
        if (!readKey(ctx, item, key, status)) {
            return status;
        }
        keys.push_back(key);
    }
    std::string ids = "(";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ids += (i == 0 ? "" : ",") + std::to_string(keys[i]);
    }
    ids += ")";
    std::string answer;
    if (!ctx.controller().getParameters(ids, answer)) {
        return ctx.out.fail(kStatusFailed, "the library could not read %s", ids.c_str());
    }
    const std::vector<Pair> got = pairsOf(answer);
    std::vector<Pair> shown;
    Json missing = Json::array();
    for (u32 key : keys) {
        bool found = false;
        for (const Pair& pair : got) {
            if (pair.key == key) {
                shown.push_back(pair);
                found = true;
                break;
            }
        }
        if (!found) {
            missing.push(key);
        }
    }
    printPairs(ctx, shown);
    ctx.out.data().set("unreadable", missing);
    if (missing.size() != 0) {
        return ctx.out.fail(kStatusFailed, "%zu of the keys could not be read (the ISP refused them)",
                            missing.size());
    }
    return kStatusOk;
}

int cmdSet(Context& ctx, const Args& args)
{
    bool record = true;
    Args words;
    for (const std::string& arg : args) {
        if (arg == kNoRecordFlag) {
            record = false;
        } else {
            words.push_back(arg);
        }
    }
    std::vector<PairWord> written;
    std::string why;
    const std::string text = joinWords(words);
    const bool parsed = text.find('(') != std::string::npos ? parsePairText(text, written, why)
                                                            : parseAssignments(words, written, why);
    if (!parsed) {
        return ctx.out.fail(kStatusBadInput,
                            "malformed pair text: %s; write (key,value) groups such as (34,50), or key=value",
                            why.c_str());
    }
    std::vector<Pair> pairs;
    for (const PairWord& word : written) {
        u32 key = 0;
        int status = kStatusOk;
        if (!readKey(ctx, word.key, key, status)) {
            return status;
        }
        long long value = 0;
        if (!parseInt(word.value, INT32_MIN, INT32_MAX, value)) {
            return ctx.out.fail(kStatusBadInput, "value \"%s\" of %s is not a 32-bit integer",
                                word.value.c_str(), keyLabel(ctx.host, key).c_str());
        }
        pairs.push_back({key, static_cast<s32>(value)});
    }
    ISensorController& controller = ctx.controller();
    const int scheme = activeScheme(ctx);
    std::string pairText;
    std::vector<bool> same;
    std::vector<bool> inScheme;
    for (const Pair& pair : pairs) {
        pairText += "(" + std::to_string(pair.key) + "," + std::to_string(pair.value) + ")";
        same.push_back(record && controller.isKeyValSame(KeyVal{pair.key, static_cast<u32>(pair.value)}));
        u32 stored = 0;
        inScheme.push_back(scheme >= 0 &&
                           controller.getKeyValFromCache(static_cast<u32>(scheme), pair.key, stored) >= 0);
    }
    const int result = controller.setParameters(pairText, record);
    // On a refusal the library names one key; which pairs before it went through shows in the trace.
    Json list = Json::array();
    ctx.out.text("%s in scheme %s:", record ? "applied and recorded" : "applied, not recorded",
                 schemeLabel(ctx, scheme).c_str());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Pair& pair = pairs[i];
        // A momentary key (zoom in, focus once, ...) has no place in a scheme: sent, never recorded.
        const char* what = result != 0              ? "not all applied"
                           : same[i]                ? "unchanged, not sent"
                           : record && !inScheme[i] ? "applied, not recorded (not a scheme key)"
                                                    : "applied";
        Json item = pairJson(ctx.host, pair.key, pair.value);
        item.set("outcome", what);
        list.push(item);
        ctx.out.text("  %-36s = %-8d %s", keyLabel(ctx.host, pair.key).c_str(), pair.value, what);
    }
    ctx.out.data().set("scheme", scheme);
    ctx.out.data().set("record", record);
    ctx.out.data().set("result", result);
    ctx.out.data().set("pairs", list);
    if (result != 0) {
        const u32 stoppedAt = static_cast<u32>(-static_cast<long long>(result));
        return ctx.out.fail(kStatusFailed,
                            "the library stopped at %s (result %d): it and the pairs after it "
                            "were not applied",
                            keyLabel(ctx.host, stoppedAt).c_str(), result);
    }
    return kStatusOk;
}

int cmdAll(Context& ctx, const Args&)
{
    std::string text;
    if (!ctx.controller().getAllParameters(text)) {
        return ctx.out.fail(kStatusFailed, "the library could not report the active scheme");
    }
    const int scheme = activeScheme(ctx);
    const std::vector<Pair> pairs = pairsOf(text);
    ctx.out.text("scheme %s, %zu pairs (dynamic values as the ISP corrects them):",
                 schemeLabel(ctx, scheme).c_str(), pairs.size());
    ctx.out.data().set("scheme", scheme);
    printPairs(ctx, pairs);
    return kStatusOk;
}

int cmdScheme(Context& ctx, const Args& args)
{
    ISensorController& controller = ctx.controller();
    const int before = activeScheme(ctx);
    const u32 schemeSum = controller.schemeSum();
    if (args.empty()) {
        ctx.out.data().set("scheme", before);
        ctx.out.data().set("schemes", schemeSum);
        ctx.out.text("active scheme %s; user schemes 0 to %u, scheme %u is the factory set",
                     schemeLabel(ctx, before).c_str(), schemeSum - 1, schemeSum);
        return kStatusOk;
    }
    int wanted = 0;
    if (!parseInt(args[0], 0, static_cast<int>(schemeSum), wanted)) {
        return ctx.out.fail(kStatusBadInput,
                            "scheme %s is out of range: channel %d has schemes 0 to %u (%u is the "
                            "factory set)",
                            args[0].c_str(), ctx.channel, schemeSum, schemeSum);
    }
    const TrafficMark mark = markTraffic(ctx.host);
    if (!controller.setParamScheme(wanted)) {
        return ctx.out.fail(kStatusFailed, "the library refused scheme %d", wanted);
    }
    const int after = activeScheme(ctx);
    ctx.out.data().set("previous", before);
    ctx.out.data().set("scheme", after);
    ctx.out.text("scheme %s active (was %s); only the values that differ are sent",
                 schemeLabel(ctx, after).c_str(), schemeLabel(ctx, before).c_str());
    reportSent(ctx, mark);
    return kStatusOk;
}

int cmdMode(Context& ctx, const Args& args)
{
    ISensorController& controller = ctx.controller();
    int mode = -1;
    if (!args.empty()) {
        if (!parseInt(args[0], 0, 1, mode)) {
            return ctx.out.fail(kStatusBadInput, "parameter mode %s: use 0 (manual) or 1 (automatic)",
                                args[0].c_str());
        }
        controller.setParamMode(mode);
    }
    controller.getParamMode(mode);
    ctx.out.data().set("mode", mode);
    ctx.out.text("parameter mode %d (%s)", mode,
                 mode == 0 ? "manual: the scheduler does not switch schemes"
                           : "automatic: the scheme mode decides");
    return kStatusOk;
}

int cmdFlush(Context& ctx, const Args&)
{
    ISensorController& controller = ctx.controller();
    const int scheme = activeScheme(ctx);
    const int result = controller.flush();
    ctx.out.data().set("scheme", scheme);
    ctx.out.data().set("result", result);
    if (result != 0) {
        for (const WindowCode& code : kWindowCodes) {
            if (code.code == result) {
                return ctx.out.fail(kStatusFailed, "scheme %d not saved (code %d): %s", scheme, result,
                                    code.meaning);
            }
        }
        return ctx.out.fail(kStatusFailed, "scheme %d not saved: the library returned %d", scheme, result);
    }
    if (scheme < 0 || static_cast<u32>(scheme) >= controller.schemeSum()) {
        ctx.out.data().set("saved", false);
        ctx.out.text("scheme %s is active: it has no file, nothing saved", schemeLabel(ctx, scheme).c_str());
        return kStatusOk;
    }
    const std::string file = controller.schemeFileName(scheme);
    const long long bytes = fileSize(hostPath(ctx.host.root(), file));
    const long long expected = 8LL * controller.keyValSum();
    ctx.out.data().set("saved", true);
    ctx.out.data().set("file", file);
    ctx.out.data().set("bytes", bytes);
    ctx.out.data().set("pairs", controller.keyValSum());
    if (bytes != expected) {
        return ctx.out.fail(kStatusFailed, "%s holds %lld bytes after the flush, expected %lld", file.c_str(),
                            bytes, expected);
    }
    ctx.out.text("saved scheme %d to %s: %u pairs, %lld bytes", scheme, file.c_str(), controller.keyValSum(),
                 bytes);
    return kStatusOk;
}

int cmdReload(Context& ctx, const Args&)
{
    const int scheme = activeScheme(ctx);
    const TrafficMark mark = markTraffic(ctx.host);
    if (!ctx.controller().resetToLastParameters()) {
        return ctx.out.fail(kStatusFailed, "scheme %d could not be reapplied from its file", scheme);
    }
    ctx.out.data().set("scheme", scheme);
    if (scheme < 0 || static_cast<u32>(scheme) >= ctx.controller().schemeSum()) {
        ctx.out.text("scheme %s is active: it has no file to reload", schemeLabel(ctx, scheme).c_str());
    } else {
        ctx.out.text("scheme %d reapplied from its file: unsaved changes are gone", scheme);
    }
    reportSent(ctx, mark);
    return kStatusOk;
}

int cmdReset(Context& ctx, const Args&)
{
    const TrafficMark mark = markTraffic(ctx.host);
    if (!ctx.controller().resetParameters()) {
        return ctx.out.fail(kStatusFailed, "the factory reset of channel %d failed", ctx.channel);
    }
    ctx.out.text("channel %d reset to factory values: scheme files made again, scheme %s active", ctx.channel,
                 schemeLabel(ctx, activeScheme(ctx)).c_str());
    ctx.out.data().set("scheme", activeScheme(ctx));
    reportSent(ctx, mark);
    return kStatusOk;
}

int cmdRange(Context& ctx, const Args& args)
{
    u32 cmd = 0;
    if (!ctx.host.resolveKey(args[0], cmd)) {
        return ctx.out.fail(kStatusBadInput, "unknown command \"%s\": give a number or a key name",
                            args[0].c_str());
    }
    int def = 0;
    std::string range;
    if (!ctx.controller().getSensorParamRange(static_cast<int>(cmd), def, range)) {
        return ctx.out.fail(kStatusFailed,
                            "no range for %s: the ISP does not list it as a dynamic command whose "
                            "range is reported",
                            keyLabel(ctx.host, cmd).c_str());
    }
    Json items = Json::array();
    std::istringstream words(range);
    std::string word;
    while (words >> word) {
        long long item = 0;
        if (parseInt(word, INT32_MIN, 0xffffffffLL, item)) {
            items.push(item);
        }
    }
    ctx.out.data().set("cmd", cmd);
    ctx.out.data().set("name", ctx.host.keyName(cmd));
    ctx.out.data().set("default", def);
    ctx.out.data().set("items", items);
    ctx.out.text("%s: default %d, allowed %s", keyLabel(ctx.host, cmd).c_str(), def,
                 range.empty() ? "(no item list)" : range.c_str());
    return kStatusOk;
}

int cmdCheck(Context& ctx, const Args& args)
{
    std::vector<std::string> items;
    std::string why;
    if (!parseItemText(joinWords(args), items, why)) {
        return ctx.out.fail(kStatusBadInput, "malformed sensor check: %s; write (a,b,c)", why.c_str());
    }
    int numbers[3] = {0, 0, 0};
    if (items.size() != 3) {
        return ctx.out.fail(kStatusBadInput, "a sensor check has three numbers, not %zu", items.size());
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!parseInt(items[i], INT32_MIN, INT32_MAX, numbers[i])) {
            return ctx.out.fail(kStatusBadInput, "item \"%s\" of the sensor check is not a number",
                                items[i].c_str());
        }
    }
    std::string text = "(" + std::to_string(numbers[0]) + "," + std::to_string(numbers[1]) + "," +
                       std::to_string(numbers[2]) + ")";
    const std::string sent = text;
    const int result = ctx.controller().SensorCheck(text);
    const bool read = numbers[1] == 2;
    ctx.out.data().set("check", sent);
    ctx.out.data().set("result", result);
    if (read) {
        ctx.out.data().set("reply", text);
    }
    if (result != 0) {
        return ctx.out.fail(kStatusFailed, "the ISP answered the sensor check %s with %d", sent.c_str(),
                            result);
    }
    ctx.out.text("sensor check %s %s: ISP result 0%s%s", sent.c_str(), read ? "(read)" : "(write)",
                 read ? ", reply " : "", read ? text.c_str() : "");
    return kStatusOk;
}

} // namespace ctl
