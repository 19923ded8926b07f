// WS-Discovery without a socket: which Probes get a ProbeMatch, what it carries, and the Hello.
#include "OnvifHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using onviftest::OnvifTest;

// A Probe as onvif-util sends it: 2005/04 discovery, the SOAP-ENV prefix for SOAP 1.2.
std::string probe(const std::string& types, const std::string& scopes = "")
{
    // The types and scopes arguments go in as raw XML, so an empty string leaves that element out
    // of the Probe altogether. The MessageID is fixed because the first test expects the same
    // value back in RelatesTo.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"><SOAP-ENV:Header>"
           "<a:MessageID>urn:uuid:0a6dc791-2be6-4991-9af1-454778a1917a</a:MessageID>"
           "<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
           "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action></SOAP-ENV:Header>"
           "<SOAP-ENV:Body><p:Probe xmlns:p=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">" +
           types + scopes + "</p:Probe></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string types(const std::string& qnames)
{
    // The prefixes are declared on the Types element itself, so a QName passed in has a namespace
    // only if it uses dp0 (network) or dp1 (device). A prefix such as zz stays unbound.
    return "<d:Types xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dp0=\"http://www.onvif.org/ver10/network/wsdl\" "
           "xmlns:dp1=\"http://www.onvif.org/ver10/device/wsdl\">" +
           qnames + "</d:Types>";
}

std::string scopes(const std::string& list)
{
    // No MatchBy attribute is written, so these Probes rely on the service's default scope
    // matching rule.
    return "<d:Scopes xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">" + list + "</d:Scopes>";
}

TEST_F(OnvifTest, AProbeForOurTypesGetsAProbeMatch)
{
    // answerProbe returns bare message text, so it is wrapped in an Answer by hand to get the
    // parsed() and text() lookups.
    onviftest::Answer match({200, "", service->answerProbe(probe(types("dp0:NetworkVideoTransmitter")))});
    ASSERT_TRUE(match.parsed()) << match.response.body;
    EXPECT_EQ("urn:uuid:0a6dc791-2be6-4991-9af1-454778a1917a", match.text("RelatesTo"));
    EXPECT_EQ("http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches", match.text("Action"));
    EXPECT_EQ("http://127.0.0.1:8081/onvif/device_service", match.text("ProbeMatch/XAddrs"));
    // This compares literal text, prefixes included: renaming dn or tds in the service fails here
    // even if the namespaces stay the same. Both types are expected although the Probe named only
    // one.
    EXPECT_EQ("dn:NetworkVideoTransmitter tds:Device", match.text("ProbeMatch/Types"));
    EXPECT_NE(std::string::npos, match.text("ProbeMatch/Scopes").find("onvif://www.onvif.org/name/FX-200"));
    const std::string endpoint = match.text("EndpointReference/Address");
    EXPECT_EQ(0u, endpoint.find("urn:uuid:"));
    // "urn:uuid:" is 9 characters and a hyphenated UUID is 36, which makes 45.
    EXPECT_EQ(45u, endpoint.size());

    // The same device in a new service (a restart) keeps its endpoint; each message has its own id.
    sensoronvif::Service again(host, {&controller}, {});
    // Asking for dp1:Device this time also shows that the second type is enough on its own to get
    // an answer.
    onviftest::Answer second({200, "", again.answerProbe(probe(types("dp1:Device")))});
    EXPECT_EQ(endpoint, second.text("EndpointReference/Address"));
    EXPECT_NE(match.text("MessageID"), second.text("MessageID"));

    onviftest::Answer hello({200, "", service->helloMessage()});
    EXPECT_EQ(endpoint, hello.text("Hello/EndpointReference/Address"));
    EXPECT_EQ("http://127.0.0.1:8081/onvif/device_service", hello.text("Hello/XAddrs"));
}

TEST_F(OnvifTest, OnlyMatchingProbesAreAnswered)
{
    struct Case {
        const char* name;
        std::string datagram;
        bool answered;
    };
    // Each refused Probe differs from an acceptable one in one respect. ".../name/FX" is a plain
    // string prefix of ".../name/FX-200" but ends inside a segment, while ".../type" ends on a
    // segment boundary. The oversized case names a valid type and adds 9000 spaces, which do not
    // alter the QName list, so only its length can rule it out.
    const Case cases[] = {
        {"no types", probe(""), true},
        {"both types", probe(types("dp0:NetworkVideoTransmitter dp1:Device")), true},
        {"our name scope", probe("", scopes("onvif://www.onvif.org/name/FX-200")), true},
        {"a scope prefix by whole segments", probe("", scopes("onvif://www.onvif.org/type")), true},
        {"another type", probe(types("dp0:Printer")), false},
        {"our local name in another namespace", probe(types("dp1:NetworkVideoTransmitter")), false},
        {"an undeclared prefix", probe(types("zz:NetworkVideoTransmitter")), false},
        {"another name", probe("", scopes("onvif://www.onvif.org/name/Other")), false},
        {"a partial segment", probe("", scopes("onvif://www.onvif.org/name/FX")), false},
        {"not XML", "<SOAP-ENV:Envelope", false},
        {"a ProbeMatch",
         "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><d:ProbeMatches "
         "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"/></e:Body></e:Envelope>",
         false},
        {"oversized", probe(types("dp0:NetworkVideoTransmitter" + std::string(9000, ' '))), false},
    };
    // An empty string from answerProbe means that no reply is sent. EXPECT_EQ lets the remaining
    // cases run after a failure, and the name tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.answered, !service->answerProbe(c.datagram).empty()) << c.name;
}

} // namespace
