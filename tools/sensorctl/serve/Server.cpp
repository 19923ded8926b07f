// The HTTP side of sensorctl serve: the page, the API routes, the run's token and the bound address.
#include "Server.h"

#include "Assets.h"

#include "ispsim.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace ctl
{

namespace
{

constexpr char kTokenHeader[] = "X-Sensorctl-Token";
constexpr char kTokenPlaceholder[] = "{{token}}";
constexpr char kJsonType[] = "application/json";
// A request body larger than this is no API request.
constexpr std::size_t kMaxBody = 64 * 1024;
constexpr int kTokenBytes = 16;

struct PageFile {
    const char* path;
    const char* asset;
    const char* type;
};
// Paths match exactly. The table is static because the handlers made in addRoutes keep references
// to its entries for as long as the server runs.
const PageFile kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
    {"/favicon.svg", "favicon.svg", "image/svg+xml"},
};

// JSON nested deeper than any request of the API is refused before it is parsed.
constexpr int kMaxJsonDepth = 16;

// Writes each random byte as two hex digits, zero-padded, so 16 bytes give 32 characters. The
// constructor calls it once, so a page loaded from an earlier run holds a token this run refuses.
std::string newToken()
{
    std::random_device random;
    std::string token;
    // Two digits and the terminating null.
    char hex[3];
    for (int i = 0; i < kTokenBytes; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(random() & 0xff));
        token += hex;
    }
    return token;
}

// The deepest nesting of arrays and objects in a JSON text, strings skipped; stops past limit.
int jsonDepth(const std::string& text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    // Leaves the loop as soon as limit is passed: with limit 16 the result is at most 17, however
    // deep the text goes. {"a":[1,{"b":2}]} gives 3.
    for (std::size_t i = 0; i < text.size() && deepest <= limit; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Steps over the escaped character, so that \" does not end the string and
                // brackets after it are still skipped.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

void sendJson(httplib::Response& res, const ApiReply& reply)
{
    res.status = reply.status;
    res.set_content(jsonText(reply.body), kJsonType);
}

// The JSON error of a request no route answered: 405 with the methods a known path takes, else the
// status httplib chose (404 for an unknown path).
void sendRoutingError(const httplib::Request& req, httplib::Response& res)
{
    // httplib also calls this for error replies that a handler or the Host check has already
    // written. Their own message must stay.
    if (!res.body.empty()) {
        return;
    }
    std::string allowed;
    for (const ApiRoute& route : apiRoutes()) {
        // A path can be in the table once per method. The find keeps a method from being listed
        // twice, so a path with GET and POST gives "GET, POST".
        if (req.path == route.path && allowed.find(route.method) == std::string::npos) {
            allowed += (allowed.empty() ? "" : ", ") + std::string(route.method);
        }
    }
    for (const PageFile& file : kPageFiles) {
        if (req.path == file.path && allowed.empty()) {
            allowed = "GET";
        }
    }
    // httplib answers 404 for a known path asked with the wrong method too; a non-empty allowed
    // list tells the two cases apart.
    if (res.status == 404 && !allowed.empty()) {
        res.status = 405;
        res.set_header("Allow", allowed);
        sendJson(res, apiError(405, req.method + " " + req.path + ": this route takes " + allowed));
        return;
    }
    sendJson(res, apiError(res.status, "no such page or route: " + req.method + " " + req.path));
}

} // namespace

PageServer::PageServer(ServeSession& session)
    : m_session(session), m_pServer(std::make_unique<httplib::Server>()), m_strToken(newToken())
{
    // Limits, headers and routes are all in place before bind, so the first connection already
    // meets them.
    prepareServer(*m_pServer, kMaxBody);
    // The page carries this run's token, hence no-store: a cached copy would send an old one. The
    // content policy lets the page load only from this server, so inline scripts and styles in the
    // page files would be blocked by the browser.
    m_pServer->set_default_headers({{"Cache-Control", "no-store"},
                                    {"X-Content-Type-Options", "nosniff"},
                                    {"Content-Security-Policy", "default-src 'self'"}});
    addRoutes();
}

// Defined here, where httplib::Server is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
PageServer::~PageServer() = default;

bool PageServer::bind(const ListenArgs& args, std::string& why)
{
    return m_listening.bind(*m_pServer, args, why);
}

bool PageServer::serve(StopSignals& signals, bool& signalled)
{
    return signals.serve(*m_pServer, signalled);
}

// Checks go from cheap to costly: token, nesting depth, JSON syntax, object type, member names,
// and only then the lock, the channel and the route. Each failure returns its own ApiReply, so a
// refused POST body never reaches the session. A GET needs no token and its body is ignored.
ApiReply PageServer::handle(const ApiRoute& route, const std::string& method, const std::string& body,
                            const std::multimap<std::string, std::string>& params, const std::string& token)
{
    ApiRequest request;
    if (method == "POST") {
        if (token != m_strToken) {
            return apiError(403, std::string("a change needs the token of this run in the header ") +
                                     kTokenHeader + " (the page has it)");
        }
        // A POST without a body is allowed and goes on with request.body as ApiRequest sets it up.
        if (!body.empty()) {
            if (jsonDepth(body, kMaxJsonDepth) > kMaxJsonDepth) {
                return apiError(400, "the request body nests deeper than " + std::to_string(kMaxJsonDepth) +
                                         " levels; no request of this API does");
            }
            // With exceptions turned off, a syntax error comes back as a discarded value, which
            // the next test turns into a 400.
            request.body = nlohmann::json::parse(body, nullptr, false);
            if (request.body.is_discarded()) {
                return apiError(400, "the request body is not JSON");
            }
            if (!request.body.is_object()) {
                return apiError(400, "the request body is a JSON object, not " + request.body.dump());
            }
            const std::string unknown = unknownMember(route, request.body);
            if (!unknown.empty()) {
                return apiError(400, unknown);
            }
        }
    }
    for (const auto& [name, value] : params) {
        // A parameter given twice keeps its last value: ?a=1&a=2 leaves 2.
        request.query[name] = value;
    }
    // httplib calls this from several worker threads. The lock is held until the reply is made, so
    // a route may use the session without locking; checking the body above needs no shared state.
    std::lock_guard<std::mutex> guard(m_lock);
    ApiReply error;
    if (!requestChannel(m_session, request, request.channel, error)) {
        return error;
    }
    try {
        // The counts before and after the route bound the simulator calls made meanwhile. The lock
        // keeps other requests out of that span, and only a GET reports it to the session.
        const std::size_t before = ispsim::callCount();
        ApiReply reply = route.run(m_session, request);
        if (method == "GET") {
            notePageRead(m_session, before, ispsim::callCount());
        }
        return reply;
    } catch (const std::exception& e) {
        // nlohmann reports a value of an unexpected type by throwing; nothing was changed by then.
        return apiError(400, std::string("bad request: ") + e.what());
    }
}

void PageServer::addRoutes()
{
    for (const ApiRoute& route : apiRoutes()) {
        // The handler keeps a reference to the route, not a copy, so the table behind apiRoutes()
        // has to outlive the server.
        auto handler = [this, &route](const httplib::Request& req, httplib::Response& res) {
            sendJson(res,
                     handle(route, req.method, req.body, req.params, req.get_header_value(kTokenHeader)));
        };
        // Any method other than GET is registered as POST, so a route with a new method needs a
        // branch here and in handle, which asks for the token only on POST.
        if (std::string(route.method) == "GET") {
            m_pServer->Get(route.path, handler);
        } else {
            m_pServer->Post(route.path, handler);
        }
    }
    for (const PageFile& file : kPageFiles) {
        m_pServer->Get(file.path, [this, &file](const httplib::Request&, httplib::Response& res) {
            std::string content;
            if (!serveAsset(file.asset, content)) {
                res.status = 403;
                res.set_content("not served under this name\n", "text/plain");
                return;
            }
            const std::size_t at = content.find(kTokenPlaceholder);
            if (at != std::string::npos) {
                // sizeof counts the terminating null, so 10 - 1 = 9 characters are replaced. Only
                // the first placeholder in a file is filled in; files without one are sent as they
                // are.
                content.replace(at, sizeof kTokenPlaceholder - 1, m_strToken);
            }
            res.set_content(content, file.type);
        });
    }
    // One Host header, and one that names this server, before anything else is looked at.
    m_pServer->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        int status = 0;
        const std::string refusal = m_listening.refuseHost(req, "serve", status);
        if (!refusal.empty()) {
            sendJson(res, apiError(status, refusal));
            // Handled ends the request here, before a page or route handler can run.
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_pServer->set_error_handler(sendRoutingError);
}

} // namespace ctl
