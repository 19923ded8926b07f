// How deep TinyXML would nest on a text, found without recursion; shared by the library and the platform.
#pragma once

#include <cstddef>

namespace xmlnesting
{

// TinyXML may step up to three bytes past the terminator when the text ends inside a UTF-8
// sequence; a parse buffer carries this many zero bytes so such a step stays inside it.
constexpr size_t kParsePadding = 4;

// How deep TinyXML's element parser would recurse on text (the number of nested element starts it
// enters), found by following its scanning rules without recursion. TinyXML parses, copies, prints
// and frees documents recursively, so callers refuse deep texts before parsing them. Counting
// stops once limit is passed, so the result is at most limit + 1. Null or empty text gives 0.
int nestingDepth(const char* text, int limit);

} // namespace xmlnesting
