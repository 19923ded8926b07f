// What the ONVIF adapter asks of the host, answered for the device sensorctl runs.
#include "CameraFacts.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace ctl
{

namespace
{

// Collects the identity and the stream descriptions of the simulated camera once, in the
// constructor, and then hands out the stored copies. Only the time is asked for anew at each call.
// The streams are kept in channel order, one for each channel, which is what lets streams() find
// one by its number.
constexpr char kManufacturer[] = "sensorctl (simulated camera)";

// sensorctl has no encoder; it describes the main stream a camera of each kind sends.
struct SimulatedStream {
    bool thermal;
    const char* encoding;
    int width;
    int height;
    int frameRate;
    int bitrateKbps;
    int govLength;
};
// Keep exactly one row for each value of thermal: the constructor adds every row that matches, so
// a second one would shift the streams of later channels.
const SimulatedStream kSimulatedStreams[] = {
    {false, "H264", 1920, 1080, 25, 4096, 50},
    {true, "H264", 640, 512, 25, 1024, 50},
};

// A stable serial number of the device root: the same root answers the same number every run.
std::string serialOf(const std::string& code, const std::string& root)
{
    // Unsigned arithmetic wraps at 32 bits, as this hash needs. The text of the path is hashed, so
    // another spelling of the same directory gives another serial. An empty root without a
    // hardware code gives SIM-811C9DC5.
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (unsigned char c : root) {
        hash = (hash ^ c) * 16777619u;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hash));
    return (code.empty() ? std::string("SIM") : code) + "-" + text;
}

std::string machineHostname()
{
    char name[256] = {};
    // The last byte is held back and stays zero, because gethostname need not terminate a name
    // that it cuts short.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

} // namespace

CameraFacts::CameraFacts(Host& host, std::string firmwareVersion)
    : m_strModel(host.machine().getHardwareModel()), m_strHardwareCode(host.machine().getHardwareCode()),
      m_strFirmware(std::move(firmwareVersion)), m_strSerial(serialOf(m_strHardwareCode, host.root())),
      m_strHostname(machineHostname())
{
    for (int channel = 1; channel <= host.channelSum(); ++channel) {
        // Before the controllers run, the kind cannot be asked, so each channel gets the stream
        // that is not thermal and keeps it for the life of this object.
        const bool thermal = host.started() && host.controller(channel).isThermal();
        for (const SimulatedStream& kind : kSimulatedStreams) {
            if (kind.thermal == thermal) {
                m_streams.push_back({"MainStream_" + std::to_string(channel), kind.encoding, kind.width,
                                     kind.height, kind.frameRate, kind.bitrateKbps, kind.govLength});
            }
        }
    }
}

std::string CameraFacts::manufacturer() const
{
    return kManufacturer;
}

std::string CameraFacts::model() const
{
    return m_strModel;
}

std::string CameraFacts::firmwareVersion() const
{
    return m_strFirmware;
}

std::string CameraFacts::serialNumber() const
{
    return m_strSerial;
}

std::string CameraFacts::hardwareId() const
{
    return m_strHardwareCode;
}

std::string CameraFacts::hostname() const
{
    return m_strHostname;
}

std::time_t CameraFacts::now() const
{
    return std::time(nullptr);
}

std::vector<sensoronvif::StreamDescription> CameraFacts::streams(int channel) const
{
    // Channels count from 1: channel 2 reads index 1, and 0 or a number past the last gives an
    // empty list.
    if (channel < 1 || channel > static_cast<int>(m_streams.size())) {
        return {};
    }
    return {m_streams[static_cast<std::size_t>(channel - 1)]};
}

} // namespace ctl
