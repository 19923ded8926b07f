// sensorctl serve: the settings page and its JSON API over HTTP, against the running controllers.
#include "Serve.h"

#include "Listener.h"
#include "Server.h"

#include <cstdio>

namespace ctl
{

namespace
{

constexpr int kDefaultPort = 8080;

// Walks the words by the count readListenArg returns: 2 for an option and its value, 0 for a word
// it does not know, -1 when it has already filled why. A repeated --port or --bind overwrites the
// earlier one, while each --host adds a name.
bool readArgs(const Args& args, ListenArgs& out, std::string& why)
{
    // Set before the loop so that --port can replace it. ListenArgs itself starts at 0, which
    // binding takes as any free port.
    out.port = kDefaultPort;
    for (std::size_t i = 0; i < args.size();) {
        const int taken = readListenArg(args, i, out, why);
        if (taken < 0) {
            return false;
        }
        if (taken == 0) {
            why = "unknown argument " + args[i] + " (usage: serve [--port N] [--bind ADDR] [--host NAME]...)";
            return false;
        }
        i += static_cast<std::size_t>(taken);
    }
    return true;
}

} // namespace

// Runs the same parser as cmdServe and drops the result, so both accept the same words.
int checkServe(Context& ctx, const Args& args)
{
    ListenArgs serveArgs;
    std::string why;
    return readArgs(args, serveArgs, why) ? kStatusOk : ctx.out.fail(kStatusBadInput, "%s", why.c_str());
}

int cmdServe(Context& ctx, const Args& args)
{
    ListenArgs serveArgs;
    std::string why;
    if (!readArgs(args, serveArgs, why)) {
        return ctx.out.fail(kStatusBadInput, "%s", why.c_str());
    }
    useRealTime(ctx);
    // The server keeps a reference to the session, so the session is declared first and destroyed
    // last.
    ServeSession session(ctx);
    PageServer server(session);
    if (!server.bind(serveArgs, why)) {
        return ctx.out.fail(kStatusFailed, "%s", why.c_str());
    }
    StopSignals signals;
    warnIfNotLoopback("serve", serveArgs.address,
                      "whoever reaches it and loads the page can change this device");
    // The port comes from the server because with --port 0 serveArgs.port stays 0 after binding.
    const std::string url = urlOf(serveArgs.address, server.port()) + "/";
    ctx.out.data()["url"] = url;
    ctx.out.text("serving the settings page of channel %d on %s (Ctrl-C stops)", ctx.channel, url.c_str());
    if (ctx.out.json()) {
        std::fprintf(stderr, "sensorctl: serve: %s\n", url.c_str());
    }
    // The next call blocks until the server stops, so the URL is pushed out now.
    ctx.out.flush();
    std::fflush(stderr);

    bool signalled = false;
    const bool served = server.serve(signals, signalled);
    ctx.out.text("serve stopped%s", signalled ? " by a signal" : "");
    // A stop by signal counts as success whatever the serving loop returned.
    return served || signalled ? kStatusOk : ctx.out.fail(kStatusFailed, "the server stopped on an error");
}

} // namespace ctl
