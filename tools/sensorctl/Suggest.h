// "Did you mean": the nearest of a list of words to a mistyped one.
#pragma once

#include <string>
#include <vector>

namespace ctl
{

// The candidate closest to word by edit distance, when it is near enough to be a typing slip
// (at most two edits, and fewer than a third of the word); empty otherwise.
std::string closestWord(const std::string& word, const std::vector<std::string>& candidates, bool ignoreCase);

} // namespace ctl
