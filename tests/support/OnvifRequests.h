// ONVIF requests for tests, fuzz targets and benchmarks: a host whose clock the caller sets, signed
// WS-Security headers and envelopes with the services' prefixes.
#pragma once

#include "Digest.h"
#include "SensorOnvif.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace onviftest
{

// 2026-12-31T20:33:08Z, the time of the first digest vector.
constexpr std::time_t kNow = 1798749188;
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "secret";

class FakeHost : public sensoronvif::HostFacts
{
  public:
    std::string manufacturer() const override { return "Example Optics"; }
    std::string model() const override { return "FX-200"; }
    std::string firmwareVersion() const override { return "1.0.7"; }
    std::string serialNumber() const override { return "SN0001"; }
    std::string hardwareId() const override { return "F200A"; }
    std::string hostname() const override { return "camera-1"; }
    std::time_t now() const override { return m_now; }
    std::vector<sensoronvif::StreamDescription> streams(int) const override
    {
        return {{"main", "H265", 2560, 1440, 25, 6144, 50}, {"sub", "H264", 1280, 720, 25, 2048, 50}};
    }
    std::atomic<std::time_t> m_now{kNow};
};

inline std::string isoTime(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The WS-Security header of a PasswordDigest token.
inline std::string securityHeader(const std::string& user, const std::string& password,
                                  const std::string& nonce, const std::string& created)
{
    std::array<std::uint8_t, 20> hash = sensoronvif::sha1(nonce + created + password);
    std::string digest = sensoronvif::base64Encode(std::string(hash.begin(), hash.end()));
    return "<s:Header><wsse:Security s:mustUnderstand=\"1\" "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
           "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
           "<wsse:UsernameToken><wsse:Username>" +
           user +
           "</wsse:Username><wsse:Password "
           "Type=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#"
           "PasswordDigest\">" +
           digest + "</wsse:Password><wsse:Nonce>" + sensoronvif::base64Encode(nonce) +
           "</wsse:Nonce><wsu:Created>" + created +
           "</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header>";
}

// A SOAP 1.2 envelope with the service prefixes a client would declare.
inline std::string envelope(const std::string& header, const std::string& body)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
           "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" "
           "xmlns:tt=\"http://www.onvif.org/ver10/schema\">" +
           header + "<s:Body>" + body + "</s:Body></s:Envelope>";
}

} // namespace onviftest
