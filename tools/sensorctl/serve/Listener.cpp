// What sensorctl's HTTP commands share: arguments, binding, the Host check, the stop signals.
#include "Listener.h"

#include "Parse.h"
#include "Signals.h"

#include "VelmarTime.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

namespace ctl
{

namespace
{

constexpr auto kStopPoll = std::chrono::milliseconds(50);
// An address written out (an IP literal) cannot be another site's name; a name can, when that
// site's DNS points it at us (DNS rebinding), so only "localhost" and the --host names are taken.
constexpr char kLocalhost[] = "localhost";
// Slow clients: a read that waits longer than this ends the connection, and this many connections
// are served at once (the rest wait their turn).
constexpr int kReadTimeoutSeconds = 1;
constexpr std::size_t kWorkers = 32;
constexpr std::size_t kMaxHostName = 253;

// Set by the handler, read by the watcher thread: a lock-free atomic serves both.
std::atomic<int> g_nStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");

extern "C" void onStopSignal(int signal)
{
    g_nStopSignal = signal;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A host name as a Host header carries it: letters, digits, dots and dashes.
bool isHostName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxHostName) {
        return false;
    }
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

// Splits "name:port", "1.2.3.4:port" or "[v6]:port"; port 0 when the header gives none (some
// clients leave it out). False when malformed.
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
    port = 0;
    if (!rest.empty() && (rest[0] != ':' || !parseInt(rest.substr(1), 1, 65535, port))) {
        return false;
    }
    name = lowerCase(name);
    return !name.empty();
}

} // namespace

int readListenArg(const Args& args, std::size_t at, ListenArgs& out, std::string& why)
{
    if (args[at] != "--port" && args[at] != "--bind" && args[at] != "--host") {
        return 0;
    }
    if (at + 1 >= args.size()) {
        why = args[at] + " needs a value";
        return -1;
    }
    const std::string& value = args[at + 1];
    if (args[at] == "--port" && !parseInt(value, 0, 65535, out.port)) {
        why = "--port " + value + ": expected a port from 0 (any free one) to 65535";
        return -1;
    }
    if (args[at] == "--bind") {
        if (normalAddress(value).empty()) {
            why = "--bind " + value + ": expected an IPv4 or IPv6 address such as 127.0.0.1";
            return -1;
        }
        out.address = value;
    }
    if (args[at] == "--host") {
        if (!isHostName(value)) {
            why = "--host " + value + ": expected a host name such as camera.local";
            return -1;
        }
        out.names.push_back(value);
    }
    return 2;
}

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

std::string urlOf(const std::string& address, int port)
{
    const bool ipv6 = address.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

void prepareServer(httplib::Server& server, std::size_t maxBody)
{
    server.set_payload_max_length(maxBody);
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(kReadTimeoutSeconds, 0);
    // The workers, and the threads a request starts (a reset's scheduler), leave the terminal's
    // signals to the main thread.
    server.new_task_queue = [] {
        const SignalsStayOnMainThread signals;
        return new httplib::ThreadPool(kWorkers);
    };
}

bool Listening::bind(httplib::Server& server, const ListenArgs& args, std::string& why)
{
    m_strAddress = normalAddress(args.address);
    m_names.clear();
    for (const std::string& name : args.names) {
        m_names.push_back(lowerCase(name));
    }
    m_nPort = args.port == 0 ? server.bind_to_any_port(args.address)
                             : (server.bind_to_port(args.address, args.port) ? args.port : -1);
    if (m_nPort <= 0) {
        why = "cannot listen on " + args.address + ":" + std::to_string(args.port) +
              " (in use, or not an address of this machine)";
        return false;
    }
    return true;
}

bool Listening::names(const std::string& host) const
{
    std::string name;
    int port = 0;
    if (!splitHost(host, name, port) || (port != 0 && port != m_nPort)) {
        return false;
    }
    const bool local = isLoopback(m_strAddress) || isWildcard(m_strAddress);
    const std::string literal = normalAddress(name);
    if (!literal.empty()) {
        return literal == m_strAddress || isWildcard(m_strAddress) || (local && isLoopback(literal));
    }
    return (local && name == kLocalhost) || std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

std::string Listening::refuseHost(const httplib::Request& request, const char* command, int& status) const
{
    const std::size_t hosts = request.get_header_value_count("Host");
    if (hosts != 1) {
        status = 400;
        return "a request carries one Host header, not " + std::to_string(hosts);
    }
    const std::string host = request.get_header_value("Host");
    if (!names(host)) {
        status = 403;
        return "Host \"" + host + "\" is not a name of this server (add it with " + command + " --host NAME)";
    }
    return std::string();
}

void warnIfNotLoopback(const char* command, const std::string& address, const char* consequence)
{
    if (address != kLoopbackAddress) {
        std::fprintf(stderr, "sensorctl: %s: warning: listening on %s, not only on this machine: %s\n",
                     command, address.c_str(), consequence);
    }
}

void useRealTime(const Context& ctx)
{
    if (!ctx.options.speedGiven) {
        VelmarTime::setTimeScale(1.0);
    }
}

StopSignals::StopSignals()
{
    g_nStopSignal = 0;
    struct sigaction action {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_stInt);
    sigaction(SIGTERM, &action, &m_stTerm);
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &m_stPipe);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &m_stInt, nullptr);
    sigaction(SIGTERM, &m_stTerm, nullptr);
    sigaction(SIGPIPE, &m_stPipe, nullptr);
}

bool StopSignals::serve(httplib::Server& server, bool& signalled)
{
    std::atomic<bool> done{false};
    // Stopping again until the loop has ended also covers a signal that came before it started.
    std::thread watcher;
    {
        const SignalsStayOnMainThread signals;
        watcher = std::thread([&] {
            while (!done) {
                if (g_nStopSignal != 0) {
                    server.stop();
                }
                std::this_thread::sleep_for(kStopPoll);
            }
        });
    }
    const bool served = server.listen_after_bind();
    done = true;
    watcher.join();
    signalled = g_nStopSignal != 0;
    return served;
}

} // namespace ctl
