// What sensorctl's HTTP commands (serve, onvif) share: the --port, --bind and --host arguments,
// the server's defaults against slow clients, binding, the Host check, the warning for another
// address, and serving until SIGINT or SIGTERM.
#pragma once

#include "Commands.h"

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

namespace httplib
{
class Server;
struct Request;
} // namespace httplib

namespace ctl
{

constexpr char kLoopbackAddress[] = "127.0.0.1";

struct ListenArgs {
    std::string address = kLoopbackAddress;
    int port = 0;
    std::vector<std::string> names; // --host: names besides the address a Host header may carry
};

// Reads "--port N", "--bind ADDR" or "--host NAME" at args[at]. The number of words taken (2), 0
// when args[at] is none of them, -1 with why when its value is missing or bad.
int readListenArg(const Args& args, std::size_t at, ListenArgs& out, std::string& why);

// An IP literal in its shortest written form ("::1" for "0:0:0:0:0:0:0:1"); empty when text is none.
std::string normalAddress(const std::string& text);
bool isLoopback(const std::string& address);
bool isWildcard(const std::string& address);
// "http://ADDR:PORT", the address in brackets when it is IPv6.
std::string urlOf(const std::string& address, int port);

// Keep-alive, a body limit, a read timeout and a fixed number of workers, so that a few slow or
// large requests cannot hold every worker.
void prepareServer(httplib::Server& server, std::size_t maxBody);

// The address a server listens on and the names its requests may give in their Host header.
class Listening
{
  public:
    // Binds args.address:args.port (port 0: a free one); false with why.
    bool bind(httplib::Server& server, const ListenArgs& args, std::string& why);
    int port() const { return m_nPort; }
    // The bound address in its shortest written form.
    const std::string& address() const { return m_strAddress; }
    // Empty when the request carries one Host header and it names this server: the bound address,
    // any loopback address or "localhost" when bound to loopback (or to every address), or a
    // --host name, with this port or none. Otherwise why, with status 400 (not one Host header) or
    // 403: a page of another site that reached the port through its own name (DNS rebinding).
    std::string refuseHost(const httplib::Request& request, const char* command, int& status) const;

  private:
    bool names(const std::string& host) const;

    std::string m_strAddress;
    std::vector<std::string> m_names; // in lower case
    int m_nPort = 0;
};

// The warning on standard error when address is not the loopback default.
void warnIfNotLoopback(const char* command, const std::string& address, const char* consequence);

// A serving command runs as long as someone uses it: in real time, unlike a one-shot command list,
// unless --speed says otherwise.
void useRealTime(const Context& ctx);

// While it lives, SIGINT and SIGTERM end the serving loop (not the process), so the controllers stop
// and the debug flags come back as after any command; SIGPIPE from a client that went away is
// ignored. Made before the address is announced, so a signal that comes at once is caught too. The
// previous handlers return when it goes.
class StopSignals
{
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Serves until the server stops or a signal stops it; true when it served, with signalled set
    // when a signal ended it.
    bool serve(httplib::Server& server, bool& signalled);

  private:
    struct sigaction m_stInt {
    };
    struct sigaction m_stTerm {
    };
    struct sigaction m_stPipe {
    };
};

} // namespace ctl
