// The parse every style document goes through: refused beyond the nesting bound (counted by
// XmlNesting.cpp), padded for TinyXML; and the id test of an element.
#include "StyleXml.h"

#include "SensorReport.h"

#include "XmlNesting.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr char kReportUnit[] = "SensorFile";

} // namespace

namespace stylexml
{

int nestingDepth(const char* text, int limit)
{
    return xmlnesting::nestingDepth(text, limit);
}

bool parse(TiXmlDocument& doc, const char* text, const report::Origin& reportOrigin, Source source)
{
    doc.Clear();
    doc.ClearError();
    if (text == nullptr) {
        text = "";
    }
    if (source == Source::Own) {
        doc.Parse(text, nullptr, TIXML_ENCODING_UTF8);
        return !doc.Error();
    }
    if (nestingDepth(text, kMaxDepth) > kMaxDepth) {
        SNS_WARN_AT(kReportUnit, reportOrigin,
                    "document nested deeper than %d elements refused (%zu bytes)\n", kMaxDepth,
                    std::strlen(text));
        return false;
    }
    // One allocation for the text and its padding.
    const size_t length = std::strlen(text);
    std::string buffer;
    buffer.reserve(length + xmlnesting::kParsePadding);
    buffer.assign(text, length);
    buffer.append(xmlnesting::kParsePadding, '\0');
    doc.Parse(buffer.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error();
}

bool hasId(const TiXmlElement* element, int id)
{
    const char* text = element != nullptr ? element->Attribute("id") : nullptr;
    return text != nullptr && std::atoi(text) == id;
}

} // namespace stylexml
