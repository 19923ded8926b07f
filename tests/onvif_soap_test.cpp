// The adapter's envelope, faults and authentication, and the Device service, seen through handle().
#include "OnvifHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using onviftest::Answer;
using onviftest::envelope;
using onviftest::OnvifTest;

// The usual probe of the authentication tests: it needs a valid token, and a Model in the answer
// proves that the operation ran.
constexpr char kDeviceInformation[] = "<tds:GetDeviceInformation/>";

// The two digest vectors of the interface documents' notes, sent exactly as given.
TEST_F(OnvifTest, DigestVectorsAuthenticate)
{
    // The three texts of one token and the clock at which it is checked.
    struct Vector {
        const char* nonce;
        const char* created;
        const char* digest;
        std::time_t now;
    };
    // The clocks are the Created times in seconds, 20:33:08 and 20:33:48 UTC. One Created has a
    // fraction and Z, the other an offset of +00:00. The digest is taken over the text as sent, so
    // the service must hash it untouched and parse it only to check its age.
    const Vector vectors[] = {
        {"lqFk8fyXnuAZv4SdXIGp0A==", "2026-12-31T20:33:08.042Z", "eQPCGOAPNjXmQdYnTGnyi6x16RQ=", 1798749188},
        {"cKoMPSfYxx9wJESTVzGDTA==", "2026-12-31T20:33:48+00:00", "nGuI0WAdQEUuZyvGucSfllLTZOM=", 1798749228},
    };
    for (const Vector& v : vectors) {
        // Created is judged against the host's clock, so the clock has to be moved to each vector
        // before it is sent.
        host.m_now = v.now;
        // Written out by hand to keep the vectors independent of securityHeader(). It also
        // declares the namespaces differently: Security uses a default one, and u is bound on
        // Created itself.
        std::string header =
            std::string(
                "<s:Header><Security xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
                "oasis-200401-wss-wssecurity-secext-1.0.xsd\"><UsernameToken><Username>admin</Username>"
                "<Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
                "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">") +
            v.digest + "</Password><Nonce>" + v.nonce +
            "</Nonce><u:Created xmlns:u=\"http://docs.oasis-open.org/wss/2004/01/"
            "oasis-200401-wss-wssecurity-utility-1.0.xsd\">" +
            v.created + "</u:Created></UsernameToken></Security></s:Header>";
        Answer a(post("/onvif/device_service", envelope(header, kDeviceInformation)));
        EXPECT_EQ(200, a.response.status) << v.created << "\n" << a.response.body;
        // Status 200 alone could come with an empty answer; the model shows that the request was
        // carried out.
        EXPECT_EQ("FX-200", a.text("Model")) << v.created;
    }
}

TEST_F(OnvifTest, AuthenticationFailuresAreRefusedWithNotAuthorized)
{
    using onviftest::isoTime;
    using onviftest::securityHeader;
    const std::string now = isoTime(host.m_now);
    // Sent once now and accepted, so when it comes back in the cases below the repetition is the
    // one thing wrong with it.
    const std::string replayed = securityHeader("admin", "secret", "the-same-nonce-1", now);
    ASSERT_EQ(200, post("/onvif/device_service", envelope(replayed, kDeviceInformation)).status);
    // Changes only the end of the password's Type; 15 is the length of "#PasswordDigest". The
    // digest stays correct, so the declared type alone must cause the refusal.
    std::string text = securityHeader("admin", "secret", "nonce-text-00001", now);
    text.replace(text.find("#PasswordDigest"), 15, "#PasswordText");
    // A name for the failure message and the complete header, which may be empty.
    struct Case {
        const char* name;
        std::string header;
    };
    // Each new token has its own nonce, so none is refused merely as a replay of another. The
    // wrong password differs by one capital letter. The window is 300 seconds to either side, and
    // 301 lies just outside it.
    const Case cases[] = {
        {"no header", ""},
        {"no token", "<s:Header/>"},
        {"wrong password", securityHeader("admin", "Secret", "nonce-wrong-pass", now)},
        {"unknown user", securityHeader("root", "secret", "nonce-unknown-us", now)},
        {"created too old", securityHeader("admin", "secret", "nonce-old-000001", isoTime(host.m_now - 301))},
        {"created in the future",
         securityHeader("admin", "secret", "nonce-future-001", isoTime(host.m_now + 301))},
        {"created not a time", securityHeader("admin", "secret", "nonce-bad-time-1", "yesterday")},
        {"replayed nonce", replayed},
        {"password text", text},
    };
    for (const Case& c : cases) {
        Answer a(post("/onvif/device_service", envelope(c.header, kDeviceInformation)));
        EXPECT_EQ(400, a.response.status) << c.name;
        // The same fault for each case: the answer does not tell whether the user, the password or
        // the time was wrong.
        EXPECT_EQ("env:Sender ter:NotAuthorized", a.faultCodes()) << c.name;
        // A refused request must not carry the device's data next to its fault.
        EXPECT_EQ("(absent)", a.text("Model")) << c.name;
    }
    // Just inside the window passes.
    EXPECT_EQ(200,
              post("/onvif/device_service",
                   envelope(securityHeader("admin", "secret", "nonce-edge-00001", isoTime(host.m_now - 300)),
                            kDeviceInformation))
                  .status);
}

// A replay is the same Nonce with the same Created; a host may let replays through for a client that
// resends its token.
TEST_F(OnvifTest, AReplayIsTheSameNonceAndCreated)
{
    using onviftest::isoTime;
    using onviftest::securityHeader;
    // Keeps the nonce fixed and varies Created. It calls handle() on the service it is given,
    // since the last part needs a second service with other options.
    auto status = [&](sensoronvif::Service& s, const std::string& created) {
        std::string body =
            envelope(securityHeader("admin", "secret", "reused-nonce-0001", created), kDeviceInformation);
        return s.handle({"/onvif/device_service", {}, body}).status;
    };
    // First use, then the exact repetition, then the same nonce with Created one second earlier.
    // The third passes: the pair is new, and an older time within the window is accepted.
    EXPECT_EQ(200, status(*service, isoTime(host.m_now)));
    EXPECT_EQ(400, status(*service, isoTime(host.m_now)));
    EXPECT_EQ(200, status(*service, isoTime(host.m_now - 1)));
    // A service of its own needs its own users; without them the signed requests below could not
    // be authenticated.
    sensoronvif::Options lenient;
    lenient.users = {{"admin", "secret"}};
    lenient.refuseReplayedTokens = false;
    // Shares the host and the controller with the fixture's service and differs in its options.
    sensoronvif::Service resending(host, {&controller}, lenient);
    EXPECT_EQ(200, status(resending, isoTime(host.m_now)));
    EXPECT_EQ(200, status(resending, isoTime(host.m_now)));
}

TEST_F(OnvifTest, OnlyTheTimeIsAnsweredBeforeAuthentication)
{
    // No header at all. A client needs this answer first, because it must know the device's clock
    // to make a token whose Created falls inside the window.
    Answer time(post("/onvif/device_service", envelope("", "<tds:GetSystemDateAndTime/>")));
    EXPECT_EQ(200, time.response.status);
    EXPECT_EQ("application/soap+xml; charset=utf-8", time.response.contentType);
    EXPECT_EQ("2026", time.text("UTCDateTime/Date/Year"));
    EXPECT_EQ("12", time.text("UTCDateTime/Date/Month"));
    EXPECT_EQ("20", time.text("UTCDateTime/Time/Hour"));
    EXPECT_EQ("33", time.text("UTCDateTime/Time/Minute"));
    // Numbers are written without a leading zero: second 08 is answered as 8.
    EXPECT_EQ("8", time.text("UTCDateTime/Time/Second"));
    // The unknown operation gets NotAuthorized too and not ActionNotSupported, so the login is
    // checked before the operation is looked up.
    for (const char* op : {"<tds:GetHostname/>", "<tds:GetCapabilities/>", "<tds:GetServices/>",
                           "<timg:GetServiceCapabilities/>", "<tds:NoSuchOperation/>"}) {
        Answer a(post("/onvif/device_service", envelope("", op)));
        EXPECT_EQ("env:Sender ter:NotAuthorized", a.faultCodes()) << op;
    }
}

// Bad requests: each its fault and status, nothing sent to the ISP.
TEST_F(OnvifTest, BadEnvelopesGetTheirFaults)
{
    std::string deep = std::string(40 * 9, ' ');
    deep.clear();
    // Forty nested elements, each closed again by the second loop. The XML is correct, so its
    // depth is the one reason to refuse it.
    for (int i = 0; i < 40; ++i)
        deep += "<tt:a>";
    for (int i = 0; i < 40; ++i)
        deep += "</tt:a>";
    // Spaces are allowed in an element, so this is a good request apart from its size.
    std::string huge =
        envelope(signedHeader(), "<tds:GetHostname>" + std::string(70000, ' ') + "</tds:GetHostname>");
    // The expected codes are the fault's code and subcodes in order, joined by spaces as
    // faultCodes() gives them. VersionMismatch and MustUnderstand stand alone, without a subcode.
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string codes;
    };
    // Apart from its one defect a row is kept valid where it can be: most carry a signed header,
    // so that NotAuthorized does not hide the fault meant. The mustUnderstand row has no token and
    // therefore uses the time request, which needs none. SOAP 1.1 is recognised by the namespace
    // of its Envelope.
    const Case cases[] = {
        {"not XML", "this is no envelope", 400, "env:Sender ter:WellFormed"},
        {"unclosed", envelope(signedHeader(), "<tds:GetHostname>"), 400, "env:Sender ter:WellFormed"},
        {"empty", "", 400, "env:Sender ter:WellFormed"},
        {"too deep", envelope(signedHeader(), "<tds:GetHostname>" + deep + "</tds:GetHostname>"), 400,
         "env:Sender ter:WellFormed"},
        {"document type", "<!DOCTYPE x [<!ENTITY e \"x\">]>" + envelope(signedHeader(), "<tds:GetHostname/>"),
         400, "env:Sender ter:WellFormed"},
        {"over the limit", huge, 413, "env:Sender ter:InvalidArgs"},
        {"SOAP 1.1",
         "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body/></e:Envelope>", 500,
         "env:VersionMismatch"},
        {"empty body", envelope(signedHeader(), ""), 400, "env:Sender ter:InvalidArgs"},
        {"unknown operation", envelope(signedHeader(), "<tds:Reboot/>"), 500,
         "env:Receiver ter:ActionNotSupported"},
        {"operation in another namespace",
         envelope(signedHeader(), "<x:GetHostname xmlns:x=\"http://example.com/not-onvif\"/>"), 500,
         "env:Receiver ter:ActionNotSupported"},
        {"header not understood",
         envelope(
             "<s:Header><x:Route s:mustUnderstand=\"true\" xmlns:x=\"http://example.com/r\"/></s:Header>",
             "<tds:GetSystemDateAndTime/>"),
         500, "env:MustUnderstand"},
    };
    for (const Case& c : cases) {
        Answer a(post("/onvif/device_service", c.body));
        EXPECT_EQ(c.status, a.response.status) << c.name;
        // The answer must be XML that parses even where the request was not.
        EXPECT_TRUE(a.parsed()) << c.name;
        EXPECT_EQ(c.codes, a.faultCodes()) << c.name << "\n" << a.response.body;
    }
    // An unknown path is a plain 404. The request is one that would be answered without a login,
    // so the path alone decides.
    EXPECT_EQ(404, post("/onvif/ptz_service", envelope("", "<tds:GetSystemDateAndTime/>")).status);
    // Checked once at the end, for all the requests above together.
    EXPECT_TRUE(ispsim::sets(0).empty());
}

// Elements are matched by namespace URI: any prefix, or a default namespace, names the same operation.
TEST_F(OnvifTest, PrefixesDoNotMatterNamespacesDo)
{
    // The operation declares a default namespace and has no prefix; it must be found just like
    // tds:GetHostname.
    std::string body = "<GetHostname xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/>";
    Answer plain(post("/onvif/device_service", envelope(signedHeader(), body)));
    EXPECT_EQ("camera-1", plain.text("HostnameInformation/Name"));
    // Built without envelope(), because it needs its own prefix for the envelope and must bind tds
    // to another namespace than usual.
    std::string odd =
        "<q:Envelope xmlns:q=\"http://www.w3.org/2003/05/soap-envelope\"><q:Body>"
        "<tds:GetSystemDateAndTime xmlns:tds=\"http://www.onvif.org/ver10/media/wsdl\"/></q:Body>"
        "</q:Envelope>";
    // tds bound to the media namespace: no such media operation, and it is not the open one.
    EXPECT_EQ("env:Sender ter:NotAuthorized", Answer(post("/onvif/device_service", odd)).faultCodes());
}

TEST_F(OnvifTest, DeviceAnswersCarryTheHostsFactsAndAddresses)
{
    // These texts come from the host and must arrive unchanged, each in its own field.
    Answer info = call("device", kDeviceInformation);
    EXPECT_EQ("Example Optics", info.text("Manufacturer"));
    EXPECT_EQ("1.0.7", info.text("FirmwareVersion"));
    EXPECT_EQ("SN0001", info.text("SerialNumber"));
    EXPECT_EQ("F200A", info.text("HardwareId"));

    // Without a Category all services are listed. The addresses are absolute, and their paths are
    // the ones the other tests post to.
    Answer caps = call("device", "<tds:GetCapabilities/>");
    EXPECT_EQ("http://127.0.0.1:8081/onvif/device_service", caps.text("Device/XAddr"));
    EXPECT_EQ("http://127.0.0.1:8081/onvif/media_service", caps.text("Media/XAddr"));
    EXPECT_EQ("http://127.0.0.1:8081/onvif/imaging_service", caps.text("Imaging/XAddr"));
    Answer imagingOnly =
        call("device", "<tds:GetCapabilities><tds:Category>Imaging</tds:Category></tds:GetCapabilities>");
    EXPECT_EQ("(absent)", imagingOnly.text("Media"));
    EXPECT_EQ("http://127.0.0.1:8081/onvif/imaging_service", imagingOnly.text("Imaging/XAddr"));
    // A category ONVIF knows but this device has no service for: a fault, not an empty list. The
    // path of a PTZ service is likewise answered with 404.
    EXPECT_EQ("env:Receiver ter:ActionNotSupported ter:NoSuchService",
              call("device", "<tds:GetCapabilities><tds:Category>PTZ</tds:Category></tds:GetCapabilities>")
                  .faultCodes());

    // The vector comparison fixes the order of the services as well as their number. Without
    // IncludeCapability the details, such as Security, must be missing.
    Answer bare = call(
        "device", "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>");
    EXPECT_EQ((std::vector<std::string>{"http://www.onvif.org/ver10/device/wsdl",
                                        "http://www.onvif.org/ver10/media/wsdl",
                                        "http://www.onvif.org/ver20/imaging/wsdl"}),
              bare.texts("Namespace"));
    EXPECT_EQ(nullptr, bare.find("Security"));
    Answer full = call(
        "device", "<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability></tds:GetServices>");
    // find() gives null when the element is missing, so it is asserted before Attribute() is
    // called on it.
    ASSERT_NE(nullptr, full.find("Security"));
    EXPECT_STREQ("true", full.find("Security")->Attribute("UsernameToken"));
    ASSERT_NE(nullptr, full.find("ProfileCapabilities"));
    // One profile at most, in step with the media service, which knows Profile_1 and refuses
    // Profile_2.
    EXPECT_STREQ("1", full.find("ProfileCapabilities")->Attribute("MaximumNumberOfProfiles"));

    // The last two scopes repeat the model and hardware id of the device information, so a change
    // of the host's facts shows here too.
    Answer scopes = call("device", "<tds:GetScopes/>");
    EXPECT_EQ((std::vector<std::string>{"onvif://www.onvif.org/type/video_encoder",
                                        "onvif://www.onvif.org/type/NetworkVideoTransmitter",
                                        "onvif://www.onvif.org/name/FX-200",
                                        "onvif://www.onvif.org/hardware/F200A"}),
              scopes.texts("ScopeItem"));
    EXPECT_EQ("camera-1", call("device", "<tds:GetHostname/>").text("Name"));
}

} // namespace
