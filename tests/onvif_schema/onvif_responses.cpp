// Writes the answer of every operation of the adapter for the sample device, faults included, one
// file each, into the folder given as ONVIF_RESPONSES_DIR; validate.py checks them against the schemas.
#include "OnvifHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

using onviftest::Answer;
using onviftest::envelope;

// Put in front of the arguments of the imaging requests; the NoSource row spells out its own token
// instead.
constexpr char kSource[] = "<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>";

// One request and the file its answer goes to. The rows below fill the fields by position, so a
// field added here must come last or be added to each row.
struct Exchange {
    const char* name; // file name: the answer's operation, or the fault it shows
    // Middle part of the path: "device" is posted to /onvif/device_service.
    const char* service;
    // The operation element only; the loop adds the envelope and the signed header. It is a
    // std::string because the imaging rows are joined at run time.
    std::string request;
    // True when a status other than 200 is expected, so a fault where an answer belongs, or the
    // reverse, fails the test.
    bool fault;
};

// Adds nothing to the fixture. GoogleTest names a suite after its fixture class, so this gives the
// test a name it can be selected by.
class Responses : public onviftest::OnvifTest
{
};

TEST_F(Responses, EveryOperationAnswersTheSampleDevice)
{
    // getenv() gives null when the variable is not set, and a std::string must not be made from
    // null, so the test stops here.
    const char* dir = std::getenv("ONVIF_RESPONSES_DIR");
    ASSERT_NE(nullptr, dir) << "set ONVIF_RESPONSES_DIR";
    // A std::string, so that the + in the rows joins text; two literals or arrays cannot be added.
    const std::string source = kSource;
    // The rows run in order on one device, and the later ones see what the earlier ones changed.
    // GetCurrentPreset, for instance, is answered before SetCurrentPreset chooses Scheme_1, and
    // GetStatus after the move. Each name must be used once, because a second row of the same name
    // would overwrite the first one's file. The last two rows have no request; the loop gives them
    // their bodies.
    const Exchange exchanges[] = {
        {"GetSystemDateAndTime", "device", "<tds:GetSystemDateAndTime/>", false},
        {"GetDeviceInformation", "device", "<tds:GetDeviceInformation/>", false},
        {"GetCapabilities", "device",
         "<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>", false},
        {"GetServices", "device",
         "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>", false},
        {"GetServicesWithCapabilities", "device",
         "<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability></tds:GetServices>", false},
        {"GetDeviceServiceCapabilities", "device", "<tds:GetServiceCapabilities/>", false},
        {"GetScopes", "device", "<tds:GetScopes/>", false},
        {"GetHostname", "device", "<tds:GetHostname/>", false},
        {"GetMediaServiceCapabilities", "media", "<trt:GetServiceCapabilities/>", false},
        {"GetProfiles", "media", "<trt:GetProfiles/>", false},
        {"GetProfile", "media",
         "<trt:GetProfile><trt:ProfileToken>Profile_1</trt:ProfileToken></trt:GetProfile>", false},
        {"GetVideoSources", "media", "<trt:GetVideoSources/>", false},
        {"GetVideoSourceConfigurations", "media", "<trt:GetVideoSourceConfigurations/>", false},
        {"GetVideoSourceConfiguration", "media",
         "<trt:GetVideoSourceConfiguration><trt:ConfigurationToken>VideoSourceConfig_1</"
         "trt:ConfigurationToken>"
         "</trt:GetVideoSourceConfiguration>",
         false},
        {"GetVideoEncoderConfigurations", "media", "<trt:GetVideoEncoderConfigurations/>", false},
        {"GetVideoEncoderConfiguration", "media",
         "<trt:GetVideoEncoderConfiguration><trt:ConfigurationToken>VideoEncoderConfig_1</"
         "trt:ConfigurationToken>"
         "</trt:GetVideoEncoderConfiguration>",
         false},
        {"GetStreamUriFault", "media",
         "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</"
         "tt:Stream><tt:Transport><tt:Protocol>RTSP"
         "</tt:Protocol></tt:Transport></trt:StreamSetup><trt:ProfileToken>Profile_1</trt:ProfileToken>"
         "</trt:GetStreamUri>",
         true},
        {"GetSnapshotUriFault", "media",
         "<trt:GetSnapshotUri><trt:ProfileToken>Profile_1</trt:ProfileToken></trt:GetSnapshotUri>", true},
        {"GetProfileNoProfileFault", "media",
         "<trt:GetProfile><trt:ProfileToken>Profile_9</trt:ProfileToken></trt:GetProfile>", true},
        {"GetImagingServiceCapabilities", "imaging", "<timg:GetServiceCapabilities/>", false},
        {"GetImagingSettings", "imaging", "<timg:GetImagingSettings>" + source + "</timg:GetImagingSettings>",
         false},
        {"GetOptions", "imaging", "<timg:GetOptions>" + source + "</timg:GetOptions>", false},
        {"SetImagingSettings", "imaging",
         "<timg:SetImagingSettings>" + source +
             "<timg:ImagingSettings><tt:Brightness>60</tt:Brightness><tt:IrCutFilter>ON</tt:IrCutFilter>"
             "</timg:ImagingSettings></timg:SetImagingSettings>",
         false},
        {"SetImagingSettingsInvalidFault", "imaging",
         "<timg:SetImagingSettings>" + source +
             "<timg:ImagingSettings><tt:Brightness>101</tt:Brightness></timg:ImagingSettings></"
             "timg:SetImagingSettings>",
         true},
        {"GetMoveOptions", "imaging", "<timg:GetMoveOptions>" + source + "</timg:GetMoveOptions>", false},
        {"Move", "imaging",
         "<timg:Move>" + source +
             "<timg:Focus><tt:Continuous><tt:Speed>0.5</tt:Speed></tt:Continuous></timg:Focus>"
             "</timg:Move>",
         false},
        {"Stop", "imaging", "<timg:Stop>" + source + "</timg:Stop>", false},
        {"GetStatus", "imaging", "<timg:GetStatus>" + source + "</timg:GetStatus>", false},
        {"GetPresets", "imaging", "<timg:GetPresets>" + source + "</timg:GetPresets>", false},
        {"GetCurrentPreset", "imaging", "<timg:GetCurrentPreset>" + source + "</timg:GetCurrentPreset>",
         false},
        {"SetCurrentPreset", "imaging",
         "<timg:SetCurrentPreset>" + source +
             "<timg:PresetToken>Scheme_1</timg:PresetToken></timg:SetCurrentPreset>",
         false},
        {"GetImagingSettingsNoSourceFault", "imaging",
         "<timg:GetImagingSettings><timg:VideoSourceToken>VideoSource_7</timg:VideoSourceToken>"
         "</timg:GetImagingSettings>",
         true},
        {"ActionNotSupportedFault", "device", "<tds:SystemReboot/>", true},
        {"NotAuthorizedFault", "device", "", true},
        {"WellFormedFault", "device", "", true},
    };
    // The checks inside are EXPECT, so one wrong answer does not keep the remaining files from
    // being written.
    for (const Exchange& e : exchanges) {
        // The header is made anew for each row because the service refuses a token it has already
        // accepted.
        std::string body = envelope(signedHeader(), e.request);
        // Replaces the signed body by one without a header. The operation must be one that needs a
        // login: GetSystemDateAndTime would be answered. The name is compared as a std::string,
        // since == on two char pointers compares addresses.
        if (std::string(e.name) == "NotAuthorizedFault")
            body = envelope("", "<tds:GetHostname/>");
        // A start tag that is never finished, so the parser fails before there is any operation to
        // look at.
        if (std::string(e.name) == "WellFormedFault")
            body = "<s:Envelope";
        // The answer is parsed only for its status and body here; its contents are left to the
        // schema check.
        Answer a(post(std::string("/onvif/") + e.service + "_service", body));
        EXPECT_EQ(e.fault, a.response.status != 200) << e.name << "\n" << a.response.body;
        // Opening the stream empties an older file of that name, so a repeated run leaves no old
        // text behind. It does not create the folder, which must exist.
        std::ofstream out(std::string(dir) + "/" + e.name + ".xml");
        // Written even if the check above failed, so the unexpected answer can be read in the
        // folder.
        out << a.response.body;
        // Fails when the file could not be opened, for example because the folder is missing.
        EXPECT_TRUE(out.good()) << e.name;
    }
}

} // namespace
