// Private helpers for the style documents: a nesting bound checked before TinyXML parses, tree
// walks that do not recurse, and the search for elements by id.
#pragma once

#include <tinyxml.h>

#include "SensorReport.h"

#include <vector>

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

// What a search for an id reaches under a root (root included): every element whose "id", read
// like atoi, is the id and that is not inside another element with the same id, in document order.
// One walk finds them. The dynamic style indexes every id, as it looks up several in one tree; a
// single lookup indexes only its own.
class IdIndex
{
  public:
    // Every id under root; a null root gives an empty index.
    explicit IdIndex(TiXmlElement* root);
    // Only what a search for id reaches.
    IdIndex(TiXmlElement* root, int id);

    // Calls visit on each element a search for id reaches; a visit returning Stop ends the search.
    // visit may remove children of the element it is given after forget has been told of them.
    template <typename Visit> void forEach(int id, Visit visit)
    {
        for (Entry* entry = first(id); entry != end() && entry->id == id; ++entry) {
            if (entry->element != nullptr && visit(entry->element) == Step::Stop) {
                return;
            }
        }
    }

    // The last element a search for id reaches, null when none.
    TiXmlElement* last(int id);

    // Takes node and its subtree out of the index; call before the document deletes them.
    void forget(TiXmlElement* node);

  private:
    struct Entry {
        int id;
        TiXmlElement* element;
    };
    void build(TiXmlElement* root, const int* only);
    Entry* first(int id);
    Entry* end() { return m_vecEntries.data() + m_vecEntries.size(); }

    std::vector<Entry> m_vecEntries; // grouped by id, each group in document order
};

} // namespace stylexml
