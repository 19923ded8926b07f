// SOAP 1.2 envelopes: the request read apart (header blocks, the body's one operation) and answers written.
#pragma once

#include "Fault.h"
#include "SensorOnvif.h"

#include <string>

#include <tinyxml.h>

namespace sensoronvif
{

constexpr char kSoapContentType[] = "application/soap+xml; charset=utf-8";

// A request envelope after parsing: the document owns what the two pointers point into.
struct Envelope {
    TiXmlDocument doc;
    const TiXmlElement* header = nullptr;    // env:Header, or null
    const TiXmlElement* operation = nullptr; // the one child of env:Body
};

// Parses a request body into env. False with the fault to answer: not well-formed or too deep,
// another SOAP version, no body operation, a header block marked mustUnderstand that is neither
// security nor addressing.
bool readEnvelope(const std::string& body, Envelope& env, Fault& fault);

// The answer envelope around body elements written with the prefixes of ns::kAnswerDeclarations.
std::string answerEnvelope(const std::string& body);
// The 200 answer of a SOAP operation.
Response soapResponse(const std::string& body);

} // namespace sensoronvif
