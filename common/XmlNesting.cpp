// Element nesting of an XML text as TinyXML would parse it, found without recursion.
#include "XmlNesting.h"

#include <tinyxml.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <vector>

namespace
{

// The scanner below mirrors TinyXML 2.6's parser (UTF-8 mode) step for step where the position
// matters for nesting: which "<" starts an element, and where texts, attribute values, comments,
// CDATA sections, declarations and unknown tags end. Where TinyXML would stop on an error the
// scanner may go on; that can only count more nesting, never less. A null pointer means the
// parser has stopped (end of text or error).
//
// Every style is scanned before each parse, so the scan runs on byte tables instead of the C
// library's character calls, and steps over plain ASCII runs in tight loops.

enum CharClass : unsigned char { kSpace = 1, kAlpha = 2, kNameChar = 4 };

struct CharTable {
    unsigned char cls[256];
    constexpr CharTable() : cls()
    {
        for (int c = 0; c < 256; ++c) {
            unsigned char bits = 0;
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                bits |= kSpace;
            }
            // TinyXML takes every byte from 127 up as a letter in UTF-8 mode.
            if (letter || c >= 127) {
                bits |= kAlpha;
            }
            if (letter || digit || c >= 127 || c == '_' || c == '-' || c == '.' || c == ':') {
                bits |= kNameChar;
            }
            cls[c] = bits;
        }
    }
};
constexpr CharTable kTable;

inline unsigned char byteAt(const char* p)
{
    return static_cast<unsigned char>(*p);
}

// TinyXML's white space: the C library's isspace (whose answer for bytes above ASCII depends on
// the locale, so those bytes still ask it), and the two line ends.
inline bool isSpace(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 128) {
        return (kTable.cls[u] & kSpace) != 0;
    }
    return std::isspace(u) != 0;
}

inline bool isAlpha(unsigned char c)
{
    return (kTable.cls[c] & kAlpha) != 0;
}

const char* skipSpaceRun(const char* p);

// Most calls meet no blank at all, or one: those stay inline.
inline const char* skipSpace(const char* p)
{
    if (p == nullptr) {
        return nullptr;
    }
    const unsigned char c = byteAt(p);
    if (c != 0 && c < 128 && (kTable.cls[c] & kSpace) == 0) {
        return p;
    }
    return skipSpaceRun(p);
}

const char* skipSpaceRun(const char* p)
{
    if (p == nullptr || *p == '\0') {
        return nullptr;
    }
    while (*p != '\0') {
        while ((kTable.cls[byteAt(p)] & kSpace) != 0) {
            ++p;
        }
        const unsigned char c = byteAt(p);
        if (c < 128) {
            break;
        }
        // Byte-order marks and two reserved code points are passed over like blanks.
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        if (c == 0xEF &&
            ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
            p += 3;
            continue;
        }
        if (!isSpace(*p)) {
            break;
        }
        ++p;
    }
    return *p == '\0' ? nullptr : p;
}

// ASCII case folding; the tags compared are ASCII, and no other byte folds onto an ASCII letter.
inline unsigned char foldCase(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool startsWith(const char* p, const char* tag, bool ignoreCase)
{
    if (p == nullptr || *p == '\0') {
        return false;
    }
    while (*p != '\0' && *tag != '\0') {
        const bool same = ignoreCase ? foldCase(byteAt(p)) == foldCase(byteAt(tag)) : *p == *tag;
        if (!same) {
            return false;
        }
        ++p;
        ++tag;
    }
    return *tag == '\0';
}

// One character of a text or attribute value: a UTF-8 lead byte takes its whole sequence, even
// when that hides a "<" or a quote. Entities are stepped over byte by byte; the bytes an entity
// covers are digits, letters and ";" only, so that does not change where the text ends.
inline const char* nextChar(const char* p)
{
    const int length = TiXmlBase::utf8ByteTable[byteAt(p)];
    if (length <= 0) {
        return nullptr;
    }
    for (int i = 1; i < length; ++i) {
        if (p[i] == '\0') {
            return nullptr;
        }
    }
    return p + length;
}

const char* finishText(const char* p, size_t endLength)
{
    if (p != nullptr && *p != '\0') {
        p += endLength;
    }
    return (p != nullptr && *p != '\0') ? p : nullptr;
}

// Characters up to the byte end (not inside a UTF-8 sequence); at end, or at the terminator, or
// null when a sequence runs into the terminator.
inline const char* findChar(const char* p, char end)
{
    while (true) {
        const unsigned char c = byteAt(p);
        if (c < 128) {
            if (c == static_cast<unsigned char>(end) || c == 0) {
                return p;
            }
            ++p;
            continue;
        }
        p = nextChar(p);
        if (p == nullptr) {
            return nullptr;
        }
    }
}

// Text up to end, keeping white space (attribute values, the tail of a CDATA section).
const char* readRawText(const char* p, const char* end)
{
    if (p != nullptr && end[0] != '\0' && end[1] == '\0') {
        return finishText(findChar(p, end[0]), 1);
    }
    while (p != nullptr && *p != '\0' && !startsWith(p, end, false)) {
        p = nextChar(p);
    }
    return finishText(p, std::strlen(end));
}

// Element text up to the next "<"; returns the position of that "<".
const char* readElementText(const char* p)
{
    if (TiXmlBase::IsWhiteSpaceCondensed()) {
        p = skipSpace(p);
        while (p != nullptr && *p != '\0' && *p != '<') {
            const unsigned char c = byteAt(p);
            p = (c < 128 || isSpace(*p)) ? p + 1 : nextChar(p);
        }
        p = finishText(p, 1);
    } else {
        p = readRawText(p, "<");
    }
    return p != nullptr ? p - 1 : nullptr;
}

const char* readName(const char* p)
{
    if (p == nullptr || *p == '\0' || !(isAlpha(byteAt(p)) || *p == '_')) {
        return nullptr;
    }
    while ((kTable.cls[byteAt(p)] & kNameChar) != 0) {
        ++p;
    }
    return p;
}

const char* readAttribute(const char* p)
{
    p = readName(skipSpace(p));
    p = skipSpace(p);
    if (p == nullptr || *p != '=') {
        return nullptr;
    }
    p = skipSpace(p + 1);
    if (p == nullptr) {
        return nullptr;
    }
    if (*p == '\'' || *p == '"') {
        const char end[2] = {*p, '\0'};
        return readRawText(p + 1, end);
    }
    while (*p != '\0' && !isSpace(*p) && *p != '/' && *p != '>') {
        if (*p == '\'' || *p == '"') {
            return nullptr;
        }
        ++p;
    }
    return p;
}

const char* readDeclaration(const char* p)
{
    p += 5; // "<?xml"
    while (p != nullptr && *p != '\0') {
        if (*p == '>') {
            return p + 1;
        }
        p = skipSpace(p);
        if (startsWith(p, "version", true) || startsWith(p, "encoding", true) ||
            startsWith(p, "standalone", true)) {
            p = readAttribute(p);
        } else {
            while (p != nullptr && *p != '\0' && *p != '>' && !isSpace(*p)) {
                ++p;
            }
        }
    }
    return nullptr;
}

const char* readComment(const char* p)
{
    p += 4; // "<!--"
    while (*p != '\0' && !startsWith(p, "-->", false)) {
        ++p;
    }
    return *p != '\0' ? p + 3 : p;
}

const char* readCData(const char* p)
{
    p += 9; // "<![CDATA["
    while (*p != '\0' && !startsWith(p, "]]>", false)) {
        ++p;
    }
    return readRawText(p, "]]>");
}

const char* readUnknown(const char* p)
{
    ++p;
    while (*p != '\0' && *p != '>') {
        ++p;
    }
    return *p == '>' ? p + 1 : p;
}

enum class Node { None, Declaration, Comment, CData, Unknown, Element };

Node identify(const char* p)
{
    p = skipSpace(p);
    if (p == nullptr || *p != '<') {
        return Node::None;
    }
    if (startsWith(p, "<?xml", true)) {
        return Node::Declaration;
    }
    if (startsWith(p, "<!--", false)) {
        return Node::Comment;
    }
    if (startsWith(p, "<![CDATA[", false)) {
        return Node::CData;
    }
    if (startsWith(p, "<!", false)) {
        return Node::Unknown;
    }
    if (isAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_') {
        return Node::Element;
    }
    return Node::Unknown;
}

// p is at the "<" of a node other than an element.
const char* readLeaf(Node node, const char* p)
{
    switch (node) {
    case Node::Declaration:
        return readDeclaration(p);
    case Node::Comment:
        return readComment(p);
    case Node::CData:
        return readCData(p);
    case Node::Unknown:
        return readUnknown(p);
    default:
        return nullptr;
    }
}

struct Name {
    const char* start;
    size_t length;
};
constexpr size_t kUsualDepth = 16; // room reserved for the open elements; deeper texts grow it

// Whether p starts with "</" and the name (TinyXML compares the bytes after "</" with the name
// only, so "</ab" ends "a" too).
inline bool isEndTag(const char* p, const Name& name)
{
    return p[0] == '<' && p[1] == '/' && std::strncmp(p + 2, name.start, name.length) == 0;
}

// The rest of a start tag after its name: the attributes, then ">" or "/>" (empty is set for
// "/>"). Null where TinyXML would stop.
const char* readStartTagEnd(const char* p, bool& empty)
{
    empty = false;
    while (true) {
        p = skipSpace(p);
        if (p == nullptr) {
            return nullptr;
        }
        if (*p == '/') {
            if (p[1] != '>') {
                return nullptr;
            }
            empty = true;
            return p + 2;
        }
        if (*p == '>') {
            return p + 1;
        }
        p = readAttribute(p);
        if (p == nullptr || *p == '\0') {
            return nullptr;
        }
    }
}

// Content of the innermost open element, up to its end tag or a child element (child is set when
// one starts at the result).
const char* readContent(const char* p, bool& child)
{
    child = false;
    p = skipSpace(p);
    while (p != nullptr && *p != '\0') {
        if (*p != '<') {
            p = readElementText(p);
        } else if (startsWith(p, "</", false)) {
            break;
        } else {
            const Node node = identify(p);
            if (node == Node::Element) {
                child = true;
                break;
            }
            p = readLeaf(node, p);
        }
        p = skipSpace(p);
    }
    return p;
}

// The end tag of the element called name at p, through its ">"; null when it is not there.
const char* readEndTag(const char* p, const Name& name)
{
    if (p == nullptr || !isEndTag(p, name)) {
        return nullptr;
    }
    p = skipSpace(p + 2 + name.length);
    if (p == nullptr || *p != '>') {
        return nullptr;
    }
    return p + 1;
}

// One top-level element with everything inside it, as TinyXML's recursive element parser reads
// it, with the open elements on an explicit stack. maxDepth receives the deepest nesting entered;
// the scan gives up (null) once it passes limit.
const char* readElement(const char* p, int limit, int& maxDepth)
{
    std::vector<Name> endTags; // name of each open element, whose end tag is "</name"
    endTags.reserve(kUsualDepth);
    bool inStartTag = true;
    while (true) {
        if (inStartTag) {
            // p is at "<": entering the element parser is one level of recursion.
            if (static_cast<int>(endTags.size()) + 1 > maxDepth) {
                maxDepth = static_cast<int>(endTags.size()) + 1;
            }
            if (maxDepth > limit) {
                return nullptr;
            }
            const char* name = skipSpace(p + 1);
            const char* nameEnd = readName(name);
            if (nameEnd == nullptr || *nameEnd == '\0') {
                return nullptr;
            }
            bool empty = false;
            p = readStartTagEnd(nameEnd, empty);
            if (p == nullptr) {
                return nullptr;
            }
            if (!empty) {
                endTags.push_back(Name{name, static_cast<size_t>(nameEnd - name)});
            } else if (endTags.empty()) {
                return p;
            }
        }
        p = readContent(p, inStartTag);
        if (inStartTag) {
            continue;
        }
        p = readEndTag(p, endTags.back());
        if (p == nullptr) {
            return nullptr;
        }
        endTags.pop_back();
        if (endTags.empty()) {
            return p;
        }
    }
}

} // namespace

namespace xmlnesting
{

int nestingDepth(const char* text, int limit)
{
    int maxDepth = 0;
    const char* p = skipSpace(text);
    while (p != nullptr && *p != '\0') {
        const Node node = identify(p);
        if (node == Node::None) {
            break;
        }
        p = node == Node::Element ? readElement(p, limit, maxDepth) : readLeaf(node, p);
        p = skipSpace(p);
    }
    return maxDepth;
}

} // namespace xmlnesting
