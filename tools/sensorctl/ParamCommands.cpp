// Commands over the parameter interface: get, set, all, scheme, mode, flush, reload, reset, range, check.
#include "CommandHandlers.h"

#include "CommandSupport.h"
#include "DeviceRoot.h"
#include "Parse.h"
#include "Signals.h"

#include "sensor.h"

#include <sstream>

namespace ctl
{

namespace
{

// Turns the words of each parameter command into calls on the running controller and reports the
// outcome twice, as lines for people and as members of the JSON record. The read functions convert
// words to typed requests and report bad input themselves. The check functions that take words run
// these same readers without applying anything, and the cmd functions read the words again before
// they act. Commands that send values to the ISP take a traffic mark before the library call, so
// that reportSent covers just that call. Results go into the record before a failure is returned
// where a partial answer is still useful.
constexpr char kNoRecordFlag[] = "--no-record";
constexpr char kSaveFlag[] = "--save";
constexpr char kForceFlag[] = "--force";
constexpr char kLiveFlag[] = "--live";
// A scheme number beyond the most schemes a channel may have is refused before the device runs.
constexpr int kMostSchemes = static_cast<int>(kMaxSchemeSum);

// Lists the pairs in both forms at once: text() prints nothing in JSON mode, while the member is
// filled in either mode. An empty vector still sets the member, to an empty array, so a reader of
// the JSON finds it whether or not there were pairs.
void printPairs(Context& ctx, const std::vector<Pair>& pairs, const char* member)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Pair& pair : pairs) {
        list.push_back(pairJson(ctx, pair.key, pair.value));
        ctx.out.text("  %-36s = %s", keyLabel(ctx.host, pair.key).c_str(),
                     valueText(ctx, pair.key, pair.value).c_str());
    }
    ctx.out.data()[member] = list;
}

// What get was asked for. The keys stay in the order they were written, duplicates included, and
// cmdGet answers in that order.
struct GetRequest {
    bool live = false;
    std::vector<u32> keys;
};

int readGet(Context& ctx, const Args& args, GetRequest& request)
{
    // Flags come out first, wherever they stand, so that the remaining words can be glued together
    // and read as one key list.
    const Args words = withoutFlags(args, {{kLiveFlag, &request.live, true}});
    std::vector<std::string> items;
    std::string why;
    // The empty case is tested first because parseItemText does not run then and why stays empty;
    // the message below puts "no key" in its place.
    if (words.empty() || !parseItemText(joinWords(words), items, why)) {
        return ctx.out.fail(kStatusBadInput, "malformed key list: %s; write (34,2337), 34,2337 or 34 2337",
                            words.empty() ? "no key" : why.c_str());
    }
    for (const std::string& item : items) {
        u32 key = 0;
        int status = kStatusOk;
        // readKey delivers the exit status through its last argument, so this reader passes it on
        // and adds no message of its own.
        if (!readKey(ctx, item, key, status)) {
            return status;
        }
        request.keys.push_back(key);
    }
    return kStatusOk;
}

// What set was asked for. Recording is on unless --no-record turns it off, while the other two
// flags start off and are turned on.
struct SetRequest {
    bool record = true;
    bool save = false;
    bool force = false;
    std::vector<Pair> pairs;
};

// Reads flags, then pair text, then each key with its value. One bad pair fails the whole request,
// and cmdSet returns before applyPairs, so none of the pairs before it is sent either.
int readSet(Context& ctx, const Args& args, SetRequest& request)
{
    const Args words = withoutFlags(args, {{kNoRecordFlag, &request.record, false},
                                           {kSaveFlag, &request.save, true},
                                           {kForceFlag, &request.force, true}});
    // Saving needs a recorded value, so the two flags contradict each other; refusing here keeps
    // the device untouched.
    if (request.save && !request.record) {
        return ctx.out.fail(kStatusBadInput,
                            "--save writes the record to the file: it cannot go with --no-record");
    }
    std::vector<PairWord> written;
    std::string why;
    const std::string text = joinWords(words);
    // A bracket anywhere selects the group form, which needs the joined text because a blank
    // inside "(34, 50)" has split it into two words. The key=value form needs the words kept
    // apart, since there a blank separates pairs. With no words at all parseAssignments answers
    // "no pair".
    const bool parsed = text.find('(') != std::string::npos ? parsePairText(text, written, why)
                                                            : parseAssignments(words, written, why);
    if (!parsed) {
        return ctx.out.fail(kStatusBadInput,
                            "malformed pair text: %s; write (key,value) groups such as (34,50), or key=value",
                            why.c_str());
    }
    for (const PairWord& word : written) {
        u32 key = 0;
        int status = kStatusOk;
        if (!readKey(ctx, word.key, key, status)) {
            return status;
        }
        long long value = 0;
        // An empty string from readKeyValue or checkKeyValue means the value was accepted; other
        // text is the reason for refusal. The same variable serves both calls, so each result is
        // tested before the next one replaces it.
        why = readKeyValue(ctx.host, ctx.channel, key, word.value, value);
        if (!why.empty()) {
            return ctx.out.fail(kStatusBadInput, "%s", why.c_str());
        }
        // This second test applies just when the host has started, so checkSet can accept a value
        // before the start that cmdSet refuses once it reads the same words again. With --force
        // the test is left out, but the reading above it still applies.
        if (ctx.host.started() && !request.force) {
            why = checkKeyValue(ctx.host, ctx.channel, key, value);
            if (!why.empty()) {
                return ctx.out.fail(kStatusBadInput, "%s=%s: %s", word.key.c_str(), word.value.c_str(),
                                    why.c_str());
            }
        }
        request.pairs.push_back({key, static_cast<s32>(value)});
    }
    return kStatusOk;
}

// An empty argument list is good input and leaves wanted as it was; cmdScheme has handled that
// case before it calls this.
int readScheme(Context& ctx, const Args& args, int& wanted)
{
    // The upper bound is included because the factory set has the number just past the user
    // schemes. With a schemeSum of 4, the numbers 0 to 3 are user schemes, 4 is the factory set
    // and 5 is refused. Before the start the channel's own count cannot be asked, so the general
    // limit stands in and the message names no range.
    const int most = ctx.host.started() ? static_cast<int>(ctx.controller().schemeSum()) : kMostSchemes;
    if (args.empty() || parseInt(args[0], 0, most, wanted)) {
        return kStatusOk;
    }
    if (!ctx.host.started()) {
        return ctx.out.fail(kStatusBadInput, "scheme %s is out of range: give a scheme number",
                            args[0].c_str());
    }
    return ctx.out.fail(kStatusBadInput,
                        "scheme %s is out of range: channel %d has schemes 0 to %d (%d is the factory set)",
                        args[0].c_str(), ctx.channel, most, most);
}

// Without a word this succeeds and leaves mode alone, which is how cmdMode tells a query from a
// change.
int readMode(Context& ctx, const Args& args, int& mode)
{
    if (!args.empty() && !parseInt(args[0], 0, 1, mode)) {
        return ctx.out.fail(kStatusBadInput, "parameter mode %s: use 0 (manual) or 1 (automatic)",
                            args[0].c_str());
    }
    return kStatusOk;
}

// The array is taken by reference with its size in the type, so the compiler refuses a caller
// whose array does not hold exactly three numbers.
int readSensorCheck(Context& ctx, const Args& args, int (&numbers)[3])
{
    std::vector<std::string> items;
    std::string why;
    if (!parseItemText(joinWords(args), items, why)) {
        return ctx.out.fail(kStatusBadInput, "malformed sensor check: %s; write (a,b,c)", why.c_str());
    }
    // The count has to be settled before the loop, which indexes items 0 to 2 without looking at
    // the size.
    if (items.size() != 3) {
        return ctx.out.fail(kStatusBadInput, "a sensor check has three numbers, not %zu", items.size());
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!parseInt(items[i], INT32_MIN, INT32_MAX, numbers[i])) {
            return ctx.out.fail(kStatusBadInput, "item \"%s\" of the sensor check is not a number",
                                items[i].c_str());
        }
    }
    return kStatusOk;
}

} // namespace

int checkGet(Context& ctx, const Args& args)
{
    return checkByReading(ctx, args, readGet);
}

int checkSet(Context& ctx, const Args& args)
{
    return checkByReading(ctx, args, readSet);
}

int checkScheme(Context& ctx, const Args& args)
{
    return checkByReading(ctx, args, readScheme);
}

int checkMode(Context& ctx, const Args& args)
{
    return checkByReading(ctx, args, readMode);
}

int checkRange(Context& ctx, const Args& args)
{
    u32 key = 0;
    int status = kStatusOk;
    // The return value can be ignored here: status starts as kStatusOk and carries the refusal
    // when readKey fails. The key itself is not needed, since cmdRange reads it again.
    readKey(ctx, args[0], key, status);
    return status;
}

int checkSensorCheck(Context& ctx, const Args& args)
{
    return checkByReading(ctx, args, readSensorCheck);
}

// There are two sources for the values: --live asks for the ISP's value of each key and returns
// early, otherwise the library answers all keys in one call and its text is matched against the
// request.
int cmdGet(Context& ctx, const Args& args)
{
    GetRequest request;
    const int status = readGet(ctx, args, request);
    if (status != kStatusOk) {
        return status;
    }
    ctx.out.data()["live"] = request.live;
    if (request.live) {
        // What the ISP holds now, which differs from the record after set --no-record or a correction.
        std::vector<Pair> held;
        for (u32 key : request.keys) {
            s32 value = 0;
            // The ISP is addressed by command, not by key, so each key is translated first. The
            // pair keeps the key the user wrote.
            if (ispValueOf(ctx.host, ctx.channel, ispCommandOf(ctx.host, key), value)) {
                held.push_back({key, value});
            }
        }
        printPairs(ctx, held, "pairs");
        return kStatusOk;
    }
    std::string ids = "(";
    for (std::size_t i = 0; i < request.keys.size(); ++i) {
        // The first item gets no comma, so keys 34 and 2337 become "(34,2337)" and a single key
        // becomes "(34)".
        ids += (i == 0 ? "" : ",") + std::to_string(request.keys[i]);
    }
    ids += ")";
    std::string answer;
    if (!ctx.controller().getParameters(ids, answer)) {
        return ctx.out.fail(kStatusFailed, "the library could not read %s", ids.c_str());
    }
    const std::vector<Pair> got = pairsOf(answer);
    std::vector<Pair> shown;
    nlohmann::ordered_json missing = nlohmann::ordered_json::array();
    // The answer is walked in the order of the request, not in the library's order. A key asked
    // for twice is shown twice, and a key absent from the answer goes to the missing list even
    // though the call itself succeeded.
    for (u32 key : request.keys) {
        bool found = false;
        for (const Pair& pair : got) {
            if (pair.key == key) {
                shown.push_back(pair);
                found = true;
                break;
            }
        }
        if (!found) {
            missing.push_back(key);
        }
    }
    // Values that were read are printed before the failure below is returned, so one refused key
    // does not hide the others.
    printPairs(ctx, shown, "pairs");
    ctx.out.data()["unreadable"] = missing;
    if (missing.size() != 0) {
        return ctx.out.fail(kStatusFailed, "%zu of the keys could not be read (the ISP refused them)",
                            missing.size());
    }
    return kStatusOk;
}

int cmdSet(Context& ctx, const Args& args)
{
    SetRequest request;
    const int status = readSet(ctx, args, request);
    if (status != kStatusOk) {
        return status;
    }
    const SetRecord record = applyPairs(ctx.host, ctx.channel, request.pairs, request.record, request.save);
    // update() merges the members into the record instead of replacing it, which keeps the
    // "command" member that begin() put there.
    ctx.out.data().update(setRecordJson(record));
    ctx.out.data()["force"] = request.force;
    ctx.out.text("set on channel %d, scheme %s%s:", ctx.channel, schemeLabel(ctx, record.scheme).c_str(),
                 request.record ? "" : " (not recorded)");
    // These lines come before the result is examined, so a run that stopped half way still shows
    // what happened to the pairs.
    for (const std::string& line : setRecordText(record)) {
        ctx.out.text("%s", line.c_str());
    }
    if (record.result != 0) {
        // A nonzero result carries the key where the library stopped, negated: -34 means key 34.
        // Widening to long long before the minus keeps the negation from overflowing at the lowest
        // 32-bit value.
        const u32 stoppedAt = static_cast<u32>(-static_cast<long long>(record.result));
        return ctx.out.fail(
            kStatusFailed,
            "the library stopped at %s (result %d): it and the pairs after it were not applied",
            keyLabel(ctx.host, stoppedAt).c_str(), record.result);
    }
    // The save is judged last and separately, because at this point the pairs have been applied
    // and the message has to say so.
    if (request.save && !record.flushed) {
        return ctx.out.fail(kStatusFailed, "applied, but scheme %d was not saved: flush returned %d",
                            record.scheme, record.flushResult);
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
    ctx.out.data()["scheme"] = scheme;
    printPairs(ctx, pairs, "pairs");
    return kStatusOk;
}

int cmdScheme(Context& ctx, const Args& args)
{
    ISensorController& controller = ctx.controller();
    // The old scheme has to be read before the switch, since afterwards the library can report
    // just the new one. It also answers the form without arguments.
    const int before = activeScheme(ctx);
    const u32 schemeSum = controller.schemeSum();
    if (args.empty()) {
        ctx.out.data()["scheme"] = before;
        ctx.out.data()["schemes"] = schemeSum;
        ctx.out.text("active scheme %s; user schemes 0 to %u, scheme %u is the factory set",
                     schemeLabel(ctx, before).c_str(), schemeSum - 1, schemeSum);
        return kStatusOk;
    }
    int wanted = 0;
    const int status = readScheme(ctx, args, wanted);
    if (status != kStatusOk) {
        return status;
    }
    const TrafficMark mark = markTraffic(ctx.host);
    if (!controller.setParamScheme(wanted)) {
        return ctx.out.fail(kStatusFailed, "the library refused scheme %d", wanted);
    }
    // The active scheme is asked for again rather than taken from wanted, so the report shows what
    // the library holds after the call.
    const int after = activeScheme(ctx);
    ctx.out.data()["previous"] = before;
    ctx.out.data()["scheme"] = after;
    ctx.out.text("scheme %s active (was %s); only the values that differ are sent",
                 schemeLabel(ctx, after).c_str(), schemeLabel(ctx, before).c_str());
    reportSent(ctx, mark);
    noteRunStateOnly(ctx, "the active scheme",
                     "the scheme its scheduler chooses (by time or by day and night)");
    return kStatusOk;
}

int cmdMode(Context& ctx, const Args& args)
{
    ISensorController& controller = ctx.controller();
    int mode = -1;
    const int status = readMode(ctx, args, mode);
    if (status != kStatusOk) {
        return status;
    }
    if (!args.empty()) {
        controller.setParamMode(mode);
    }
    // The mode is read back after a change as well as for a plain query, so the number shown is
    // the library's and not the typed one.
    controller.getParamMode(mode);
    ctx.out.data()["mode"] = mode;
    ctx.out.text("parameter mode %d (%s)", mode,
                 mode == 0 ? "manual: the scheduler does not switch schemes"
                           : "automatic: the scheme mode decides");
    if (!args.empty()) {
        noteRunStateOnly(ctx, "the parameter mode", "parameter mode 1 (automatic)");
    }
    return kStatusOk;
}

int cmdFlush(Context& ctx, const Args&)
{
    ISensorController& controller = ctx.controller();
    // The scheme is needed for the failure report as well as for the file name, so it is fetched
    // before the flush.
    const int scheme = activeScheme(ctx);
    const int result = controller.flush();
    ctx.out.data()["scheme"] = scheme;
    ctx.out.data()["result"] = result;
    if (result != 0) {
        return failFlush(ctx, scheme, result);
    }
    // User schemes 0 to schemeSum - 1 have files. The factory set, numbered schemeSum, and a
    // negative number do not, so a flush that returned 0 counts as success with "saved" false.
    if (scheme < 0 || static_cast<u32>(scheme) >= controller.schemeSum()) {
        ctx.out.data()["saved"] = false;
        ctx.out.text("scheme %s is active: it has no file, nothing saved", schemeLabel(ctx, scheme).c_str());
        return kStatusOk;
    }
    const std::string file = controller.schemeFileName(scheme);
    // The library names the file as the device sees it; hostPath places that name under the root
    // on this machine before the size is taken.
    const long long bytes = regularFileSize(hostPath(ctx.host.root(), file));
    // A zero result is not taken as proof of a complete file, so its size is compared with 8 bytes
    // a pair: 100 pairs must give 800 bytes. The LL suffix makes the product 64 bits wide.
    const long long expected = 8LL * controller.keyValSum();
    ctx.out.data()["saved"] = true;
    ctx.out.data()["file"] = file;
    ctx.out.data()["bytes"] = bytes;
    ctx.out.data()["pairs"] = controller.keyValSum();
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
    ctx.out.data()["scheme"] = scheme;
    // The library call is made for the factory set too; the test just picks the wording, since
    // that set has no file from which values could have come.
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
    // The styles the host remembers are dropped before the reset, so nothing that runs during or
    // after it finds the earlier ones.
    ctx.host.forgetStyles();
    // The reset starts the scheduler thread again.
    const SignalsStayOnMainThread signals;
    // The guard declared above is a named object, so it lasts until the function returns and
    // covers this call, in which the thread is started. An unnamed temporary would be gone before
    // the call began.
    if (!ctx.controller().resetParameters()) {
        return ctx.out.fail(kStatusFailed, "the factory reset of channel %d failed", ctx.channel);
    }
    ctx.out.text("channel %d reset to factory values: scheme files made again, scheme %s active", ctx.channel,
                 schemeLabel(ctx, activeScheme(ctx)).c_str());
    // The scheme is asked for after the reset, because the one active before it need not be active
    // now.
    ctx.out.data()["scheme"] = activeScheme(ctx);
    reportSent(ctx, mark);
    return kStatusOk;
}

int cmdRange(Context& ctx, const Args& args)
{
    u32 cmd = 0;
    int status = kStatusOk;
    if (!readKey(ctx, args[0], cmd, status)) {
        return status;
    }
    int def = 0;
    std::string range;
    // The library fills both the default and the range text. The text is shown to people as it
    // came, and is split into numbers for the record.
    if (!ctx.controller().getSensorParamRange(static_cast<int>(cmd), def, range)) {
        return ctx.out.fail(kStatusFailed,
                            "no range for %s: the ISP does not list it as a dynamic command whose "
                            "range is reported",
                            keyLabel(ctx.host, cmd).c_str());
    }
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    std::istringstream words(range);
    std::string word;
    while (words >> word) {
        long long item = 0;
        // The bounds take in signed and unsigned 32-bit values alike, so both "-1" and
        // "4294967295" are kept as written. A word that is not such a number is left out of
        // "items" but still appears in the printed text.
        if (parseInt(word, INT32_MIN, 0xffffffffLL, item)) {
            items.push_back(item);
        }
    }
    ctx.out.data()["cmd"] = cmd;
    ctx.out.data()["name"] = ctx.host.keyName(cmd);
    ctx.out.data()["default"] = def;
    ctx.out.data()["items"] = items;
    ctx.out.text("%s: default %d, allowed %s", keyLabel(ctx.host, cmd).c_str(), def,
                 range.empty() ? "(no item list)" : range.c_str());
    return kStatusOk;
}

int cmdSensorCheck(Context& ctx, const Args& args)
{
    int numbers[3] = {0, 0, 0};
    const int status = readSensorCheck(ctx, args, numbers);
    if (status != kStatusOk) {
        return status;
    }
    std::string text = "(" + std::to_string(numbers[0]) + "," + std::to_string(numbers[1]) + "," +
                       std::to_string(numbers[2]) + ")";
    // SensorCheck works on text in place and a read leaves its reply there, so the question is
    // copied first for the record and the messages.
    const std::string sent = text;
    const int result = ctx.controller().SensorCheck(text);
    // The second number decides the direction: (0,2,5) is a read, and other values in the middle
    // are reported as a write.
    const bool read = numbers[1] == 2;
    ctx.out.data()["check"] = sent;
    ctx.out.data()["result"] = result;
    if (read) {
        // The reply's words as numbers, as the ISP gave them.
        std::vector<std::string> words;
        std::string why;
        nlohmann::ordered_json reply = nlohmann::ordered_json::array();
        if (parseItemText(text, words, why)) {
            for (const std::string& word : words) {
                long long number = 0;
                // A word that does not fit 32 bits, signed or unsigned, is kept as a string, so
                // the record loses nothing of a reply that could be split. If the reply cannot be
                // split at all, the array stays empty.
                reply.push_back(parseInt(word, INT32_MIN, 0xffffffffLL, number)
                                    ? nlohmann::ordered_json(number)
                                    : nlohmann::ordered_json(word));
            }
        }
        ctx.out.data()["reply"] = reply;
    }
    // The result is tested after the record is filled, so a refused check still carries its result
    // and, for a read, the reply.
    if (result != 0) {
        return ctx.out.fail(kStatusFailed, "the ISP answered the sensor check %s with %d", sent.c_str(),
                            result);
    }
    ctx.out.text("sensor check %s %s: ISP result 0%s%s", sent.c_str(), read ? "(read)" : "(write)",
                 read ? ", reply " : "", read ? text.c_str() : "");
    return kStatusOk;
}

} // namespace ctl
