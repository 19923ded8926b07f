// The HTTP side of sensorctl serve: the page, the API routes, the run's token and the bound address.
#pragma once

#include "Api.h"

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

    // Binds address:port (port 0: a free port); false with a reason. names: the host names besides
    // the address that requests may carry in their Host header (--host).
    bool bind(const std::string& address, int port, const std::vector<std::string>& names, std::string& why);
    int port() const { return m_nPort; }
    // Serves until stop(); false when the server could not run.
    bool run();
    // From any thread, also while run() is serving.
    void stop();

  private:
    void addRoutes();
    ApiReply handle(const ApiRoute& route, const std::string& method, const std::string& body,
                    const std::multimap<std::string, std::string>& params, const std::string& token);
    // Whether a request's one Host header names this server: the bound address, a loopback
    // address or "localhost" when bound to loopback (or to every address), or a --host name.
    bool hostAllowed(const std::string& host) const;

    ServeSession& m_session;
    std::unique_ptr<httplib::Server> m_pServer;
    std::mutex m_lock; // one request at a time reaches the controllers and the simulator
    std::string m_strToken;
    std::string m_strAddress; // as bound, in its shortest written form
    std::vector<std::string> m_names;
    int m_nPort = 0;
};

} // namespace ctl
