// What the ONVIF adapter asks of the host, answered for the device sensorctl runs: the machine
// information, this machine's name and clock, and the stream of the simulated video side.
#pragma once

#include "Host.h"

#include "SensorOnvif.h"

#include <string>
#include <vector>

namespace ctl
{

class CameraFacts : public sensoronvif::HostFacts
{
  public:
    // Reads everything at once from a started host, so the answers need no lock later.
    CameraFacts(Host& host, std::string firmwareVersion);

    std::string manufacturer() const override;
    std::string model() const override;
    std::string firmwareVersion() const override;
    std::string serialNumber() const override;
    std::string hardwareId() const override;
    std::string hostname() const override;
    std::time_t now() const override;
    std::vector<sensoronvif::StreamDescription> streams(int channel) const override;

  private:
    std::string m_strModel;
    std::string m_strHardwareCode;
    std::string m_strFirmware;
    std::string m_strSerial;
    std::string m_strHostname;
    std::vector<sensoronvif::StreamDescription> m_streams; // one per channel, channel 1 first
};

} // namespace ctl
