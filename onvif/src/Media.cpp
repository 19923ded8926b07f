// The Media service: a profile per channel, its video source and source configuration, and the
// encoder configuration described by the host's video side.
#include "Operations.h"

#include "Namespaces.h"
#include "Xml.h"

#include "ISensorController.h"

namespace sensoronvif
{

namespace
{

using xml::element;

// Built by describe for one request and passed by value or const reference to the writers below.
// The source and encoder fields may hold different streams, since each is picked by its own rule.
struct Channel {
    int id = 0;               // the controller's channel, as the tokens name it
    StreamDescription source; // the largest stream: the video source's size and rate
    // Guards the encoder field: the writers must test it first, because encoder holds nothing
    // usable while it is false.
    bool hasEncoder = false;
    StreamDescription encoder; // the first stream this service's encodings can name
};

// This version of the media service names H.264 and JPEG encodings only; a stream of another
// encoding is left out of the profile rather than shown as something it is not.
bool nameable(const StreamDescription& stream)
{
    // An exact, case-sensitive match, so encoderConfiguration can write the encoding into the XML
    // unescaped.
    return stream.encoding == "H264" || stream.encoding == "JPEG";
}

// Takes the position in context.channels, not the channel's id, and asks the host for the streams
// anew on each call, so an answer follows the current video setup.
Channel describe(const Context& context, size_t index)
{
    Channel channel;
    channel.id = context.channels[index]->cameraID();
    for (const StreamDescription& s : context.host.streams(channel.id)) {
        if (s.width <= 0 || s.height <= 0)
            continue;
        // Compares areas, widened before the multiplication so that large sizes cannot overflow
        // int. 1920x1080 gives 2073600 and replaces 640x480 with 307200; of two streams with equal
        // area the earlier one stays.
        if (static_cast<long long>(s.width) * s.height >
            static_cast<long long>(channel.source.width) * channel.source.height)
            channel.source = s;
        // The host's order decides here, not the size: with a small JPEG stream listed before a
        // large H264 one, the encoder is the JPEG stream while source becomes the H264 one.
        if (!channel.hasEncoder && nameable(s)) {
            channel.encoder = s;
            channel.hasEncoder = true;
        }
    }
    return channel;
}

// The inverse of channelOfToken: "Profile_" and 2 give "Profile_2". The number is the controller's
// cameraID, and the prefixes used here must stay the same as those the handlers pass when they
// read a token back.
std::string token(const char* prefix, int id)
{
    return prefix + std::to_string(id);
}

std::string resolution(const StreamDescription& s)
{
    return element("tt:Resolution", element("tt:Width", std::to_string(s.width)) +
                                        element("tt:Height", std::to_string(s.height)));
}

// The caller chooses the tag, so the same body serves inside a profile and as a configuration of
// its own. The bounds start at 0,0 and span the largest stream; the use count is 1 because each
// channel has one profile.
std::string sourceConfiguration(const Channel& c, const char* tag)
{
    return std::string("<") + tag + " token=\"" + token("VideoSourceConfig_", c.id) + "\">" +
           element("tt:Name", token("VideoSourceConfig_", c.id)) + element("tt:UseCount", "1") +
           element("tt:SourceToken", token("VideoSource_", c.id)) + "<tt:Bounds x=\"0\" y=\"0\" width=\"" +
           std::to_string(c.source.width) + "\" height=\"" + std::to_string(c.source.height) + "\"/></" +
           tag + ">";
}

// Quality, multicast and session timeout are required by the schema and unknown to the video
// side: quality 0, no multicast group, no timeout.
std::string encoderConfiguration(const Channel& c, const char* tag)
{
    // Call this only for a channel with hasEncoder set. The host's stream token is free text and
    // is escaped; when it is empty, the configuration's own token serves as the name.
    const StreamDescription& s = c.encoder;
    return std::string("<") + tag + " token=\"" + token("VideoEncoderConfig_", c.id) + "\">" +
           element("tt:Name", xml::escape(s.token.empty() ? token("VideoEncoderConfig_", c.id) : s.token)) +
           element("tt:UseCount", "1") + element("tt:Encoding", s.encoding) + resolution(s) +
           element("tt:Quality", "0") +
           element("tt:RateControl", element("tt:FrameRateLimit", std::to_string(s.frameRate)) +
                                         element("tt:EncodingInterval", "1") +
                                         element("tt:BitrateLimit", std::to_string(s.bitrateKbps))) +
           element("tt:Multicast",
                   element("tt:Address", element("tt:Type", "IPv4") + element("tt:IPv4Address", "0.0.0.0")) +
                       element("tt:Port", "0") + element("tt:TTL", "0") + element("tt:AutoStart", "false")) +
           element("tt:SessionTimeout", "PT0S") + "</" + tag + ">";
}

// One profile per channel, marked fixed. Name and token are the same text, and the source
// configuration nested here carries the same token as in the configuration answers, so a client
// can go from one to the other.
std::string profile(const Channel& c, const char* tag)
{
    std::string out = std::string("<") + tag + " token=\"" + token("Profile_", c.id) + "\" fixed=\"true\">" +
                      element("tt:Name", token("Profile_", c.id)) +
                      sourceConfiguration(c, "tt:VideoSourceConfiguration");
    // A channel with no H264 or JPEG stream still gets its profile, only without the encoder
    // element.
    if (c.hasEncoder)
        out += encoderConfiguration(c, "tt:VideoEncoderConfiguration");
    return out + "</" + tag + ">";
}

// Needs no tag parameter because it has one use, so getVideoSources can hand it to everyChannel
// directly, without a lambda.
std::string videoSource(const Channel& c)
{
    return "<trt:VideoSources token=\"" + token("VideoSource_", c.id) + "\">" +
           element("tt:Framerate", std::to_string(c.source.frameRate)) + resolution(c.source) +
           "</trt:VideoSources>";
}

// The text of the request's child element name, or empty.
std::string argument(const TiXmlElement& request, const char* name)
{
    // A missing element and an empty one both come out as an empty string. That never starts with
    // a token prefix, so channelOfToken returns -1 and the handler answers with its fault.
    const TiXmlElement* e = xml::child(request, ns::kMedia, name);
    return e != nullptr ? xml::text(*e) : std::string();
}

// Each operation that lists channels: the element it writes per channel.
template <typename Write> std::string everyChannel(const Context& context, Write write)
{
    // The elements follow the order of context.channels and are joined without a separator; with
    // no channels the response element is left empty.
    std::string out;
    for (size_t i = 0; i < context.channels.size(); ++i)
        out += write(describe(context, i));
    return out;
}

bool getProfiles(Context& context, const TiXmlElement&, std::string& answer, Fault&)
{
    answer = element("trt:GetProfilesResponse",
                     everyChannel(context, [](const Channel& c) { return profile(c, "trt:Profiles"); }));
    return true;
}

bool getProfile(Context& context, const TiXmlElement& request, std::string& answer, Fault& fault)
{
    std::string name = argument(request, "ProfileToken");
    int index = channelOfToken(context, name, "Profile_");
    if (index < 0) {
        fault = noProfileFault(name);
        return false;
    }
    answer = element("trt:GetProfileResponse", profile(describe(context, index), "trt:Profile"));
    return true;
}

bool getVideoSources(Context& context, const TiXmlElement&, std::string& answer, Fault&)
{
    answer = element("trt:GetVideoSourcesResponse", everyChannel(context, videoSource));
    return true;
}

bool getVideoSourceConfigurations(Context& context, const TiXmlElement&, std::string& answer, Fault&)
{
    answer = element("trt:GetVideoSourceConfigurationsResponse", everyChannel(context, [](const Channel& c) {
                         return sourceConfiguration(c, "trt:Configurations");
                     }));
    return true;
}

// Returns false so that a handler can set the fault and fail in a single return statement.
bool noConfig(const std::string& name, Fault& fault)
{
    fault = invalidArgValFault("ter:NoConfig", "no configuration " + name);
    return false;
}

bool getVideoSourceConfiguration(Context& context, const TiXmlElement& request, std::string& answer,
                                 Fault& fault)
{
    std::string name = argument(request, "ConfigurationToken");
    int index = channelOfToken(context, name, "VideoSourceConfig_");
    if (index < 0)
        return noConfig(name, fault);
    answer = element("trt:GetVideoSourceConfigurationResponse",
                     sourceConfiguration(describe(context, index), "trt:Configuration"));
    return true;
}

bool getVideoEncoderConfigurations(Context& context, const TiXmlElement&, std::string& answer, Fault&)
{
    // A channel without an encoder adds an empty string, so the list can be shorter than the list
    // of profiles.
    answer = element("trt:GetVideoEncoderConfigurationsResponse", everyChannel(context, [](const Channel& c) {
                         return c.hasEncoder ? encoderConfiguration(c, "trt:Configurations") : std::string();
                     }));
    return true;
}

bool getVideoEncoderConfiguration(Context& context, const TiXmlElement& request, std::string& answer,
                                  Fault& fault)
{
    std::string name = argument(request, "ConfigurationToken");
    int index = channelOfToken(context, name, "VideoEncoderConfig_");
    // The conditional keeps a negative index away from describe. An unknown token and a known
    // channel without an encoder then end in the same fault.
    Channel c = index >= 0 ? describe(context, index) : Channel();
    if (index < 0 || !c.hasEncoder)
        return noConfig(name, fault);
    answer =
        element("trt:GetVideoEncoderConfigurationResponse", encoderConfiguration(c, "trt:Configuration"));
    return true;
}

// Streams are served by the host's video side, not by this service: a client asking here is told so.
bool noStream(Context& context, const TiXmlElement& request, std::string&, Fault& fault)
{
    // The profile token is checked first, so a wrong token is reported as such, and only a valid
    // one leads to the message about the missing stream. Both ways return false.
    std::string name = argument(request, "ProfileToken");
    if (channelOfToken(context, name, "Profile_") < 0) {
        fault = noProfileFault(name);
        return false;
    }
    // Starts from the general fault for an unsupported action and replaces only its reason text.
    fault = actionNotSupportedFault(xml::localName(request));
    fault.reason =
        "this service has no stream: " + xml::localName(request) + " is answered by the video side";
    return false;
}

bool getServiceCapabilities(Context& context, const TiXmlElement&, std::string& answer, Fault&)
{
    // The number of profiles equals the number of channels, since each channel yields exactly one.
    answer = element("trt:GetServiceCapabilitiesResponse", mediaServiceCapabilities(context.channels.size()));
    return true;
}

// findOperation compares these names exactly and takes the first match, so each name should appear
// once; the order has no other effect.
constexpr Operation kRows[] = {
    {"GetServiceCapabilities", getServiceCapabilities},
    {"GetProfiles", getProfiles},
    {"GetProfile", getProfile},
    {"GetVideoSources", getVideoSources},
    {"GetVideoSourceConfigurations", getVideoSourceConfigurations},
    {"GetVideoSourceConfiguration", getVideoSourceConfiguration},
    {"GetVideoEncoderConfigurations", getVideoEncoderConfigurations},
    {"GetVideoEncoderConfiguration", getVideoEncoderConfiguration},
    {"GetStreamUri", noStream},
    {"GetSnapshotUri", noStream},
};

} // namespace

// Takes the count instead of a Context, so it depends on nothing but its argument. The trt prefix
// is not declared here and has to come from the enclosing envelope.
std::string mediaServiceCapabilities(size_t profiles)
{
    // These flags must agree with the handlers: the snapshot and streaming entries match noStream,
    // which refuses both URI requests.
    return "<trt:Capabilities SnapshotUri=\"false\" Rotation=\"false\" VideoSourceMode=\"false\" "
           "OSD=\"false\">"
           "<trt:ProfileCapabilities MaximumNumberOfProfiles=\"" +
           std::to_string(profiles) +
           "\"/>"
           "<trt:StreamingCapabilities RTPMulticast=\"false\" RTP_TCP=\"false\" RTP_RTSP_TCP=\"false\" "
           "NoRTSPStreaming=\"true\"/></trt:Capabilities>";
}

// The row count comes from the array's size, so a new row needs no other change. The extern
// declaration in Operations.h gives this const object external linkage.
const OperationTable kMediaOperations = {ns::kMedia, kRows, sizeof kRows / sizeof kRows[0]};

} // namespace sensoronvif
