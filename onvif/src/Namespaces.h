// The namespace URIs the adapter reads and writes, and the prefixes its answers declare for them.
#pragma once

namespace sensoronvif
{
namespace ns
{

// These URIs are compared as exact strings, so a changed letter or a trailing slash would stop
// elements from matching. This one is also spelled out in kAnswerDeclarations; change both
// together.
constexpr char kEnvelope[] = "http://www.w3.org/2003/05/soap-envelope";
// The SOAP 1.1 envelope; answers declare only the SOAP 1.2 one.
constexpr char kEnvelope11[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kError[] = "http://www.onvif.org/ver10/error";
// Answers write it as tt, the prefix used for the nested types in the media answers.
constexpr char kSchema[] = "http://www.onvif.org/ver10/schema";
constexpr char kDevice[] = "http://www.onvif.org/ver10/device/wsdl";
// Matches both the media requests and their token arguments, and is declared as trt in answers.
constexpr char kMedia[] = "http://www.onvif.org/ver10/media/wsdl";
constexpr char kImaging[] = "http://www.onvif.org/ver20/imaging/wsdl";
constexpr char kNetwork[] = "http://www.onvif.org/ver10/network/wsdl";
constexpr char kSecurity[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr char kUtility[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
// Not an element namespace: it names a password type within a WS-Security username token.
constexpr char kPasswordDigest[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
constexpr char kDiscovery[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
// Two editions of WS-Addressing have different URIs, hence this constant and the next.
constexpr char kAddressing[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr char kAddressing10[] = "http://www.w3.org/2005/08/addressing";

// Declared on every answer's envelope: the prefixes of the elements it may hold.
constexpr char kAnswerDeclarations[] = " xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
                                       " xmlns:ter=\"http://www.onvif.org/ver10/error\""
                                       " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
                                       " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
                                       " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
                                       " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\"";

} // namespace ns
} // namespace sensoronvif
