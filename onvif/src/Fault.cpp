// SOAP 1.2 faults: the code, the ONVIF subcodes, the reason, and the HTTP status each travels with.
#include "Fault.h"

#include "Envelope.h"
#include "Xml.h"

namespace sensoronvif
{

namespace
{

// The SOAP 1.2 HTTP binding: a sender's fault is a bad request, every other code a server error.
Fault make(const char* code, const char* subcode, const std::string& subcode2, const std::string& reason)
{
    Fault fault;
    fault.code = code;
    // Only env:Sender gives 400; Receiver, VersionMismatch and MustUnderstand give 500. The
    // comparison is made on the std::string member because comparing the two char pointers would
    // compare addresses.
    fault.status = fault.code == "env:Sender" ? 400 : 500;
    // A std::string must not be built from a null pointer, and the version and mustUnderstand
    // faults pass null for having no subcode.
    fault.subcode = subcode != nullptr ? subcode : "";
    fault.subcode2 = subcode2;
    fault.reason = reason;
    return fault;
}

} // namespace

Fault wellFormedFault(const std::string& reason)
{
    return make("env:Sender", "ter:WellFormed", "", reason);
}

Fault versionMismatchFault()
{
    return make("env:VersionMismatch", nullptr, "", "SOAP version mismatch: the envelope is not SOAP 1.2");
}

// The block name comes from the client and is passed on raw; faultResponse escapes the whole
// reason once.
Fault mustUnderstandFault(const std::string& header)
{
    return make("env:MustUnderstand", nullptr, "", "SOAP header block not understood: " + header);
}

Fault notAuthorizedFault(const std::string& reason)
{
    return make("env:Sender", "ter:NotAuthorized", "", "Sender not Authorized: " + reason);
}

// A caller may refine the result before returning it, as getCapabilities does by setting subcode2.
Fault actionNotSupportedFault(const std::string& operation)
{
    return make("env:Receiver", "ter:ActionNotSupported", "",
                "Optional Action Not Implemented: " + operation + " is not supported by this device");
}

Fault invalidArgsFault(const std::string& reason)
{
    return make("env:Sender", "ter:InvalidArgs", "", reason);
}

// The source and profile faults below go through here, so they share the code and first subcode
// and differ in the second.
Fault invalidArgValFault(const std::string& subcode2, const std::string& reason)
{
    return make("env:Sender", "ter:InvalidArgVal", subcode2, reason);
}

Fault noSourceFault(const std::string& token)
{
    return invalidArgValFault("ter:NoSource", "no video source " + token);
}

Fault noProfileFault(const std::string& token)
{
    return invalidArgValFault("ter:NoProfile", "no media profile " + token);
}

// Receiver and so status 500: the request was acceptable, but the device could not carry it out.
Fault actionFailedFault(const std::string& reason)
{
    return make("env:Receiver", "ter:Action", "", reason);
}

Fault bodyTooLargeFault(size_t limit)
{
    Fault fault = make("env:Sender", "ter:InvalidArgs", "",
                       "request body larger than " + std::to_string(limit) + " bytes: nothing was read");
    // Must follow make(), which has set 400 for the Sender code.
    fault.status = 413;
    return fault;
}

// The second subcode is nested inside the first, as SOAP 1.2 orders them from general to specific,
// so it is written only when the first is present. Code and subcodes are not escaped and must be
// plain QNames; the reason may be any text.
Response faultResponse(const Fault& fault)
{
    std::string body = "<env:Fault><env:Code><env:Value>" + fault.code + "</env:Value>";
    if (!fault.subcode.empty()) {
        body += "<env:Subcode><env:Value>" + fault.subcode + "</env:Value>";
        if (!fault.subcode2.empty())
            body += "<env:Subcode><env:Value>" + fault.subcode2 + "</env:Value></env:Subcode>";
        body += "</env:Subcode>";
    }
    body += "</env:Code><env:Reason><env:Text xml:lang=\"en\">" + xml::escape(fault.reason) +
            "</env:Text></env:Reason></env:Fault>";
    Response response = soapResponse(body);
    // soapResponse has set 200, so the fault's own status has to be put in afterwards.
    response.status = fault.status;
    return response;
}

} // namespace sensoronvif
