// "Did you mean": the nearest of a list of words to a mistyped one.
#pragma once

#include <string>
#include <vector>

namespace ctl
{

// The candidate closest to word by edit distance, when it is near enough to be a typing slip
// (at most two edits, and fewer than a third of the word); empty otherwise.
std::string closestWord(const std::string& word, const std::vector<std::string>& candidates, bool ignoreCase);

// "; did you mean <near>?", the tail of a line that refuses a word; empty when near is.
std::string didYouMean(const std::string& near);

// The names of a table's rows, as candidates for closestWord.
template <typename Rows> std::vector<std::string> namesOf(const Rows& rows)
{
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.name);
    }
    return names;
}

} // namespace ctl
