// The HTTP side of sensorctl serve: the page, the API routes, the run's token and the bound address.
#include "Server.h"

#include "Assets.h"

#include <httplib.h>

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
// Each byte becomes two hex digits, so the token is 32 characters long.
constexpr int kTokenBytes = 16;

// Ties a URL path to an embedded file and its content type. A path outside this table and the API
// routes is not served.
struct PageFile {
    const char* path;
    const char* asset;
    const char* type;
};
const PageFile kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
    {"/favicon.svg", "favicon.svg", "image/svg+xml"},
};

// Loopback names a browser on this machine may use for the page; any other Host header is a page
// of another site reaching us through its own name (DNS rebinding).
const char* const kLoopbackNames[] = {"127.0.0.1", "localhost", "[::1]"};

// Makes the secret for one run. PageServer calls it once, when it is constructed, so a page loaded
// from an earlier run can no longer make changes.
std::string newToken()
{
    std::random_device random;
    std::string token;
    // Two digits and the terminating zero. The mask keeps the number at 255 or below, so it always
    // fits.
    char hex[3];
    for (int i = 0; i < kTokenBytes; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(random() & 0xff));
        token += hex;
    }
    return token;
}

bool isLoopback(const std::string& address)
{
    return address.compare(0, 4, "127.") == 0 || address == "::1" || address == "localhost";
}

void sendJson(httplib::Response& res, const ApiReply& reply)
{
    res.status = reply.status;
    res.set_content(reply.body.dump(), kJsonType);
}

} // namespace

// Sets up limits, headers and routes but opens no socket. The caller goes on with bind() and then
// run().
PageServer::PageServer(ServeSession& session)
    : m_session(session), m_pServer(std::make_unique<httplib::Server>()), m_strToken(newToken())
{
    m_pServer->set_payload_max_length(kMaxBody);
    m_pServer->set_keep_alive_timeout(1);
    // no-store matters because the page carries the token of this run, and a cached copy would
    // send an old one. The content policy blocks inline scripts and styles, so the page has to
    // load them from its own paths.
    m_pServer->set_default_headers({{"Cache-Control", "no-store"},
                                    {"X-Content-Type-Options", "nosniff"},
                                    {"Content-Security-Policy", "default-src 'self'"}});
    addRoutes();
}

// Defined here because the header only forward-declares httplib::Server, and the unique_ptr needs
// the complete type to delete it.
PageServer::~PageServer() = default;

bool PageServer::bind(const std::string& address, int port, std::string& why)
{
    // The address and the real port are kept because hostAllowed compares against them. With port
    // 0 the system picks the port, so it is known only after binding.
    m_strAddress = address;
    m_nPort = port == 0 ? m_pServer->bind_to_any_port(address)
                        : (m_pServer->bind_to_port(address, port) ? port : -1);
    if (m_nPort <= 0) {
        why = "cannot listen on " + address + ":" + std::to_string(port) +
              " (in use, or not an address of this machine)";
        return false;
    }
    return true;
}

// Blocks until the server ends. It needs a bind() that succeeded.
bool PageServer::run()
{
    return m_pServer->listen_after_bind();
}

void PageServer::stop()
{
    m_pServer->stop();
}

bool PageServer::hostAllowed(const std::string& host) const
{
    if (!isLoopback(m_strAddress)) {
        return true; // --bind ADDR: the user chose to serve other machines
    }
    for (const char* name : kLoopbackNames) {
        // Name and port must both match: bound to 8080, "localhost:8080" passes and
        // "localhost:9090" does not.
        if (host == std::string(name) + ":" + std::to_string(m_nPort)) {
            return true;
        }
    }
    return false;
}

// The checks run from cheap to costly: host name, token, body, then the channel and the route
// under the lock. A request refused early never waits for a running one.
ApiReply PageServer::handle(const ApiRoute& route, const std::string& method, const std::string& body,
                            const std::multimap<std::string, std::string>& params, const std::string& token,
                            const std::string& host)
{
    if (!hostAllowed(host)) {
        return apiError(403, "the page is served as http://127.0.0.1:" + std::to_string(m_nPort) + "/ only");
    }
    ApiRequest request;
    // The token and the body matter for POST alone. A GET passes without a token, so a route that
    // changes something has to be a POST.
    if (method == "POST") {
        if (token != m_strToken) {
            return apiError(403, std::string("a change needs the token of this run in the header ") +
                                     kTokenHeader + " (the page has it)");
        }
        if (!body.empty()) {
            // With exceptions turned off, the parser returns a discarded value on bad input, which
            // is what the next test looks for.
            request.body = nlohmann::json::parse(body, nullptr, false);
            if (request.body.is_discarded()) {
                return apiError(400, "the request body is not JSON");
            }
            // The route handlers look members up by name, which a list or a plain number cannot
            // answer.
            if (!request.body.is_object()) {
                return apiError(400, "the request body is a JSON object, not " + request.body.dump());
            }
        }
    }
    // A parameter repeated in the URL keeps its last value.
    for (const auto& [name, value] : params) {
        request.query[name] = value;
    }
    // Held until the route has returned. The marks that the handlers take on the shared call log
    // rely on this, as another request in between would add its calls to their replies.
    std::lock_guard<std::mutex> guard(m_lock);
    ApiReply error;
    if (!requestChannel(m_session, request, request.channel, error)) {
        return error;
    }
    try {
        return route.run(m_session, request);
    } catch (const std::exception& e) {
        // nlohmann reports a value of an unexpected type by throwing; nothing was changed by then.
        return apiError(400, std::string("bad request: ") + e.what());
    }
}

void PageServer::addRoutes()
{
    for (const ApiRoute& route : apiRoutes()) {
        // The handler keeps a reference to the route, so the list from apiRoutes() must outlive
        // the server.
        auto handler = [this, &route](const httplib::Request& req, httplib::Response& res) {
            sendJson(res, handle(route, req.method, req.body, req.params, req.get_header_value(kTokenHeader),
                                 req.get_header_value("Host")));
        };
        if (std::string(route.method) == "GET") {
            m_pServer->Get(route.path, handler);
        } else {
            m_pServer->Post(route.path, handler);
        }
    }
    for (const PageFile& file : kPageFiles) {
        m_pServer->Get(file.path, [this, &file](const httplib::Request& req, httplib::Response& res) {
            std::string content;
            // The host check also protects the token, which is written into the page below.
            if (!hostAllowed(req.get_header_value("Host")) || !serveAsset(file.asset, content)) {
                res.status = 403;
                res.set_content("not served under this name\n", "text/plain");
                return;
            }
            const std::size_t at = content.find(kTokenPlaceholder);
            if (at != std::string::npos) {
                // sizeof counts the terminating zero, hence the - 1: 9 characters are replaced,
                // not 10. Files without the placeholder go out unchanged.
                content.replace(at, sizeof kTokenPlaceholder - 1, m_strToken);
            }
            res.set_content(content, file.type);
        });
    }
    m_pServer->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // Replies that already have a body, such as the JSON of a refused set, are left as they
        // are. Without this test their message would be overwritten.
        if (res.body.empty()) {
            sendJson(res, apiError(res.status, "no such page or route: " + req.method + " " + req.path));
        }
    });
}

} // namespace ctl
