// The parse every style document goes through: refused beyond the nesting bound (counted by
// XmlNesting.cpp), padded for TinyXML; and the search for elements by id.
#include "StyleXml.h"

#include "SensorReport.h"

#include "XmlNesting.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr char kReportUnit[] = "SensorFile";

// The element's "id" read like atoi into id, when it carries one.
bool readId(const TiXmlElement* element, int& id)
{
    const char* text = element->Attribute("id");
    if (text == nullptr) {
        return false;
    }
    id = std::atoi(text);
    return true;
}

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

IdIndex::IdIndex(TiXmlElement* root)
{
    build(root, nullptr);
}

IdIndex::IdIndex(TiXmlElement* root, int id)
{
    build(root, &id);
}

// The search's one rule: an element with an id the index keeps is reached unless one of its open
// ancestors carries the same id.
void IdIndex::build(TiXmlElement* root, const int* only)
{
    struct Open {
        TiXmlElement* element;
        bool kept; // carries an id the index keeps
        int id;
    };
    std::vector<Open> path; // the element and its open ancestors
    TiXmlElement* node = root;
    while (node != nullptr) {
        int id = 0;
        const bool kept = readId(node, id) && (only == nullptr || id == *only);
        if (kept && std::none_of(path.begin(), path.end(),
                                 [id](const Open& open) { return open.kept && open.id == id; })) {
            m_vecEntries.push_back({id, node});
        }
        path.push_back({node, kept, id});
        node = node->FirstChildElement();
        while (node == nullptr && !path.empty()) {
            TiXmlElement* done = path.back().element;
            path.pop_back();
            node = done != root ? done->NextSiblingElement() : nullptr;
        }
    }
    std::stable_sort(m_vecEntries.begin(), m_vecEntries.end(),
                     [](const Entry& a, const Entry& b) { return a.id < b.id; });
}

TiXmlElement* IdIndex::last(int id)
{
    TiXmlElement* found = nullptr;
    forEach(id, [&found](TiXmlElement* node) {
        found = node;
        return Step::Skip;
    });
    return found;
}

void IdIndex::forget(TiXmlElement* node)
{
    walk(node, [this](TiXmlElement* gone) {
        int id = 0;
        if (readId(gone, id)) {
            for (Entry* entry = first(id); entry != end() && entry->id == id; ++entry) {
                if (entry->element == gone) {
                    entry->element = nullptr;
                }
            }
        }
        return Step::Descend;
    });
}

IdIndex::Entry* IdIndex::first(int id)
{
    const auto found = std::lower_bound(m_vecEntries.begin(), m_vecEntries.end(), id,
                                        [](const Entry& entry, int key) { return entry.id < key; });
    return m_vecEntries.data() + (found - m_vecEntries.begin());
}

} // namespace stylexml
