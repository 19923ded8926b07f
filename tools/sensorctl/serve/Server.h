// The HTTP side of sensorctl serve: the page, the API routes, the run's token and the bound address.
#pragma once

#include "Api.h"
#include "Listener.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib
{
class Server;
}

namespace ctl
{

class PageServer
{
  public:
    explicit PageServer(ServeSession& session);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Binds the address and port of args (port 0: a free port), answering under its names; false
    // with a reason.
    bool bind(const ListenArgs& args, std::string& why);
    int port() const { return m_listening.port(); }
    // Serves until SIGINT or SIGTERM (signalled) or an error (false).
    bool serve(StopSignals& signals, bool& signalled);

  private:
    void addRoutes();
    ApiReply handle(const ApiRoute& route, const std::string& method, const std::string& body,
                    const std::multimap<std::string, std::string>& params, const std::string& token);

    ServeSession& m_session;
    std::unique_ptr<httplib::Server> m_pServer;
    std::mutex m_lock; // one request at a time reaches the controllers and the simulator
    std::string m_strToken;
    Listening m_listening;
};

} // namespace ctl
