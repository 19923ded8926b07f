// WS-Discovery for sensorctl onvif: a UDP socket in the multicast group 239.255.255.250:3702 that
// answers Probes through the adapter and announces the device with a Hello at start.
#pragma once

#include "SensorOnvif.h"

#include <atomic>
#include <string>
#include <thread>

namespace ctl
{

class DiscoverySocket
{
  public:
    // service is borrowed: it outlives the socket.
    explicit DiscoverySocket(sensoronvif::Service& service) : m_service(service) {}
    ~DiscoverySocket();
    DiscoverySocket(const DiscoverySocket&) = delete;
    DiscoverySocket& operator=(const DiscoverySocket&) = delete;

    // Binds port 3702 and joins the group on the interface of the IPv4 address (any interface for
    // 0.0.0.0); false with why.
    bool open(const std::string& address, std::string& why);
    // Sends the Hello, then answers Probes on a thread of its own until stop().
    void start();
    void stop();

  private:
    void answerProbes();
    bool sendTo(const std::string& datagram, const void* address, unsigned length);

    sensoronvif::Service& m_service;
    int m_nSocket = -1;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

} // namespace ctl
