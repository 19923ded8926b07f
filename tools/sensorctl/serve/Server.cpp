// The HTTP side of sensorctl serve: the page, the API routes, the run's token and the bound address.
#include "Server.h"

#include "Assets.h"

#include "Parse.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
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
const PageFile kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
    {"/favicon.svg", "favicon.svg", "image/svg+xml"},
};

// A request's Host names the server as the browser reached it. An address written out (an IP
// literal) cannot be another site's name; a name can, when that site's DNS points it at us (DNS
// rebinding), so only "localhost" and the --host names are taken.
constexpr char kLocalhost[] = "localhost";
// Slow clients: a read that waits longer than this ends the connection, and this many connections
// are served at once (the rest wait their turn), so a few slow ones cannot hold every worker.
constexpr int kReadTimeoutSeconds = 1;
constexpr std::size_t kWorkers = 32;
// JSON nested deeper than any request of the API is refused before it is parsed.
constexpr int kMaxJsonDepth = 16;

std::string newToken()
{
    std::random_device random;
    std::string token;
    char hex[3];
    for (int i = 0; i < kTokenBytes; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(random() & 0xff));
        token += hex;
    }
    return token;
}

// An IP literal in its shortest written form ("::1" for "0:0:0:0:0:0:0:1"); empty when text is none.
std::string normalAddress(const std::string& text)
{
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return inet_ntop(AF_INET, &v4, out, sizeof out) != nullptr ? out : "";
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        return inet_ntop(AF_INET6, &v6, out, sizeof out) != nullptr ? out : "";
    }
    return std::string();
}

bool isLoopback(const std::string& address)
{
    const std::string normal = normalAddress(address);
    return normal.compare(0, 4, "127.") == 0 || normal == "::1" || normal.compare(0, 11, "::ffff:127.") == 0;
}

bool isWildcard(const std::string& address)
{
    const std::string normal = normalAddress(address);
    return normal == "0.0.0.0" || normal == "::";
}

// Splits "name:port", "1.2.3.4:port" or "[v6]:port" (port 80 when none); false when malformed.
bool splitHost(const std::string& host, std::string& name, int& port)
{
    std::string rest;
    if (!host.empty() && host[0] == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) {
            return false;
        }
        name = host.substr(1, close - 1);
        rest = host.substr(close + 1);
    } else {
        const std::size_t colon = host.find(':');
        name = host.substr(0, colon);
        rest = colon == std::string::npos ? "" : host.substr(colon);
    }
    port = 80;
    if (!rest.empty() && (rest[0] != ':' || !parseInt(rest.substr(1), 1, 65535, port))) {
        return false;
    }
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !name.empty();
}

// The deepest nesting of arrays and objects in a JSON text, strings skipped; stops past limit.
int jsonDepth(const std::string& text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size() && deepest <= limit; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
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
    res.set_content(reply.body.dump(), kJsonType);
}

} // namespace

PageServer::PageServer(ServeSession& session)
    : m_session(session), m_pServer(std::make_unique<httplib::Server>()), m_strToken(newToken())
{
    m_pServer->set_payload_max_length(kMaxBody);
    m_pServer->set_keep_alive_timeout(1);
    m_pServer->set_read_timeout(kReadTimeoutSeconds, 0);
    m_pServer->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    m_pServer->set_default_headers({{"Cache-Control", "no-store"},
                                    {"X-Content-Type-Options", "nosniff"},
                                    {"Content-Security-Policy", "default-src 'self'"}});
    addRoutes();
}

PageServer::~PageServer() = default;

bool PageServer::bind(const std::string& address, int port, const std::vector<std::string>& names,
                      std::string& why)
{
    m_strAddress = normalAddress(address);
    m_names.clear();
    for (std::string name : names) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        m_names.push_back(name);
    }
    m_nPort = port == 0 ? m_pServer->bind_to_any_port(address)
                        : (m_pServer->bind_to_port(address, port) ? port : -1);
    if (m_nPort <= 0) {
        why = "cannot listen on " + address + ":" + std::to_string(port) +
              " (in use, or not an address of this machine)";
        return false;
    }
    return true;
}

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
    std::string name;
    int port = 0;
    if (!splitHost(host, name, port) || port != m_nPort) {
        return false;
    }
    const bool local = isLoopback(m_strAddress) || isWildcard(m_strAddress);
    const std::string literal = normalAddress(name);
    if (!literal.empty()) {
        return literal == m_strAddress || isWildcard(m_strAddress) || (local && isLoopback(literal));
    }
    return (local && name == kLocalhost) || std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

ApiReply PageServer::handle(const ApiRoute& route, const std::string& method, const std::string& body,
                            const std::multimap<std::string, std::string>& params, const std::string& token)
{
    ApiRequest request;
    if (method == "POST") {
        if (token != m_strToken) {
            return apiError(403, std::string("a change needs the token of this run in the header ") +
                                     kTokenHeader + " (the page has it)");
        }
        if (!body.empty()) {
            if (jsonDepth(body, kMaxJsonDepth) > kMaxJsonDepth) {
                return apiError(400, "the request body nests deeper than " + std::to_string(kMaxJsonDepth) +
                                         " levels; no request of this API does");
            }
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
        request.query[name] = value;
    }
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
        auto handler = [this, &route](const httplib::Request& req, httplib::Response& res) {
            sendJson(res,
                     handle(route, req.method, req.body, req.params, req.get_header_value(kTokenHeader)));
        };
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
                content.replace(at, sizeof kTokenPlaceholder - 1, m_strToken);
            }
            res.set_content(content, file.type);
        });
    }
    // One Host header, and one that names this server, before anything else is looked at.
    m_pServer->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::size_t hosts = req.get_header_value_count("Host");
        if (hosts != 1) {
            sendJson(res, apiError(400, "a request carries one Host header, not " + std::to_string(hosts)));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!hostAllowed(req.get_header_value("Host"))) {
            sendJson(res, apiError(403, "Host " + nlohmann::json(req.get_header_value("Host")).dump() +
                                            " is not a name of this server (add it with serve --host NAME)"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_pServer->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) {
            return;
        }
        // A known path asked with another method is 405, with the methods it takes.
        std::string allowed;
        for (const ApiRoute& route : apiRoutes()) {
            if (req.path == route.path && allowed.find(route.method) == std::string::npos) {
                allowed += (allowed.empty() ? "" : ", ") + std::string(route.method);
            }
        }
        for (const PageFile& file : kPageFiles) {
            if (req.path == file.path && allowed.empty()) {
                allowed = "GET";
            }
        }
        if (res.status == 404 && !allowed.empty()) {
            res.status = 405;
            res.set_header("Allow", allowed);
            sendJson(res, apiError(405, req.method + " " + req.path + ": this route takes " + allowed));
            return;
        }
        sendJson(res, apiError(res.status, "no such page or route: " + req.method + " " + req.path));
    });
}

} // namespace ctl
