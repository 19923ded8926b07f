// XML in and out for the adapter: a depth-bounded parse, elements matched by namespace URI and local name,
// escaping.
#include "Xml.h"

#include <cstdio>
#include <cstring>

namespace sensoronvif
{
namespace xml
{

namespace
{

// Position after the end marker starting the search at from, or npos.
size_t after(const std::string& text, size_t from, const char* marker)
{
    // On a missing marker the result is npos, which is past every text size and so ends the loop
    // in nestingDepth.
    size_t at = text.find(marker, from);
    return at == std::string::npos ? at : at + std::strlen(marker);
}

// Position after the '>' that closes a tag opened at from, skipping quoted attribute values.
size_t tagEnd(const std::string& text, size_t from, bool& selfClosing)
{
    // Holds the open quote character, or 0 outside quotes. A '>' inside a value, as in a="x>y",
    // does not end the tag, and a quote of the other kind inside it is ignored.
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            // In "<a/>" the search starts at the 'a', the '>' is at 3 and the character before it
            // is the slash, so the tag is self-closing.
            selfClosing = i > from && text[i - 1] == '/';
            return i + 1;
        }
    }
    return std::string::npos;
}

std::string prefixOf(const std::string& name)
{
    size_t colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Scans the raw text in one loop without recursion, so deep input cannot exhaust the stack here.
// It counts levels only and leaves well-formedness to the parser. Once the limit is passed it
// stops and returns limit + 1.
int nestingDepth(const std::string& text, int limit)
{
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    while (i < text.size() && deepest <= limit) {
        i = text.find('<', i);
        if (i == std::string::npos)
            break;
        // Comments and CDATA sections are skipped whole, since a '<' inside them opens no element.
        // Both tests must come before the general "<!" one, which would stop at the first '>'.
        if (text.compare(i, 4, "<!--") == 0) {
            i = after(text, i + 4, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i = after(text, i + 9, "]]>");
        } else if (text.compare(i, 2, "<?") == 0) {
            i = after(text, i + 2, "?>");
        } else if (text.compare(i, 2, "</") == 0) {
            --depth;
            i = after(text, i + 2, ">");
        } else if (text.compare(i, 2, "<!") == 0) {
            i = after(text, i + 2, ">");
        } else {
            bool selfClosing = false;
            i = tagEnd(text, i + 1, selfClosing);
            // A self-closing tag leaves the depth alone: "<a><b/></a>" gives 1, "<a><b></b></a>"
            // gives 2.
            if (!selfClosing && ++depth > deepest)
                deepest = depth;
        }
    }
    return deepest;
}

bool parse(const std::string& text, TiXmlDocument& doc, std::string& why)
{
    // Must run before doc.Parse, because TinyXML descends into nested elements by recursion and
    // would use stack for each level.
    if (nestingDepth(text, kMaxDepth) > kMaxDepth) {
        why = "elements nested deeper than " + std::to_string(kMaxDepth);
        return false;
    }
    // A plain search over the whole text, so these words are refused inside a comment or CDATA
    // section too.
    if (text.find("<!DOCTYPE") != std::string::npos || text.find("<!ENTITY") != std::string::npos) {
        why = "a document type declaration";
        return false;
    }
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // On failure why holds the reason, and doc should not be used.
    if (doc.Error() || doc.RootElement() == nullptr) {
        why = doc.Error() ? std::string("not well-formed XML: ") + doc.ErrorDesc() : "no root element";
        return false;
    }
    return true;
}

// Walks from the element up through its ancestors, and the nearest declaration wins: for
// "tt:Width" it looks for xmlns:tt. The walk ends at the document node, which is not an element.
// An undeclared prefix gives an empty string.
std::string namespaceOf(const TiXmlElement& element)
{
    std::string prefix = prefixOf(element.ValueStr());
    std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    // The xml prefix is bound by the XML standard and needs no declaration.
    if (prefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    for (const TiXmlNode* node = &element; node != nullptr; node = node->Parent()) {
        const TiXmlElement* e = node->ToElement();
        if (e == nullptr)
            break;
        const char* uri = e->Attribute(declaration.c_str());
        if (uri != nullptr)
            return uri;
    }
    return std::string();
}

std::string localName(const TiXmlElement& element)
{
    const std::string& name = element.ValueStr();
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool is(const TiXmlElement& element, const char* ns, const char* local)
{
    // The name is compared first, so the walk up the ancestors happens only for elements whose
    // name fits.
    return localName(element) == local && namespaceOf(element) == ns;
}

// Looks at direct children only and returns the first match, so later duplicates are ignored. The
// result belongs to the document.
const TiXmlElement* child(const TiXmlElement& parent, const char* ns, const char* local)
{
    for (const TiXmlElement* e = parent.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (is(*e, ns, local))
            return e;
    }
    return nullptr;
}

const TiXmlElement* firstChild(const TiXmlElement& parent)
{
    return parent.FirstChildElement();
}

std::string text(const TiXmlElement& element)
{
    // TinyXML returns null when the element is empty or its first child is not text; that is
    // treated as an empty value.
    const char* raw = element.GetText();
    std::string value = raw != nullptr ? raw : "";
    size_t begin = 0;
    size_t end = value.size();
    while (begin < end && isXmlSpace(value[begin]))
        ++begin;
    while (end > begin && isXmlSpace(value[end - 1]))
        --end;
    return value.substr(begin, end - begin);
}

// Matches by local name whatever the prefix, and returns a pointer into the document, or null when
// the attribute is absent.
const char* attribute(const TiXmlElement& element, const char* local)
{
    for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
        const char* name = a->Name();
        const char* colon = std::strchr(name, ':');
        const char* bare = colon != nullptr ? colon + 1 : name;
        // Namespace declarations are skipped, otherwise xmlns:Type would pass for an attribute
        // called Type.
        if (std::strcmp(bare, local) == 0 && std::strncmp(name, "xmlns", 5) != 0)
            return a->Value();
    }
    return nullptr;
}

// Each input character is handled once, so the ampersands it writes are not escaped again. Both
// quote kinds are covered, which makes the result fit attribute values as well as text.
std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Content is inserted as it is, so that elements can be nested; the caller must escape plain text
// first.
std::string element(const char* name, const std::string& content)
{
    std::string out;
    // The 5 counts the markup characters: two in the opening tag and three in the closing one.
    out.reserve(content.size() + 2 * std::strlen(name) + 5);
    out += '<';
    out += name;
    out += '>';
    out += content;
    out += "</";
    out += name;
    out += '>';
    return out;
}

// Six decimals, then trailing zeros and a bare point removed: 0.5 goes from "0.500000" to "0.5",
// and 10 from "10.000000" to "10". The point stops the first loop, so the zero in 10 survives.
std::string number(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // A tiny negative value such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0"; it is
    // written as plain 0.
    return text == "-0" ? "0" : text;
}

} // namespace xml
} // namespace sensoronvif
