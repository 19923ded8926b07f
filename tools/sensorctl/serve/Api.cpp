// The JSON API of sensorctl serve: one table of routes, the requests they take and what they answer.
#include "Api.h"

#include "Trace.h"

#include "QeDeviceTime.h"
#include "ispsim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace ctl
{

namespace
{

// Ties each method and path of the API to its handler in one table, and gives the handlers their
// shared helpers. Some helpers check a request and fill an error reply when it does not fit;
// others turn recorded ISP calls and video notifications into JSON, starting from a mark. The
// session carries what outlasts a request: the detail texts, and the ranges of calls noted as page
// reads. This handler is declared ahead because the table names it and it lists the table in turn.
ApiReply apiIndex(ServeSession&, const ApiRequest&);

// Every route of the API, as GET /api lists them for scripts.
// clang-format off
const std::vector<ApiRoute> kRoutes = {
    {"GET", "/api", "this list", apiIndex, ""},
    {"GET", "/api/state", "channels, active scheme, parameter mode, day/night state, clock, module detail",
     apiState, ""},
    {"GET", "/api/style", "the dynamic style's tabs and controls with the active scheme's values", apiStyle, ""},
    {"POST", "/api/set",
     "{pairs:[{key,value}], record?, force?}: through setParameters; outcome of each pair", apiSet,
     "pairs key value record force"},
    {"POST", "/api/scheme", "{scheme}: setParamScheme; what was sent", apiScheme, "scheme"},
    {"POST", "/api/mode", "{mode: 0 manual | 1 automatic}: setParamMode", apiMode, "mode"},
    {"POST", "/api/flush", "save the active scheme to its file", apiFlush, ""},
    {"POST", "/api/reload", "resetToLastParameters: reapply the active scheme's file", apiReload, ""},
    {"POST", "/api/reset", "resetParameters: factory values, scheme files made again", apiReset, ""},
    {"GET", "/api/ranges", "the simulated ISP's dynamic commands: default and allowed items", apiRanges, ""},
    {"POST", "/api/ranges", "{cmd, default, items}: change one dynamic command of the simulated ISP",
     apiSetRange, "cmd default items"},
    {"POST", "/api/daynight", "{state: \"day\" | \"night\"}: the simulated ISP's day/night state",
     apiDayNight, "state"},
    {"POST", "/api/clock", "{time: \"HH:MM\" | \"off\"}: fix the device clock or let it run", apiClock, "time"},
    {"GET", "/api/traffic", "?since=N&limit=M: ISP calls since start, newest first, and video notifications",
     apiTraffic, ""},
    {"GET", "/api/library", "?since=N: the library's own lines since line N (the newest 1000 are kept)",
     apiLibrary, ""},
    {"GET", "/api/files", "each scheme file: size, layout verdict, keys that differ from the factory set",
     apiFiles, ""},
    {"GET", "/api/dump", "?scheme=N: a scheme file's pairs beside the record and the factory set", apiDump, ""},
    {"GET", "/api/diversity",
     "module detail text; tabs the diversity rules changed; controls the ISP changed", apiDiversity, ""},
    {"POST", "/api/diversity", "{detail}: restart the channel's controller with that detail text",
     apiSetDiversity, "detail"},
};
// clang-format on

ApiReply apiIndex(ServeSession&, const ApiRequest&)
{
    ApiReply reply;
    nlohmann::json routes = nlohmann::json::array();
    for (const ApiRoute& route : kRoutes) {
        routes.push_back({{"method", route.method}, {"path", route.path}, {"summary", route.summary}});
    }
    reply.body["routes"] = routes;
    reply.body["token"] = "POST requests carry the page's token in the header X-Sensorctl-Token";
    return reply;
}

} // namespace

// Keeps every channel's detail text as the baseline inPreview() compares with; channel 1 lands at
// index 0.
ServeSession::ServeSession(Context& context) : ctx(context), clockFixed(context.options.clockGiven)
{
    for (int channel = 1; channel <= ctx.host.channelSum(); ++channel) {
        details.push_back(ctx.host.module(channel).getDetail());
    }
}

const std::vector<ApiRoute>& apiRoutes()
{
    return kRoutes;
}

// Returns an empty string when every member is known. The route's members are split at blanks, and
// "channel" is accepted on every route: a body {"schem":1} for /api/scheme gives: unknown member
// "schem": /api/scheme takes channel, scheme.
std::string unknownMember(const ApiRoute& route, const nlohmann::json& body)
{
    std::vector<std::string> takes{"channel"};
    std::istringstream words(route.members);
    for (std::string word; words >> word;) {
        takes.push_back(word);
    }
    for (const auto& member : body.items()) {
        if (std::find(takes.begin(), takes.end(), member.key()) == takes.end()) {
            std::string list;
            for (const std::string& name : takes) {
                list += (list.empty() ? "" : ", ") + name;
            }
            return "unknown member " + nlohmann::json(member.key()).dump() + ": " + route.path + " takes " +
                   list;
        }
    }
    return std::string();
}

ApiReply apiError(int status, const std::string& message)
{
    ApiReply reply;
    reply.status = status;
    reply.body["error"] = message;
    return reply;
}

// A channel in the body wins over one in the query, and the session's own channel serves when
// neither names one. On false, error holds a 400 reply and channel still has the session's value.
bool requestChannel(ServeSession& session, const ApiRequest& request, int& channel, ApiReply& error)
{
    channel = session.ctx.channel;
    const int channelSum = session.ctx.host.channelSum();
    const std::string range = "this device has channels 1 to " + std::to_string(channelSum);
    if (request.body.contains("channel")) {
        const nlohmann::json& value = request.body["channel"];
        // The type is tested first because get() would cut 1.5 down to 1. The range is tested as
        // long long, before the value is narrowed to int.
        if (!value.is_number_integer() || value.get<long long>() < 1 || value.get<long long>() > channelSum) {
            error = apiError(400, "channel " + value.dump() + ": " + range);
            return false;
        }
        channel = value.get<int>();
    } else if (request.query.count("channel") != 0) {
        const std::string& text = request.query.at("channel");
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "2x" leaves end at the x and is
        // refused. A number too large for long comes back as LONG_MAX or LONG_MIN and fails the
        // range test.
        if (text.empty() || *end != '\0' || value < 1 || value > channelSum) {
            error = apiError(400, "channel \"" + text + "\": " + range);
            return false;
        }
        channel = static_cast<int>(value);
    }
    return true;
}

// Both bounds are inclusive, and out is written only on success. With name "mode", min 0 and max
// 1, a value of 2 gives the error: "mode" is 2: expected an integer from 0 to 1.
bool intMember(const ApiRequest& request, const char* name, long long min, long long max, long long& out,
               ApiReply& error)
{
    // Has to come before the lookup: operator[] on a const json object requires the key to exist.
    if (!request.body.contains(name)) {
        error = apiError(400, std::string("\"") + name + "\" is missing");
        return false;
    }
    const nlohmann::json& value = request.body[name];
    if (!value.is_number_integer() || value.get<long long>() < min || value.get<long long>() > max) {
        error =
            apiError(400, std::string("\"") + name + "\" is " + value.dump() + ": expected an integer from " +
                              std::to_string(min) + " to " + std::to_string(max));
        return false;
    }
    out = value.get<long long>();
    return true;
}

int activeSchemeOf(ISensorController& controller)
{
    // Stays -1 if the controller does not write a scheme, so callers can tell that from scheme 0.
    int scheme = -1;
    controller.getParamScheme(scheme);
    return scheme;
}

std::string deviceClock()
{
    const QeDateTime now = QeDeviceTime::getCurrentTime();
    char text[8];
    // The remainders hold each part to two digits, so the text is five characters and its
    // terminator fits in the buffer. Hour 9 and minute 5 give "09:05".
    std::snprintf(text, sizeof text, "%02u:%02u", now.hour % 100u, now.minute % 100u);
    return text;
}

// Numbers each call by its place in the whole record, not in this list: with first at 40, the
// third call gets index 42. "page" is true when that number lies in a range notePageRead() stored,
// so a range 40 to 43 covers 42 but not 43.
nlohmann::json callsJsonSince(ServeSession& session, std::size_t callMark)
{
    nlohmann::json list = nlohmann::json::array();
    std::size_t first = 0;
    const std::vector<ispsim::Call> calls = ispsim::callsFrom(callMark, &first);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        nlohmann::json call(callJson(session.ctx.host, calls[i]));
        const std::size_t number = first + i;
        call["index"] = number;
        call["page"] =
            std::any_of(session.pageReads.begin(), session.pageReads.end(), [number](const auto& range) {
                return number >= range.first && number < range.second;
            });
        list.push_back(call);
    }
    return list;
}

// The index is the notification's place in the full list, so it can serve as a later mark. A mark
// at or past the end gives an empty array.
nlohmann::json notesJsonSince(ServeSession& session, std::size_t noteMark)
{
    nlohmann::json list = nlohmann::json::array();
    const std::vector<Notification> notes = session.ctx.host.video().notifications();
    for (std::size_t i = noteMark; i < notes.size(); ++i) {
        nlohmann::json note(notificationJson(session.ctx.host, notes[i]));
        note["index"] = i;
        list.push_back(note);
    }
    return list;
}

// Keeps only the SET calls of one channel, with their results. The simulator's channels count from
// 0 and cameraID() from 1, hence the subtraction; without it the calls of the neighbouring channel
// would be listed.
nlohmann::json setsJsonSince(ServeSession& session, int channel, std::size_t callMark)
{
    const int ispChannel = session.ctx.host.controller(channel).cameraID() - 1;
    nlohmann::json list = nlohmann::json::array();
    for (const ispsim::Call& call : ispsim::callsFrom(callMark)) {
        if (call.channel == ispChannel && call.option == IA_CMD_OPT_SET) {
            list.push_back({{"cmd", call.cmd},
                            {"name", ispCommandName(session.ctx.host, call.cmd)},
                            {"value", call.value},
                            {"result", call.result}});
        }
    }
    return list;
}

// Records the calls from first up to but not including end. An empty range is ignored, and one
// that starts where the last ended extends it: 10 to 14 followed by 14 to 20 is kept as 10 to 20,
// while 25 to 30 starts a new entry. Calls in a forgotten range are reported with "page" false
// again.
void notePageRead(ServeSession& session, std::size_t first, std::size_t end)
{
    // The oldest are forgotten first: the panel shows the newest calls.
    constexpr std::size_t kMostRanges = 4096;
    if (first >= end) {
        return;
    }
    if (!session.pageReads.empty() && session.pageReads.back().second == first) {
        session.pageReads.back().second = end;
        return;
    }
    if (session.pageReads.size() >= kMostRanges) {
        session.pageReads.erase(session.pageReads.begin());
    }
    session.pageReads.emplace_back(first, end);
}

// A preview is on while the module's detail text differs from the one kept in the session; putting
// that text back ends it. The channel counts from 1 and must have an entry in details.
bool inPreview(ServeSession& session, int channel)
{
    return session.details[channel - 1] != session.ctx.host.module(channel).getDetail();
}

// The argument completes the sentence, so it has to be a participle: "saved" gives "the scheme
// files are not saved during a diversity preview".
std::string previewRefusal(const char* what)
{
    return std::string("the scheme files are not ") + what +
           " during a diversity preview: its layout is not the device's, and the keys it lacks would be "
           "lost; apply the module's own detail text first";
}

nlohmann::json keyJson(ServeSession& session, u32 key)
{
    return {{"key", key}, {"name", session.ctx.host.keyName(key)}};
}

} // namespace ctl
