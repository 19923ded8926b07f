// API handlers over the parameter interface: state, style, set, scheme, mode, flush, reload, reset.
#include "Api.h"

#include "CommandSupport.h"
#include "DeviceRoot.h"
#include "Records.h"
#include "StylePage.h"
#include "Trace.h"
#include "Validate.h"

#include "ToolInternals.h"
#include "ispsim.h"

#include <climits>
#include <filesystem>

namespace ctl
{

namespace
{

// A library refusal is not bad input: the request was sound, the library or the ISP said no.
constexpr int kRefused = 409;

// Turns a key given as a number or a text into a key the channel knows. On false, error holds the
// 400 reply and key must not be used.
bool readKeyWord(ServeSession& session, int channel, const nlohmann::json& word, u32& key, ApiReply& error)
{
    Host& host = session.ctx.host;
    bool resolved = false;
    // The upper limit keeps get<u32> from wrapping: 4294967296 would otherwise turn into key 0.
    // Negative numbers and fractions such as 34.0 stay unresolved.
    if (word.is_number_integer() && word.get<long long>() >= 0 && word.get<long long>() <= 0xffffffffLL) {
        key = word.get<u32>();
        resolved = true;
    } else if (word.is_string()) {
        resolved = host.resolveKey(word.get<std::string>(), key);
    }
    if (!resolved) {
        // Suggestions are sought for texts alone; calling get<std::string> on a number would
        // throw.
        const std::string near = word.is_string() ? host.suggestKey(word.get<std::string>()) : std::string();
        error = apiError(400,
                         "unknown key " + word.dump() + (near.empty() ? "" : "; did you mean " + near + "?"));
        return false;
    }
    // A key that resolves may still be unknown on this channel, so this second check also covers
    // plain numbers, which skip resolveKey.
    const std::string unknown = checkKnownKey(host, channel, key);
    if (!unknown.empty()) {
        error = apiError(400, unknown);
        return false;
    }
    return true;
}

// The pairs of a set request, checked whole against the live ranges before anything is sent.
bool readPairs(ServeSession& session, int channel, const ApiRequest& request, bool force,
               std::vector<Pair>& pairs, ApiReply& error)
{
    // The controller is needed for keyValSum, which limits how many pairs one request may carry.
    ISensorController& controller = session.ctx.host.controller(channel);
    nlohmann::json list = request.body.contains("pairs") ? request.body["pairs"] : nlohmann::json::array();
    // Without a "pairs" member the body itself serves as the one pair, so {"key": 34, "value": 60}
    // is handled like a list holding that object. Its other members, such as "channel", are not
    // looked at here.
    if (!request.body.contains("pairs")) {
        list.push_back(request.body);
    }
    // The array test comes first, because size on an object would count its members. An empty list
    // is refused here, so applyPairs is called with at least one pair.
    if (!list.is_array() || list.empty() || list.size() > controller.keyValSum()) {
        error = apiError(400, "\"pairs\" must be a list of 1 to " + std::to_string(controller.keyValSum()) +
                                  " {key, value} objects");
        return false;
    }
    // Stops at the first bad pair with its message in error. Pairs accepted before it are already
    // in the output list, so the caller must drop the list when this function returns false.
    for (const nlohmann::json& item : list) {
        if (!item.is_object() || !item.contains("key") || !item.contains("value")) {
            error = apiError(400, "each pair is an object {\"key\": 34, \"value\": 60}, not " + item.dump());
            return false;
        }
        Pair pair{};
        if (!readKeyWord(session, channel, item["key"], pair.key, error)) {
            return false;
        }
        const nlohmann::json& value = item["value"];
        // Checked as long long before narrowing, so a value such as 3000000000 is refused instead
        // of wrapping to a negative s32.
        if (!value.is_number_integer() || value.get<long long>() < INT_MIN ||
            value.get<long long>() > INT_MAX) {
            error = apiError(400, "value " + value.dump() + " of " + keyLabel(session.ctx.host, pair.key) +
                                      " is not a 32-bit integer");
            return false;
        }
        pair.value = value.get<s32>();
        // Force skips the range check alone. The key must still be known to the channel and the
        // value must still fit 32 bits.
        std::string outside =
            force ? std::string() : checkKeyValue(session.ctx.host, channel, pair.key, pair.value);
        if (!outside.empty()) {
            // The command line's way round the check is --force; the API's is a member.
            const std::string option = "--force";
            const std::size_t at = outside.find(option);
            if (at != std::string::npos) {
                outside.replace(at, option.size(), "\"force\": true");
            }
            error = apiError(400, outside);
            return false;
        }
        pairs.push_back(pair);
    }
    return true;
}

// The page's word for what became of a pair, from what the set record observed.
nlohmann::json pairOutcome(const Host& host, const PairOutcome& item, bool record,
                           const nlohmann::json& notes)
{
    // Each note has to carry a "key" member, since reading a const json with the subscript
    // operator does not add a missing one.
    bool notified = false;
    for (const nlohmann::json& note : notes) {
        notified = notified || note["key"] == item.key;
    }
    // Null marks what was not observed: "sent" when no call reached the ISP, "recorded" when the
    // key is not in the scheme, "isp" when its value there is unknown. A plain 0 would look like a
    // real value.
    nlohmann::json out = {{"key", item.key},
                          {"name", item.name},
                          {"value", item.asked},
                          {"cmd", item.ispCmd},
                          {"cmdName", ispCommandName(host, static_cast<int>(item.ispCmd))},
                          {"sent", item.reached ? nlohmann::json(item.sent) : nlohmann::json()},
                          {"recorded", item.inScheme ? nlohmann::json(item.after) : nlohmann::json()},
                          {"isp", item.ispKnown ? nlohmann::json(item.ispValue) : nlohmann::json()},
                          {"detail", item.outcome()}};
    // The order of these cases matters. A call that reached the ISP decides first, then a video
    // notification, and the comparison of recorded values is used when neither happened.
    if (item.reached) {
        // Asked 60 and sent 60 counts as given, unless the set was to be recorded and the scheme
        // now holds something else. Without recording, the scheme's value is left out of the
        // judgement because it was not meant to change.
        const bool asGiven =
            item.sent == item.asked && (!record || !item.inScheme || item.after == item.asked);
        out["outcome"] = asGiven ? "applied" : "corrected";
        if (!asGiven) {
            // The value sent is named before the recorded one. Asked 60 and sent 50 gives 50;
            // asked 60, sent 60 and recorded 55 gives 55.
            out["to"] = item.sent != item.asked ? item.sent : item.after;
        }
    } else if (notified) {
        out["outcome"] = "applied";
    } else if (item.inScheme && item.before == item.asked && item.after == item.asked) {
        // All three values must agree: the scheme held the asked value before and still does. If
        // it changed to that value without a call or notification, the pair falls to the last
        // case.
        out["outcome"] = "unchanged";
    } else {
        // Recorded without a call (day/night sharing, a scheme key), or dropped (light-type twins).
        out["outcome"] = "held back";
    }
    return out;
}

// Common reply of the handlers that make the library reapply parameters. The mark must be the call
// count from before the action, or its calls are missing from both lists. "sent" is limited to
// SETs on this channel, while "isp" has the calls since the mark.
nlohmann::json sentReply(ServeSession& session, int channel, std::size_t mark)
{
    ISensorController& controller = session.ctx.host.controller(channel);
    return {{"channel", channel},
            {"scheme", activeSchemeOf(controller)},
            {"sent", setsJsonSince(session, channel, mark)},
            {"isp", callsJsonSince(session, mark)}};
}

} // namespace

// Collects the session, host and controller state into one reply, with the list of all channels
// beside the details of the requested one.
ApiReply apiState(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    Host& host = session.ctx.host;
    nlohmann::json channels = nlohmann::json::array();
    for (int c = 1; c <= host.channelSum(); ++c) {
        ISensorController& each = host.controller(c);
        channels.push_back({{"channel", c},
                            {"thermal", each.isThermal()},
                            {"lens", each.hasLens()},
                            {"module", host.module(c).getModuleId()}});
    }
    ISensorController& controller = host.controller(channel);
    // Stays -1 in the reply if the controller does not write a mode.
    int mode = -1;
    controller.getParamMode(mode);
    const int ispChannel = controller.cameraID() - 1;
    // The scheme count doubles as the index of the factory set, so both members carry the same
    // number: with 4 schemes, 0 to 3 are the user's and 4 is the factory one. Day or night is read
    // from the simulator, not from the controller.
    reply.body = {{"channel", channel},
                  {"channels", channels},
                  {"scheme", activeSchemeOf(controller)},
                  {"schemeSum", controller.schemeSum()},
                  {"factoryScheme", controller.schemeSum()},
                  {"mode", mode},
                  {"dayNight", ispsim::value(ispChannel, IA_CMD_DN_STATE) != 0 ? "night" : "day"},
                  {"clock", {{"fixed", session.clockFixed}, {"time", deviceClock()}}},
                  {"detail", session.details[channel - 1]},
                  {"moduleDetail", host.module(channel).getDetail()},
                  {"device",
                   {{"type", host.machine().getDeviceType()},
                    {"model", host.machine().getHardwareModel()},
                    {"code", host.machine().getHardwareCode()}}},
                  {"root", host.root()},
                  {"traffic", {{"isp", ispsim::callCount()}, {"video", host.video().count()}}}};
    return reply;
}

// Joins two readings of the same style: the tabs from the style file, and the controls with live
// ranges and values from the description.
ApiReply apiStyle(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    ISensorController& controller = session.ctx.host.controller(channel);
    controls::Description description;
    StyleModel style;
    std::string why;
    if (!description.read(controller, why) || !readStyle(controller.getUIStyleFile(), style, why)) {
        return apiError(500, why);
    }
    // The description lists the same elements in the same order, with the ISP's range where the
    // style gives none and each value now.
    const std::vector<controls::Control>& live = description.all();
    // Position in the live list, kept across tabs because that list is flat. Resetting it for each
    // tab would break the matching from the second tab on.
    std::size_t next = 0;
    nlohmann::json tabs = nlohmann::json::array();
    for (const StyleTab& tab : style.tabs) {
        nlohmann::json list = nlohmann::json::array();
        for (const controls::Control& drawn : tab.controls) {
            // The position moves on a match alone. With live keys 1, 2 and drawn keys 1, 9, 2,
            // control 9 is shown as the style draws it and 2 is then matched again. The bounds
            // test must come first, as the live list may be used up.
            const bool same = next < live.size() && live[next].key == drawn.key;
            const controls::Control& control = same ? live[next++] : drawn;
            nlohmann::json json = controlJson(control);
            json["keyName"] = session.ctx.host.keyName(control.key);
            json["value"] = control.hasValue ? nlohmann::json(control.value) : nlohmann::json();
            list.push_back(json);
        }
        tabs.push_back({{"key", tab.key}, {"name", tab.name}, {"controls", list}});
    }
    reply.body = {{"channel", channel}, {"scheme", activeSchemeOf(controller)}, {"tabs", tabs}};
    return reply;
}

// Checks the whole request, applies the pairs in one go and then reports on each one from the
// record and the traffic it caused.
ApiReply apiSet(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    // The type is checked here because json::value throws when a member is present with a type
    // that cannot be converted, such as a text for a flag.
    for (const char* flag : {"record", "force"}) {
        if (request.body.contains(flag) && !request.body[flag].is_boolean()) {
            return apiError(400, std::string("\"") + flag + "\" is true or false");
        }
    }
    const bool record = request.body.value("record", true);
    const bool force = request.body.value("force", false);
    std::vector<Pair> pairs;
    if (!readPairs(session, channel, request, force, pairs, reply)) {
        return reply;
    }
    // Both marks must be taken right before applyPairs, so the reply shows the calls and notes
    // from this set and none from earlier requests.
    const std::size_t callMark = ispsim::callCount();
    const std::size_t noteMark = session.ctx.host.video().count();
    const SetRecord set = applyPairs(session.ctx.host, channel, pairs, record, false);
    const nlohmann::json notes = notesJsonSince(session, noteMark);
    // A negative result is read as the negated key or ISP command where the library stopped: -34
    // gives 34. Widening to long long first avoids the overflow of negating the smallest int.
    const u32 stoppedAt = set.result < 0 ? static_cast<u32>(-static_cast<long long>(set.result)) : 0;
    nlohmann::json outcomes = nlohmann::json::array();
    bool stopped = false;
    // Pairs before the stop keep the outcome from pairOutcome, the one that matches stoppedAt
    // becomes "refused", and those after it "not reached". If the second of three pairs is
    // refused, the first can still read "applied".
    for (const PairOutcome& item : set.pairs) {
        nlohmann::json outcome = pairOutcome(session.ctx.host, item, record, notes);
        if (stopped) {
            outcome["outcome"] = "not reached";
        } else if (set.result != 0 && (item.key == stoppedAt || item.ispCmd == stoppedAt)) {
            outcome["outcome"] = "refused";
            stopped = true;
        }
        outcomes.push_back(outcome);
    }
    reply.body = {{"channel", channel},     {"scheme", set.scheme},
                  {"record", record},       {"result", set.result},
                  {"pairs", outcomes},      {"sent", setsJsonSince(session, channel, callMark)},
                  {"unsaved", set.unsaved}, {"isp", callsJsonSince(session, callMark)},
                  {"video", notes}};
    // The body stays complete on a refusal, so the page can still show the pairs applied before
    // the stop. The status and the error member are added on top.
    if (set.result != 0) {
        reply.status = kRefused;
        reply.body["error"] = "the library stopped at " + keyLabel(session.ctx.host, stoppedAt) +
                              " (result " + std::to_string(set.result) +
                              "): it and the pairs after it were not applied";
    }
    return reply;
}

// Switches the active scheme and reports the calls this caused, together with the scheme that was
// active before.
ApiReply apiScheme(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    ISensorController& controller = session.ctx.host.controller(channel);
    long long scheme = 0;
    // The limit includes schemeSum itself because the factory set can be selected too. On failure
    // intMember has already written its message, and the text added below explains that extra
    // number.
    if (!intMember(request, "scheme", 0, controller.schemeSum(), scheme, reply)) {
        reply.body["error"] = reply.body["error"].get<std::string>() + " (" +
                              std::to_string(controller.schemeSum()) + " is the factory set)";
        return reply;
    }
    // Has to be read before setParamScheme, since afterwards the controller reports the new
    // scheme.
    const int previous = activeSchemeOf(controller);
    const std::size_t mark = ispsim::callCount();
    if (!controller.setParamScheme(static_cast<int>(scheme))) {
        return apiError(kRefused, "the library refused scheme " + std::to_string(scheme));
    }
    reply.body = sentReply(session, channel, mark);
    reply.body["previous"] = previous;
    return reply;
}

// The mode in the reply is read back from the controller, so it shows what took effect and not
// just what was asked.
ApiReply apiMode(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    long long mode = 0;
    if (!intMember(request, "mode", 0, 1, mode, reply)) {
        return reply;
    }
    ISensorController& controller = session.ctx.host.controller(channel);
    controller.setParamMode(static_cast<int>(mode));
    int now = -1;
    controller.getParamMode(now);
    reply.body = {{"channel", channel}, {"mode", now}};
    return reply;
}

// Saves the active scheme and reports on its file. The size is taken after the flush, so on
// success it describes the newly stored file.
ApiReply apiFlush(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    ISensorController& controller = session.ctx.host.controller(channel);
    if (inPreview(session, channel)) {
        return apiError(kRefused, previewRefusal("saved"));
    }
    const int scheme = activeSchemeOf(controller);
    const int result = controller.flush();
    // The factory set and an unknown scheme have no file here. With 4 schemes and scheme 4 active,
    // a flush with result 0 still answers saved false, without the file and bytes members. The
    // sign test must precede the cast to u32.
    const bool hasFile = scheme >= 0 && static_cast<u32>(scheme) < controller.schemeSum();
    reply.body = {
        {"channel", channel}, {"scheme", scheme}, {"result", result}, {"saved", result == 0 && hasFile}};
    if (hasFile) {
        const std::string file = controller.schemeFileName(scheme);
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(hostPath(session.ctx.host.root(), file), ec);
        reply.body["file"] = file;
        // A size of -1 says the file could not be measured; the error_code overload reports this
        // without an exception.
        reply.body["bytes"] = ec ? -1 : static_cast<long long>(bytes);
    }
    if (result != 0) {
        reply.status = kRefused;
        reply.body["error"] = "scheme " + std::to_string(scheme) + " not saved: " + windowRefusal(result);
    }
    return reply;
}

// Reapplies the active scheme and lists the calls made on the way. The mark precedes the call
// because sentReply counts from it.
ApiReply apiReload(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    const std::size_t mark = ispsim::callCount();
    if (!session.ctx.host.controller(channel).resetToLastParameters()) {
        return apiError(kRefused, "the active scheme could not be reapplied from its file");
    }
    reply.body = sentReply(session, channel, mark);
    return reply;
}

// The preview test comes before the mark and the reset, so a refused request makes no change to
// the controller.
ApiReply apiReset(ServeSession& session, const ApiRequest& request)
{
    ApiReply reply;
    const int channel = request.channel;
    if (inPreview(session, channel)) {
        return apiError(kRefused, previewRefusal("reset to the factory set"));
    }
    const std::size_t mark = ispsim::callCount();
    if (!session.ctx.host.controller(channel).resetParameters()) {
        return apiError(kRefused, "the factory reset failed");
    }
    // Styles the host has kept are dropped after a successful reset, so later requests do not work
    // from ones read before it.
    session.ctx.host.forgetStyles();
    reply.body = sentReply(session, channel, mark);
    return reply;
}

} // namespace ctl
