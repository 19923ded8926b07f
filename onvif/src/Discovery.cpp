// WS-Discovery without a socket: a Probe datagram in, the ProbeMatches datagram out, and the Hello.
#include "Discovery.h"

#include "Digest.h"
#include "Namespaces.h"
#include "Scopes.h"
#include "Xml.h"

#include <cstdio>
#include <sstream>

namespace sensoronvif
{
namespace discovery
{

namespace
{

using xml::element;

// A datagram beyond this is no Probe of any client; it is dropped unread.
constexpr size_t kMaxDatagram = 8192;
// The one MatchBy rule that matches() accepts by name; a Scopes element without MatchBy is matched
// by the same rule.
constexpr char kRfc3986[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc3986";

struct Type {
    const char* ns;
    const char* local;
};
// Types are held as namespace and local name, since each client picks its own prefixes. The list
// must stay in step with the d:Types text that description() writes.
constexpr Type kTypes[] = {{ns::kNetwork, "NetworkVideoTransmitter"}, {ns::kDevice, "Device"}};

// Starts with a space because it follows directly on the Envelope tag's name. The prefixes dn and
// tds appear on no element, but the QNames inside d:Types need them declared.
std::string declarations()
{
    return std::string(" xmlns:env=\"") + ns::kEnvelope + "\" xmlns:wsa=\"" + ns::kAddressing +
           "\" xmlns:d=\"" + ns::kDiscovery + "\" xmlns:dn=\"" + ns::kNetwork + "\" xmlns:tds=\"" +
           ns::kDevice + "\"";
}

// A fresh message id: a hash of the endpoint, the start's random salt and the message's number.
std::string messageId(Context& context, unsigned number)
{
    std::array<std::uint8_t, 20> h =
        sha1(context.endpoint + ":" + context.startSalt + ":" + std::to_string(number));
    char text[48];
    // Gives the first 16 of the 20 hash bytes the shape of a version 5 UUID. The third group
    // begins with 5 and keeps only the low half of h[6]. The mask on h[8] sets its top bits to 10,
    // so 0xFF becomes bf and 0x00 becomes 80. The text is 36 characters, which fits the buffer
    // with its terminator.
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-5%01x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  h[0], h[1], h[2], h[3], h[4], h[5], h[6] & 15, h[7], (h[8] & 0x3F) | 0x80, h[9], h[10],
                  h[11], h[12], h[13], h[14], h[15]);
    return std::string("urn:uuid:") + text;
}

std::string header(Context& context, const char* action, const std::string& relatesTo, const char* to)
{
    // Taken once per message and used for both the MessageID and the AppSequence, so the two
    // agree. Hello and ProbeMatches draw on the same counter.
    unsigned number = ++context.messageNumber;
    std::string out = element("wsa:MessageID", messageId(context, number));
    // Empty for a Hello, which answers nothing, and for a Probe that carried no MessageID. The id
    // is the client's own text, hence the escape.
    if (!relatesTo.empty())
        out += element("wsa:RelatesTo", xml::escape(relatesTo));
    out += element("wsa:To", to);
    out += element("wsa:Action", std::string(ns::kDiscovery) + "/" + action);
    out += "<d:AppSequence InstanceId=\"" + std::to_string(context.instanceId) + "\" MessageNumber=\"" +
           std::to_string(number) + "\"/>";
    return element("env:Header", out);
}

// Types, scopes, addresses and metadata version: what a ProbeMatch and a Hello both carry.
std::string description(Context& context)
{
    // The scopes form one list separated by spaces, so a scope must not contain a space itself.
    std::string scopes;
    for (const std::string& scope : deviceScopes(context.host))
        scopes += (scopes.empty() ? "" : " ") + xml::escape(scope);
    return element("wsa:EndpointReference", element("wsa:Address", context.endpoint)) +
           element("d:Types", "dn:NetworkVideoTransmitter tds:Device") + element("d:Scopes", scopes) +
           element("d:XAddrs", xml::escape(serviceAddress(context, "device"))) +
           element("d:MetadataVersion", "1");
}

std::string envelope(const std::string& head, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope" + declarations() + ">" + head +
           element("env:Body", body) + "</env:Envelope>\n";
}

// A type QName of the Probe against ours, its prefix resolved where the Types element stands.
bool typeOffered(const TiXmlElement& types, const std::string& qname)
{
    // "tds:Device" splits into the prefix tds and the local name Device. A name without a colon
    // has an empty prefix and is looked up under the default namespace, xmlns.
    size_t colon = qname.find(':');
    std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
    std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
    std::string uri;
    std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    // Climbs from Types towards the root and stops at the nearest declaration, as XML scoping
    // requires. The document node above the root is no element and ends the loop. An undeclared
    // prefix leaves uri empty, which equals no row.
    for (const TiXmlNode* n = &types; n != nullptr && n->ToElement() != nullptr; n = n->Parent()) {
        const char* value = n->ToElement()->Attribute(declaration.c_str());
        if (value != nullptr) {
            uri = value;
            break;
        }
    }
    for (const Type& t : kTypes) {
        if (uri == t.ns && local == t.local)
            return true;
    }
    return false;
}

// RFC 3986 matching: a requested scope matches one of ours that equals it or extends it by
// whole path segments.
bool scopeOffered(const std::string& wanted, const std::vector<std::string>& ours)
{
    for (const std::string& scope : ours) {
        if (scope == wanted)
            return true;
        // The closing slash keeps the match to whole segments: "a/b" becomes "a/b/", which matches
        // "a/b/c" but not "a/bc". back() needs a text that is not empty, which the word-by-word
        // reading in matches() ensures.
        std::string head = wanted.back() == '/' ? wanted : wanted + "/";
        if (scope.compare(0, head.size(), head) == 0)
            return true;
    }
    return false;
}

// Every type and every scope listed must be ours; one that is not refuses the Probe. A missing or
// empty list restricts nothing, so a bare Probe matches.
bool matches(Context& context, const TiXmlElement& probe)
{
    const TiXmlElement* types = xml::child(probe, ns::kDiscovery, "Types");
    if (types != nullptr) {
        std::istringstream list(xml::text(*types));
        std::string qname;
        while (list >> qname) {
            if (!typeOffered(*types, qname))
                return false;
        }
    }
    const TiXmlElement* scopes = xml::child(probe, ns::kDiscovery, "Scopes");
    if (scopes != nullptr) {
        // A different matching rule refuses the Probe even if its scope list is empty.
        const char* matchBy = xml::attribute(*scopes, "MatchBy");
        if (matchBy != nullptr && std::string(matchBy) != kRfc3986)
            return false;
        std::vector<std::string> ours = deviceScopes(context.host);
        std::istringstream list(xml::text(*scopes));
        std::string wanted;
        while (list >> wanted) {
            if (!scopeOffered(wanted, ours))
                return false;
        }
    }
    return true;
}

} // namespace

// An empty result tells the caller to send nothing. header() is reached only after all checks have
// passed, so an ignored datagram uses up no message number.
std::string answerProbe(Context& context, const std::string& datagram)
{
    if (datagram.size() > kMaxDatagram)
        return std::string();
    TiXmlDocument doc;
    std::string why;
    if (!xml::parse(datagram, doc, why))
        return std::string();
    const TiXmlElement& root = *doc.RootElement();
    if (!xml::is(root, ns::kEnvelope, "Envelope"))
        return std::string();
    const TiXmlElement* body = xml::child(root, ns::kEnvelope, "Body");
    const TiXmlElement* probe = body != nullptr ? xml::child(*body, ns::kDiscovery, "Probe") : nullptr;
    if (probe == nullptr || !matches(context, *probe))
        return std::string();
    const TiXmlElement* head = xml::child(root, ns::kEnvelope, "Header");
    const TiXmlElement* id = head != nullptr ? xml::child(*head, ns::kAddressing, "MessageID") : nullptr;
    std::string relatesTo = id != nullptr ? xml::text(*id) : "";
    return envelope(header(context, "ProbeMatches", relatesTo,
                           "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"),
                    element("d:ProbeMatches", element("d:ProbeMatch", description(context))));
}

// Addressed to the discovery URN and not to the anonymous role that a ProbeMatches uses, because
// no request stands behind it.
std::string hello(Context& context)
{
    return envelope(header(context, "Hello", "", "urn:schemas-xmlsoap-org:ws:2005:04:discovery"),
                    element("d:Hello", description(context)));
}

} // namespace discovery
} // namespace sensoronvif
