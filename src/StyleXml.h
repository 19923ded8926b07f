// Private helpers for the style documents: a nesting bound checked before TinyXML parses, and
// tree walks that do not recurse.
#pragma once

#include <tinyxml.h>

#include "SensorReport.h"

namespace stylexml
{

// Deepest element nesting accepted in a style, diversity or dynamic style document. Real styles
// nest four or five levels; TinyXML parses, copies, prints and frees documents recursively, so a
// document thousands of levels deep would overflow the stack of the camera's application.
constexpr int kMaxDepth = 64;

// A style value of KEY_MAX_SHUTTER from this on selects the style's own shutter list, with the value
// less this as its default (the dynamic style), and leaves the record uncorrected (the text interface).
constexpr int kOwnShutterListBase = 200;

// How deep TinyXML's element parser would recurse on text (the number of nested element starts it
// enters), found by following its scanning rules without recursion. Counting stops once limit is
// passed, so the result is at most limit + 1. Null or empty text gives 0.
int nestingDepth(const char* text, int limit);

// Where a style text comes from. Foreign: a file or a caller, so anything. Own: text the library
// printed itself and has already parsed within the bound (the controller's merged style after a
// start that found it whole); TinyXML's print ends every top-level node with ">" and a newline, so
// a parse of it never steps past its end.
enum class Source { Foreign, Own };

// Parses NUL-terminated UTF-8 text into doc (cleared first). False when the text nests deeper than
// kMaxDepth (reported as the caller, reportOrigin; doc left empty) or when TinyXML reports an error
// (doc then holds what the parser produced). Null text parses as empty text. Own text is parsed in
// place: its bound and its end are known, so neither the nesting scan nor the padded copy is needed.
bool parse(TiXmlDocument& doc, const char* text, const report::Origin& reportOrigin,
           Source source = Source::Foreign);

// The element's "id" read like atoi, when it carries one.
bool hasId(const TiXmlElement* element, int id);

enum class Step { Descend, Skip, Stop };

// Visits root and its descendant elements in document order (an element before its children).
// visit returns Descend to go into the element's children, Skip to pass over them, Stop to end.
// visit may remove children of the element it is given, but not the element itself.
template <typename Visit> void walk(TiXmlElement* root, Visit visit)
{
    TiXmlElement* node = root;
    while (node != nullptr) {
        const Step step = visit(node);
        if (step == Step::Stop) {
            return;
        }
        if (step == Step::Descend && node->FirstChildElement() != nullptr) {
            node = node->FirstChildElement();
            continue;
        }
        while (node != root && node->NextSiblingElement() == nullptr) {
            node = node->Parent()->ToElement();
        }
        if (node == root) {
            return;
        }
        node = node->NextSiblingElement();
    }
}

} // namespace stylexml
