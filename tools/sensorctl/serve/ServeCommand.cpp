// sensorctl serve: the settings page and its JSON API over HTTP, against the running controllers.
#include "Serve.h"

#include "Parse.h"
#include "Server.h"

#include "VelmarTime.h"

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

namespace ctl
{

namespace
{

constexpr int kDefaultPort = 8080;
constexpr char kDefaultAddress[] = "127.0.0.1";
constexpr auto kStopPoll = std::chrono::milliseconds(50);

// Set by the handler, read by the watcher thread: a lock-free atomic serves both.
std::atomic<int> g_nStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");

extern "C" void onStopSignal(int signal)
{
    g_nStopSignal = signal;
}

// SIGINT and SIGTERM end the serving loop (not the process), so the controllers stop and the
// debug flags come back as after any command; SIGPIPE from a browser that went away is ignored.
// The previous handlers return when it goes.
class StopSignals
{
  public:
    StopSignals()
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
    ~StopSignals()
    {
        sigaction(SIGINT, &m_stInt, nullptr);
        sigaction(SIGTERM, &m_stTerm, nullptr);
        sigaction(SIGPIPE, &m_stPipe, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction m_stInt {
    };
    struct sigaction m_stTerm {
    };
    struct sigaction m_stPipe {
    };
};

struct ServeArgs {
    std::string address = kDefaultAddress;
    int port = kDefaultPort;
    std::vector<std::string> names; // --host: names a request's Host header may carry
};

// A host name as a Host header carries it: letters, digits, dots and dashes.
bool isHostName(const std::string& name)
{
    if (name.empty() || name.size() > 253) {
        return false;
    }
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

bool readArgs(const Args& args, ServeArgs& out, std::string& why)
{
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            why = args[i] + " needs a value";
            return false;
        }
        if (args[i] == "--port") {
            if (!parseInt(args[i + 1], 0, 65535, out.port)) {
                why = "--port " + args[i + 1] + ": expected a port from 0 (any free one) to 65535";
                return false;
            }
        } else if (args[i] == "--bind") {
            in6_addr parsed{};
            if (inet_pton(AF_INET, args[i + 1].c_str(), &parsed) != 1 &&
                inet_pton(AF_INET6, args[i + 1].c_str(), &parsed) != 1) {
                why = "--bind " + args[i + 1] + ": expected an IPv4 or IPv6 address such as 127.0.0.1";
                return false;
            }
            out.address = args[i + 1];
        } else if (args[i] == "--host") {
            if (!isHostName(args[i + 1])) {
                why = "--host " + args[i + 1] + ": expected a host name such as camera.local";
                return false;
            }
            out.names.push_back(args[i + 1]);
        } else {
            why = "unknown argument " + args[i] + " (usage: serve [--port N] [--bind ADDR] [--host NAME]...)";
            return false;
        }
    }
    return true;
}

} // namespace

int checkServe(Context& ctx, const Args& args)
{
    ServeArgs serveArgs;
    std::string why;
    return readArgs(args, serveArgs, why) ? kStatusOk : ctx.out.fail(kStatusBadInput, "%s", why.c_str());
}

int cmdServe(Context& ctx, const Args& args)
{
    ServeArgs serveArgs;
    std::string why;
    if (!readArgs(args, serveArgs, why)) {
        return ctx.out.fail(kStatusBadInput, "%s", why.c_str());
    }
    // The page runs as long as someone looks at it: real time, unlike a one-shot command list,
    // unless --speed says otherwise.
    if (!ctx.options.speedGiven) {
        VelmarTime::setTimeScale(1.0);
    }
    ServeSession session(ctx);
    PageServer server(session);
    if (!server.bind(serveArgs.address, serveArgs.port, serveArgs.names, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    if (serveArgs.address != kDefaultAddress) {
        std::fprintf(stderr,
                     "sensorctl: serve: warning: listening on %s, not only on this machine: whoever reaches "
                     "it and loads the page can change this device\n",
                     serveArgs.address.c_str());
    }
    const bool ipv6 = serveArgs.address.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + serveArgs.address + "]" : serveArgs.address;
    const std::string url = "http://" + host + ":" + std::to_string(server.port()) + "/";
    ctx.out.data().set("url", url);
    ctx.out.text("serving the settings page of channel %d on %s (Ctrl-C stops)", ctx.channel, url.c_str());
    if (ctx.out.json()) {
        std::fprintf(stderr, "sensorctl: serve: %s\n", url.c_str());
    }
    ctx.out.flush();
    std::fflush(stderr);

    StopSignals signals;
    std::atomic<bool> done{false};
    // Stopping again until the loop has ended also covers a signal that came before it started.
    std::thread watcher([&] {
        while (!done) {
            if (g_nStopSignal != 0) {
                server.stop();
            }
            std::this_thread::sleep_for(kStopPoll);
        }
    });
    const bool served = server.run();
    done = true;
    watcher.join();
    ctx.out.text("serve stopped%s", g_nStopSignal != 0 ? " by a signal" : "");
    return served || g_nStopSignal != 0 ? kStatusOk
                                        : ctx.out.fail(kStatusFailed, "the server stopped on an error");
}

} // namespace ctl
