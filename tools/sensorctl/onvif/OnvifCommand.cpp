// sensorctl onvif: the adapter's services behind cpp-httplib, its users, and discovery.
#include "Onvif.h"

#include "CameraFacts.h"
#include "Discovery.h"
#include "Trace.h"
#include "Users.h"
#include "serve/Listener.h"

#include "SensorOnvif.h"

#include <httplib.h>

#include <ifaddrs.h>
#include <mutex>
#include <netinet/in.h>

namespace ctl
{

namespace
{

constexpr int kDefaultPort = 8081;
constexpr char kUsage[] = "usage: onvif [--port N] [--bind ADDR] [--host NAME]... [--users FILE] "
                          "[--discovery] [--allow-token-reuse]";
constexpr char kAdminUser[] = "admin";
const char* const kServicePaths[] = {"/onvif/device_service", "/onvif/media_service",
                                     "/onvif/imaging_service"};
// Bodies somewhat over the adapter's own limit still reach it, so it answers them with its fault;
// far larger ones httplib refuses before reading them.
constexpr std::size_t kHttpBodyLimit = 4 * 65536;

struct OnvifArgs {
    ListenArgs listen;
    std::string usersFile;
    bool usersGiven = false;
    bool discovery = false;
    bool allowTokenReuse = false;
};

bool readArgs(const Args& args, OnvifArgs& out, std::string& why)
{
    out.listen.port = kDefaultPort;
    for (std::size_t i = 0; i < args.size();) {
        const int taken = readListenArg(args, i, out.listen, why);
        if (taken < 0) {
            return false;
        }
        if (taken > 0) {
            i += static_cast<std::size_t>(taken);
        } else if (args[i] == "--discovery" || args[i] == "--allow-token-reuse") {
            (args[i] == "--discovery" ? out.discovery : out.allowTokenReuse) = true;
            ++i;
        } else if (args[i] == "--users") {
            if (i + 1 >= args.size()) {
                why = "--users needs a file";
                return false;
            }
            out.usersFile = args[i + 1];
            out.usersGiven = true;
            i += 2;
        } else {
            why = "unknown argument " + args[i] + " (" + kUsage + ")";
            return false;
        }
    }
    if (out.discovery && out.listen.address.find(':') != std::string::npos) {
        why = "--discovery answers on IPv4 only, not on " + out.listen.address;
        return false;
    }
    return true;
}

// The address clients are told to use: the bound one, or for a wildcard this machine's first IPv4
// address that is not loopback (loopback when it has none).
std::string advertisedAddress(const std::string& bound)
{
    if (!isWildcard(bound)) {
        return bound;
    }
    std::string found = kLoopbackAddress;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return found;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                  sizeof text);
        if (!isLoopback(text)) {
            found = text;
            break;
        }
    }
    freeifaddrs(list);
    return found;
}

// The HTTP side: each service path handed to the adapter as it came.
class OnvifServer
{
  public:
    OnvifServer(Context& ctx, sensoronvif::Service& service, const Listening& listening)
        : m_ctx(ctx), m_service(service), m_listening(listening)
    {
    }

    void addRoutes(httplib::Server& server)
    {
        for (const char* path : kServicePaths) {
            server.Post(path,
                        [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        }
    }

  private:
    void answer(const httplib::Request& req, httplib::Response& res)
    {
        int status = 0;
        const std::string refusal = m_listening.refuseHost(req, "onvif", status);
        if (!refusal.empty()) {
            res.status = status;
            res.set_content(refusal + "\n", "text/plain");
            return;
        }
        sensoronvif::Request request;
        request.path = req.path;
        request.body = req.body;
        for (const auto& header : req.headers) {
            request.headers.emplace_back(header.first, header.second);
        }
        // Requests overlap as they would on a camera; with --trace each one's lines are printed
        // together: the traffic since it came (overlapping requests may show each other's calls),
        // then the line that ends it.
        const bool trace = m_ctx.trace && !m_ctx.out.json();
        const TrafficMark mark = trace ? markTraffic(m_ctx.host) : TrafficMark();
        const sensoronvif::Response response = m_service.handle(request);
        if (trace) {
            std::lock_guard<std::mutex> guard(m_traceLock);
            reportTraffic(m_ctx.host, m_ctx.out, mark);
            m_ctx.out.text("  http  POST %s -> %d", req.path.c_str(), response.status);
            m_ctx.out.flush();
        }
        res.status = response.status;
        res.set_content(response.body, response.contentType);
    }

    Context& m_ctx;
    sensoronvif::Service& m_service;
    const Listening& m_listening;
    std::mutex m_traceLock;
};

// The start lines, on standard output at once (clients wait for them); in JSON mode on standard
// error, and in the command's record.
void announce(Context& ctx, const std::string& line)
{
    if (ctx.out.json()) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    } else {
        ctx.out.text("%s", line.c_str());
        ctx.out.flush();
    }
}

// One video source per channel, borrowed: the host keeps the controllers until the command ends.
std::vector<ISensorController*> channelsOf(Host& host)
{
    std::vector<ISensorController*> channels;
    for (int channel = 1; channel <= host.channelSum(); ++channel) {
        channels.push_back(&host.controller(channel));
    }
    return channels;
}

// The warning for another address, the made password (when there is one) and the address.
void announceStart(Context& ctx, const std::string& address, const std::string& url,
                   const std::string& password)
{
    warnIfNotLoopback("onvif", address,
                      "whoever reaches it with a user's password can change this device's image settings");
    ctx.out.data()["url"] = url;
    if (!password.empty()) {
        ctx.out.data()["user"] = kAdminUser;
        ctx.out.data()["password"] = password;
        announce(ctx, std::string("onvif: user ") + kAdminUser + " password " + password);
    }
    announce(ctx, "onvif: listening on " + url);
}

// The arguments, and the users of the file when one is named; reported as bad input otherwise.
int readOnvifArgs(Context& ctx, const Args& args, OnvifArgs& out, UserList& users)
{
    std::string why;
    if (!readArgs(args, out, why) || (out.usersGiven && !readUsersFile(out.usersFile, users, why))) {
        return ctx.out.fail(kStatusBadInput, "%s", why.c_str());
    }
    return kStatusOk;
}

} // namespace

int checkOnvif(Context& ctx, const Args& args)
{
    OnvifArgs onvifArgs;
    UserList users;
    return readOnvifArgs(ctx, args, onvifArgs, users);
}

int cmdOnvif(Context& ctx, const Args& args)
{
    OnvifArgs onvifArgs;
    UserList users;
    const int status = readOnvifArgs(ctx, args, onvifArgs, users);
    if (status != kStatusOk) {
        return status;
    }
    // No built-in password: without a users file this run makes one.
    const bool madePassword = !onvifArgs.usersGiven;
    if (madePassword) {
        users = {{kAdminUser, randomPassword()}};
    }
    useRealTime(ctx);
    httplib::Server http;
    prepareServer(http, kHttpBodyLimit);
    const std::string& address = onvifArgs.listen.address;
    Listening listening;
    std::string why;
    if (!listening.bind(http, onvifArgs.listen, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    sensoronvif::Options options;
    options.users = users;
    options.serviceRoot = urlOf(advertisedAddress(address), listening.port());
    options.refuseReplayedTokens = !onvifArgs.allowTokenReuse;
    const CameraFacts facts(ctx.host, SENSORCTL_VERSION);
    sensoronvif::Service service(facts, channelsOf(ctx.host), options);
    OnvifServer server(ctx, service, listening);
    server.addRoutes(http);
    DiscoverySocket discovery(service);
    if (onvifArgs.discovery && !discovery.open(address, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    StopSignals signals;
    if (onvifArgs.allowTokenReuse) {
        std::fprintf(stderr,
                     "sensorctl: onvif: warning: token replay protection is off (--allow-token-reuse): a "
                     "UsernameToken seen before is taken again, so whoever overhears a request can "
                     "repeat it\n");
    }
    announceStart(ctx, address, options.serviceRoot + kServicePaths[0], madePassword ? users[0].second : "");
    if (onvifArgs.discovery) {
        discovery.start();
    }
    bool signalled = false;
    const bool served = signals.serve(http, signalled);
    discovery.stop();
    ctx.out.text("onvif stopped%s", signalled ? " by a signal" : "");
    return served || signalled ? kStatusOk : ctx.out.fail(kStatusFailed, "the server stopped on an error");
}

} // namespace ctl
