// The device's scopes, answered by GetScopes and announced in discovery.
#include "Scopes.h"

namespace sensoronvif
{

namespace
{

// A scope's last segment is a URI path segment: spaces and reserved characters are escaped.
std::string segment(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

std::vector<std::string> deviceScopes(const HostFacts& host)
{
    const std::string base = "onvif://www.onvif.org/";
    return {
        base + "type/video_encoder",
        base + "type/NetworkVideoTransmitter",
        base + "name/" + segment(host.model()),
        base + "hardware/" + segment(host.hardwareId()),
    };
}

} // namespace sensoronvif
