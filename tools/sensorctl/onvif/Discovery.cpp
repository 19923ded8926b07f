// WS-Discovery for sensorctl onvif: the multicast socket, the Hello and the Probe answers.
#include "Discovery.h"

#include "Signals.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ctl
{

namespace
{

// Moves discovery datagrams between one UDP socket and the ONVIF service, which composes the Hello
// and decides whether a Probe gets an answer. open() has to succeed before start(), which sends
// the Hello on the caller's thread and then leaves receiving to a worker thread. Owner and worker
// share the socket and the atomic m_bStop; stop() sets that flag and joins the worker.
constexpr char kGroup[] = "239.255.255.250";
constexpr unsigned short kPort = 3702;
// A Probe is a few hundred bytes; one datagram can be at most this.
constexpr std::size_t kMaxDatagram = 65535;
// How often the loop looks whether it should stop.
constexpr int kPollMilliseconds = 100;
// Discovery stays on the local link.
constexpr unsigned char kMulticastTtl = 1;

sockaddr_in groupAddress()
{
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kPort);
    inet_pton(AF_INET, kGroup, &group.sin_addr);
    return group;
}

} // namespace

// Joins the worker before closing, since it polls and reads m_nSocket until then; a std::thread
// destroyed while still joinable would also end the process.
DiscoverySocket::~DiscoverySocket()
{
    stop();
    if (m_nSocket >= 0) {
        close(m_nSocket);
    }
}

bool DiscoverySocket::open(const std::string& address, std::string& why)
{
    in_addr local{};
    if (inet_pton(AF_INET, address.c_str(), &local) != 1) {
        why = "--discovery answers on IPv4 only, not on " + address;
        return false;
    }
    m_nSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(kPort);
    // Any address, not local: on Linux a socket bound to a unicast address does not receive
    // datagrams sent to the group. The interface is chosen by the membership and IP_MULTICAST_IF
    // instead.
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    ip_mreq membership{};
    inet_pton(AF_INET, kGroup, &membership.imr_multiaddr);
    membership.imr_interface = local;
    // The first failing call ends the chain, so errno still describes it below. SO_REUSEADDR has
    // to come before bind() to let the port be shared with another discovery program.
    const bool ready =
        m_nSocket >= 0 && setsockopt(m_nSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
        bind(m_nSocket, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) == 0 &&
        setsockopt(m_nSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0 &&
        setsockopt(m_nSocket, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) == 0 &&
        setsockopt(m_nSocket, IPPROTO_IP, IP_MULTICAST_TTL, &kMulticastTtl, sizeof kMulticastTtl) == 0;
    if (!ready) {
        why = std::string("cannot join ") + kGroup + ":" + std::to_string(kPort) + " on " + address + " (" +
              std::strerror(errno) + ")";
        return false;
    }
    return true;
}

void DiscoverySocket::start()
{
    if (m_nSocket < 0 || m_thread.joinable()) {
        return;
    }
    const std::string hello = m_service.helloMessage();
    if (!hello.empty()) {
        const sockaddr_in group = groupAddress();
        sendTo(hello, &group, sizeof group);
    }
    // Cleared before the thread exists; a true left by an earlier stop() would end the new worker
    // at once.
    m_bStop = false;
    const ctl::SignalsStayOnMainThread signals;
    m_thread = std::thread([this] { answerProbes(); });
}

void DiscoverySocket::stop()
{
    // The worker sees this after at most one poll timeout, about 100 ms, plus any answer under
    // way. A second call finds nothing to join.
    m_bStop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool DiscoverySocket::sendTo(const std::string& datagram, const void* address, unsigned length)
{
    return sendto(m_nSocket, datagram.data(), datagram.size(), 0, static_cast<const sockaddr*>(address),
                  static_cast<socklen_t>(length)) == static_cast<ssize_t>(datagram.size());
}

void DiscoverySocket::answerProbes()
{
    std::string buffer(kMaxDatagram, '\0');
    while (!m_bStop) {
        pollfd ready{m_nSocket, POLLIN, 0};
        if (poll(&ready, 1, kPollMilliseconds) <= 0) {
            continue;
        }
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        // Linux can report a datagram as readable and then drop it for a bad checksum. Without
        // MSG_DONTWAIT the read would then block, and stop() would wait in join().
        const ssize_t got = recvfrom(m_nSocket, &buffer[0], buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (got <= 0) {
            continue;
        }
        // The adapter reads the datagram and says whether it is a Probe this device matches.
        const std::string answer = m_service.answerProbe(buffer.substr(0, static_cast<std::size_t>(got)));
        if (!answer.empty()) {
            sendTo(answer, &sender, senderLength);
        }
    }
}

} // namespace ctl
