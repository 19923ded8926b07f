// SOAP 1.2 envelopes: the request read apart (header blocks, the body's one operation) and answers written.
#include "Envelope.h"

#include "Namespaces.h"
#include "Xml.h"

#include <cstring>

namespace sensoronvif
{

namespace
{

// Both true forms of xs:boolean count. A missing attribute or another value leaves the block
// optional.
bool marksMustUnderstand(const TiXmlElement& block)
{
    const char* value = xml::attribute(block, "mustUnderstand");
    return value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
}

// The header blocks the adapter acts on (security) or may ignore without harm (addressing).
bool understood(const TiXmlElement& block)
{
    // Only the namespace decides, so a block of any local name in one of these three passes.
    std::string uri = xml::namespaceOf(block);
    return uri == ns::kSecurity || uri == ns::kAddressing || uri == ns::kAddressing10;
}

} // namespace

bool readEnvelope(const std::string& body, Envelope& env, Fault& fault)
{
    std::string why;
    if (!xml::parse(body, env.doc, why)) {
        fault = wellFormedFault(why);
        return false;
    }
    const TiXmlElement& root = *env.doc.RootElement();
    // The local name is checked before the namespace to tell two cases apart: a root that is no
    // Envelope is a malformed request, while an Envelope in another namespace is another SOAP
    // version and gets the version fault.
    if (xml::localName(root) != "Envelope") {
        fault = wellFormedFault("the root element is not a SOAP Envelope");
        return false;
    }
    if (xml::namespaceOf(root) != ns::kEnvelope) {
        fault = versionMismatchFault();
        return false;
    }
    env.header = xml::child(root, ns::kEnvelope, "Header");
    const TiXmlElement* soapBody = xml::child(root, ns::kEnvelope, "Body");
    env.operation = soapBody != nullptr ? xml::firstChild(*soapBody) : nullptr;
    if (env.operation == nullptr) {
        fault = invalidArgsFault("the SOAP Body holds no operation");
        return false;
    }
    // A request without a Header is accepted here. The fault names the block as the client wrote
    // it, prefix included.
    if (env.header != nullptr) {
        for (const TiXmlElement* b = env.header->FirstChildElement(); b != nullptr;
             b = b->NextSiblingElement()) {
            if (marksMustUnderstand(*b) && !understood(*b)) {
                fault = mustUnderstandFault(b->ValueStr());
                return false;
            }
        }
    }
    return true;
}

// The body goes in unchanged, so its texts must already be escaped. The 512 spare bytes only save
// reallocations; the string still grows if the wrapper needs more.
std::string answerEnvelope(const std::string& body)
{
    std::string out;
    out.reserve(body.size() + 512);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope";
    out += ns::kAnswerDeclarations;
    out += "><env:Body>";
    out += body;
    out += "</env:Body></env:Envelope>\n";
    return out;
}

// faultResponse builds on this too and then replaces the status.
Response soapResponse(const std::string& body)
{
    Response response;
    response.status = 200;
    response.contentType = kSoapContentType;
    response.body = answerEnvelope(body);
    return response;
}

} // namespace sensoronvif
