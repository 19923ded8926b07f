// "Did you mean": the nearest of a list of words to a mistyped one.
#include "Suggest.h"

#include <algorithm>
#include <cctype>

namespace ctl
{

namespace
{

// Levenshtein distance in one row: after pass i, row[j] is the cost of turning the first i
// characters of a into the first j of b.
std::size_t editDistance(const std::string& a, const std::string& b, bool ignoreCase)
{
    auto same = [ignoreCase](char x, char y) {
        return ignoreCase ? std::toupper(static_cast<unsigned char>(x)) ==
                                std::toupper(static_cast<unsigned char>(y))
                          : x == y;
    };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as the next column needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string closestWord(const std::string& word, const std::vector<std::string>& candidates, bool ignoreCase)
{
    std::string best;
    // One above the largest distance accepted. The strict comparison keeps the earliest candidate
    // on a tie.
    std::size_t bestDistance = 3;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(word, candidate, ignoreCase);
        // One edit needs a word of at least four letters, two edits at least seven: 2 * 3 < 7.
        if (distance < bestDistance && distance * 3 < word.size()) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::string didYouMean(const std::string& near)
{
    return near.empty() ? std::string() : "; did you mean " + near + "?";
}

} // namespace ctl
