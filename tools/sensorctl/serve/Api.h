// The JSON API of sensorctl serve: one table of routes, the requests they take and what they answer.
#pragma once

#include "Commands.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace ctl
{

// What the API works on for the whole run: the command context (host, controllers, options) and
// what the page changed beside the library, so it can show it again.
struct ServeSession {
    explicit ServeSession(Context& context);

    Context& ctx;
    std::vector<std::string> details; // module detail text each channel runs with, channel 1 first
    bool clockFixed = false;
    // The ISP calls the page's own reads (GET requests) caused, as [first, end) call numbers, so
    // the Traffic panel can leave them out.
    std::vector<std::pair<std::size_t, std::size_t>> pageReads;
};

// The API speaks nlohmann::json, whose objects hold their members sorted by name: the replies (and
// the page's views of them) list them so, and a request body's members are looked up in a map
// however many a hostile body sends. sensorctl's records (nlohmann::ordered_json, in the order they
// were set) become it by a copy of the tree, nlohmann::json(record), never through text.
struct ApiRequest {
    nlohmann::json body = nlohmann::json::object(); // POST: the parsed body, always an object
    std::map<std::string, std::string> query;       // GET: the query parameters
    int channel = 1;                                // checked by requestChannel before the handler runs
};

struct ApiReply {
    int status = 200;
    nlohmann::json body = nlohmann::json::object();
};

struct ApiRoute {
    const char* method; // "GET" or "POST"; every POST changes state and needs the run's token
    const char* path;
    const char* summary;
    ApiReply (*run)(ServeSession& session, const ApiRequest& request);
    const char* members; // POST: the body members it takes besides "channel", separated by spaces
};

// Empty when every member of a POST body is one the route takes; otherwise the message.
std::string unknownMember(const ApiRoute& route, const nlohmann::json& body);

const std::vector<ApiRoute>& apiRoutes();

// {"error": message} with the status: 400 for bad input, 403 without the token, 404, 500.
ApiReply apiError(int status, const std::string& message);

// ---- Shared by the handlers (Api.cpp) ----

// The channel a request addresses: "channel" of the body or the query, else --channel. False with
// a 400 reply when it is not a channel of the device.
bool requestChannel(ServeSession& session, const ApiRequest& request, int& channel, ApiReply& error);
// An integer member of the body within [min, max]; false with a 400 reply naming the member.
bool intMember(const ApiRequest& request, const char* name, long long min, long long max, long long& out,
               ApiReply& error);
int activeSchemeOf(ISensorController& controller);
// The device clock as "HH:MM".
std::string deviceClock();
// The ISP calls and video notifications since the marks, decoded with key names.
nlohmann::json callsJsonSince(ServeSession& session, std::size_t callMark);
nlohmann::json notesJsonSince(ServeSession& session, std::size_t noteMark);
// The SETs that reached the channel's ISP channel since the mark: [{cmd, name, value}].
nlohmann::json setsJsonSince(ServeSession& session, int channel, std::size_t callMark);
nlohmann::json keyJson(ServeSession& session, u32 key);
// Notes that the calls numbered [first, end) came from a GET request of the page.
void notePageRead(ServeSession& session, std::size_t first, std::size_t end);

// Whether the channel runs a diversity preview: a detail text other than its module's. A preview's
// layout is not the device's, so its records never go into the device's files.
bool inPreview(ServeSession& session, int channel);
// "the scheme files are not <what> during a diversity preview: ...", the reason of the refusal.
std::string previewRefusal(const char* what);

// ---- Handlers: parameters and schemes (ApiParams.cpp) ----
ApiReply apiState(ServeSession& session, const ApiRequest& request);
ApiReply apiStyle(ServeSession& session, const ApiRequest& request);
ApiReply apiSet(ServeSession& session, const ApiRequest& request);
ApiReply apiScheme(ServeSession& session, const ApiRequest& request);
ApiReply apiMode(ServeSession& session, const ApiRequest& request);
ApiReply apiFlush(ServeSession& session, const ApiRequest& request);
ApiReply apiReload(ServeSession& session, const ApiRequest& request);
ApiReply apiReset(ServeSession& session, const ApiRequest& request);

// ---- Handlers: the simulated device, traffic, files, diversity (ApiDevice.cpp) ----
ApiReply apiRanges(ServeSession& session, const ApiRequest& request);
ApiReply apiSetRange(ServeSession& session, const ApiRequest& request);
ApiReply apiDayNight(ServeSession& session, const ApiRequest& request);
ApiReply apiClock(ServeSession& session, const ApiRequest& request);
ApiReply apiTraffic(ServeSession& session, const ApiRequest& request);
ApiReply apiLibrary(ServeSession& session, const ApiRequest& request);
ApiReply apiFiles(ServeSession& session, const ApiRequest& request);
ApiReply apiDump(ServeSession& session, const ApiRequest& request);
ApiReply apiDiversity(ServeSession& session, const ApiRequest& request);
ApiReply apiSetDiversity(ServeSession& session, const ApiRequest& request);

} // namespace ctl
