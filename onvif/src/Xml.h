// XML in and out for the adapter: a depth-bounded parse, elements matched by namespace URI and local name,
// escaping.
#pragma once

#include <string>

#include <tinyxml.h>

namespace sensoronvif
{
namespace xml
{

// Elements nested deeper than this are refused before the parser sees them: TinyXML parses
// recursively, so a deep document would otherwise exhaust the stack of a server thread.
constexpr int kMaxDepth = 32;

// The deepest element nesting of text, counted by a scan that knows tags, comments, CDATA,
// processing instructions and quoted attribute values; stops counting once past limit.
int nestingDepth(const std::string& text, int limit);

// Parses text into doc. False with a reason when it nests too deep, holds a document type
// declaration (no SOAP message may) or is not well-formed.
bool parse(const std::string& text, TiXmlDocument& doc, std::string& why);

// The namespace URI of the element's prefix, found in the xmlns declarations of the element and its
// ancestors; empty when the prefix is declared nowhere (or the element has no default namespace).
std::string namespaceOf(const TiXmlElement& element);
// The element's name without its prefix.
std::string localName(const TiXmlElement& element);
bool is(const TiXmlElement& element, const char* ns, const char* local);
// The first child element of that namespace and local name, or null.
const TiXmlElement* child(const TiXmlElement& parent, const char* ns, const char* local);
// The first child element, or null.
const TiXmlElement* firstChild(const TiXmlElement& parent);
// The element's text with surrounding XML white space removed.
std::string text(const TiXmlElement& element);
// The attribute's value by local name (any prefix or none); null when absent.
const char* attribute(const TiXmlElement& element, const char* local);

// Text made safe for element content and double-quoted attribute values.
std::string escape(const std::string& text);
// "<name>content</name>": content is already XML.
std::string element(const char* name, const std::string& content);
// A number for an xs:float or xs:int: no exponent (a client reads "1e+06" as a string), at most
// six decimals, no trailing zeros.
std::string number(double value);

} // namespace xml
} // namespace sensoronvif
