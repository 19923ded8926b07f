// The Device service: time, identity, capabilities, services, scopes and host name.
#include "Operations.h"

#include "Namespaces.h"
#include "Scopes.h"
#include "Xml.h"

#include <ctime>

namespace sensoronvif
{

namespace
{

using xml::element;

// The tm fields are offsets: tm_year counts from 1900 and tm_mon from 0. The last day of 2026
// arrives as 126, 11, 31 and is written as 2026, 12, 31. Time stands before Date because the ONVIF
// schema fixes that order.
std::string dateTime(const std::tm& t)
{
    return element("tt:Time", element("tt:Hour", std::to_string(t.tm_hour)) +
                                  element("tt:Minute", std::to_string(t.tm_min)) +
                                  element("tt:Second", std::to_string(t.tm_sec))) +
           element("tt:Date", element("tt:Year", std::to_string(t.tm_year + 1900)) +
                                  element("tt:Month", std::to_string(t.tm_mon + 1)) +
                                  element("tt:Day", std::to_string(t.tm_mday)));
}

// The host gives UTC only, so the device's zone is UTC and its local time the same.
bool getSystemDateAndTime(Context& context, const TiXmlElement&, std::string& answer, Fault&)
{
    std::time_t now = context.host.now();
    std::tm t{};
    // gmtime_r fills the caller's own tm, so two requests answered at once do not share the static
    // buffer that gmtime would use.
    gmtime_r(&now, &t);
    // UTCDateTime and LocalDateTime are both written from the one t, so they cannot differ by a
    // second. "UTC0" is a POSIX zone string: the name UTC with an offset of zero.
    answer = element("tds:GetSystemDateAndTimeResponse",
                     element("tds:SystemDateAndTime", element("tt:DateTimeType", "Manual") +
                                                          element("tt:DaylightSavings", "false") +
                                                          element("tt:TimeZone", element("tt:TZ", "UTC0")) +
                                                          element("tt:UTCDateTime", dateTime(t)) +
                                                          element("tt:LocalDateTime", dateTime(t))));
    return true;
}

// The host's texts are free text, and element() puts its content in as it stands, which is what
// lets elements nest. Each value is therefore escaped here, or an ampersand in a model name would
// break the answer.
bool getDeviceInformation(Context& context, const TiXmlElement&, std::string& answer, Fault&)
{
    const HostFacts& h = context.host;
    answer = element("tds:GetDeviceInformationResponse",
                     element("tds:Manufacturer", xml::escape(h.manufacturer())) +
                         element("tds:Model", xml::escape(h.model())) +
                         element("tds:FirmwareVersion", xml::escape(h.firmwareVersion())) +
                         element("tds:SerialNumber", xml::escape(h.serialNumber())) +
                         element("tds:HardwareId", xml::escape(h.hardwareId())));
    return true;
}

// Used for the GetCapabilities sections only; GetServices writes the same serviceAddress under
// tds:XAddr instead.
std::string xaddr(const Context& context, const char* service)
{
    return element("tt:XAddr", xml::escape(serviceAddress(context, service)));
}

// The categories a GetCapabilities may ask for, and which of them this device has.
struct Category {
    const char* name;
    bool offered;
};
// A row with offered false is a category the device knows of but lacks. getCapabilities answers it
// with the same fault as a name that is in no row. Names are compared exactly, case included.
constexpr Category kCategories[] = {
    {"All", true},        {"Device", true},  {"Media", true}, {"Imaging", true},
    {"Analytics", false}, {"Events", false}, {"PTZ", false},
};

// The request is first reduced to one flag per section and the answer is then written from the
// flags. A category named twice, or All together with Media, so yields each section once, and the
// sections come in the fixed order Device, Imaging, Media whatever order was asked for.
bool getCapabilities(Context& context, const TiXmlElement& request, std::string& answer, Fault& fault)
{
    bool device = false, media = false, imaging = false, any = false;
    for (const TiXmlElement* c = request.FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
        if (!xml::is(*c, ns::kDevice, "Category"))
            continue;
        any = true;
        std::string name = xml::text(*c);
        const Category* found = nullptr;
        for (const Category& row : kCategories) {
            if (name == row.name)
                found = &row;
        }
        // One refused category fails the whole request: Device followed by PTZ gets the fault and
        // no Device section, since the answer is written only after the loop.
        if (found == nullptr || !found->offered) {
            fault = actionNotSupportedFault("capability category " + name);
            // Replaces the empty second subcode, so the client sees ActionNotSupported narrowed to
            // NoSuchService.
            fault.subcode2 = "ter:NoSuchService";
            return false;
        }
        device |= name == "All" || name == "Device";
        media |= name == "All" || name == "Media";
        imaging |= name == "All" || name == "Imaging";
    }
    // Without a Category element the request means All. This tests any and not the three flags,
    // because it is the absence of the element that counts.
    if (!any)
        device = media = imaging = true;
    std::string caps;
    if (device)
        caps += element("tt:Device", xaddr(context, "device"));
    if (imaging)
        caps += element("tt:Imaging", xaddr(context, "imaging"));
    if (media)
        caps +=
            element("tt:Media", xaddr(context, "media") + element("tt:StreamingCapabilities",
                                                                  element("tt:RTPMulticast", "false") +
                                                                      element("tt:RTP_TCP", "false") +
                                                                      element("tt:RTP_RTSP_TCP", "false")));
    answer = element("tds:GetCapabilitiesResponse", element("tds:Capabilities", caps));
    return true;
}

// The device service's own capabilities: WS-UsernameToken is the one way in, nothing is configurable.
std::string deviceCapabilities()
{
    // Adjacent literals join into one string, so a piece that ends between two attributes needs
    // its own trailing space. GetServiceCapabilities and GetServices both send this text, which
    // keeps the two answers alike.
    return "<tds:Capabilities><tds:Network IPFilter=\"false\" ZeroConfiguration=\"false\" "
           "IPVersion6=\"false\" "
           "DynDNS=\"false\" HostnameFromDHCP=\"false\"/><tds:Security UsernameToken=\"true\" "
           "HttpDigest=\"false\"/>"
           "<tds:System DiscoveryResolve=\"false\" DiscoveryBye=\"false\" RemoteDiscovery=\"false\" "
           "SystemBackup=\"false\" SystemLogging=\"false\" "
           "HttpFirmwareUpgrade=\"false\"/></tds:Capabilities>";
}

bool getServiceCapabilities(Context&, const TiXmlElement&, std::string& answer, Fault&)
{
    answer = element("tds:GetServiceCapabilitiesResponse", deviceCapabilities());
    return true;
}

// IncludeCapability is required: when it is missing, flag stays empty and gets the same fault as a
// wrong value. The four accepted texts are the forms of xs:boolean, so "TRUE" is refused.
bool getServices(Context& context, const TiXmlElement& request, std::string& answer, Fault& fault)
{
    const TiXmlElement* include = xml::child(request, ns::kDevice, "IncludeCapability");
    std::string flag = include != nullptr ? xml::text(*include) : "";
    if (flag != "true" && flag != "false" && flag != "1" && flag != "0") {
        fault = invalidArgsFault("IncludeCapability must be true or false");
        return false;
    }
    bool withCapabilities = flag == "true" || flag == "1";
    struct Row {
        const char* uri;
        const char* name;
        std::string capabilities;
        int major, minor;
    };
    // Built on each call because the media capabilities depend on the number of channels. The name
    // column is what serviceAddress turns into the address, while uri is what the client
    // recognises the service by.
    const Row rows[] = {
        {ns::kDevice, "device", deviceCapabilities(), 2, 0},
        {ns::kMedia, "media", mediaServiceCapabilities(context.channels.size()), 2, 0},
        {ns::kImaging, "imaging", imagingServiceCapabilities(), 2, 0},
    };
    std::string services;
    for (const Row& row : rows) {
        // When capabilities were not asked for, caps is empty and the Capabilities element is left
        // out altogether, not sent empty.
        std::string caps = withCapabilities ? element("tds:Capabilities", row.capabilities) : "";
        services += element("tds:Service",
                            element("tds:Namespace", row.uri) +
                                element("tds:XAddr", xml::escape(serviceAddress(context, row.name))) + caps +
                                element("tds:Version", element("tt:Major", std::to_string(row.major)) +
                                                           element("tt:Minor", std::to_string(row.minor))));
    }
    answer = element("tds:GetServicesResponse", services);
    return true;
}

// Each scope gets its own Scopes element, marked Fixed because no operation in kRows changes
// scopes. The list comes from deviceScopes, as it does for discovery, so both report the same
// scopes.
bool getScopes(Context& context, const TiXmlElement&, std::string& answer, Fault&)
{
    std::string scopes;
    for (const std::string& scope : deviceScopes(context.host))
        scopes += element("tds:Scopes",
                          element("tt:ScopeDef", "Fixed") + element("tt:ScopeItem", xml::escape(scope)));
    answer = element("tds:GetScopesResponse", scopes);
    return true;
}

// FromDHCP must agree with HostnameFromDHCP in deviceCapabilities; both say false.
bool getHostname(Context& context, const TiXmlElement&, std::string& answer, Fault&)
{
    answer = element(
        "tds:GetHostnameResponse",
        element("tds:HostnameInformation",
                element("tt:FromDHCP", "false") + element("tt:Name", xml::escape(context.host.hostname()))));
    return true;
}

// Each handler returns true with answer filled or false with fault filled. A new operation needs a
// handler of this signature and a row here.
constexpr Operation kRows[] = {
    {"GetSystemDateAndTime", getSystemDateAndTime},
    {"GetDeviceInformation", getDeviceInformation},
    {"GetCapabilities", getCapabilities},
    {"GetServices", getServices},
    {"GetServiceCapabilities", getServiceCapabilities},
    {"GetScopes", getScopes},
    {"GetHostname", getHostname},
};

} // namespace

// The table points at kRows, which lives as long as the program. The count is computed from the
// array, so an added row is included without another edit.
const OperationTable kDeviceOperations = {ns::kDevice, kRows, sizeof kRows / sizeof kRows[0]};

} // namespace sensoronvif
