// Strict readers of sensorctl's inputs: numbers, clock times, pair and item texts, command lines.
#include "Parse.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ctl
{

namespace
{

// Turns text into numbers, clock times, key and value words, and command lists. The parsers that
// can fail build their result in local variables and assign the outputs on success alone, so a
// caller's earlier values survive a refusal; where there is a why argument it then holds the
// reason. Command lines are cut into words first, and joinWords puts words together again when a
// bracketed group was split at its blanks. Blank means the same four characters throughout,
// whatever the locale.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Moves an index inward from each end. In text made of blanks alone the first index reaches the
// last one and the result is an empty string.
std::string trim(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first])) {
        ++first;
    }
    while (last > first && isBlank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

} // namespace

bool parseInt(const std::string& text, long long min, long long max, long long& out)
{
    // strtoll skips leading blanks by itself, so " 5" has to be refused before the call.
    if (text.empty() || isBlank(text[0])) {
        return false;
    }
    // strtoll reports overflow through errno and does not clear it on success, so a value left by
    // an earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // No digits at all leaves end at the start, and trailing text leaves it short of the
    // terminator, so "" and "12x" both fail. The base is fixed at 10: "010" is ten, and "0x10"
    // stops at the x and is refused.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

bool parseInt(const std::string& text, int min, int max, int& out)
{
    long long value = 0;
    // The range is tested while the number is still 64 bits wide, so 3000000000 is refused instead
    // of being cut down to some int that might lie within the bounds.
    if (!parseInt(text, static_cast<long long>(min), static_cast<long long>(max), value)) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool parseDouble(const std::string& text, double min, double max, double& out)
{
    if (text.empty() || isBlank(text[0])) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also accepts "nan" and "inf". A NaN compares false with both bounds and would pass
    // them, so isfinite has to refuse it.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(value) || value < min ||
        value > max) {
        return false;
    }
    out = value;
    return true;
}

bool parseClock(const std::string& text, int& hour, int& minute)
{
    const std::size_t colon = text.find(':');
    // One or two characters before the colon and exactly two after it: "7:05" has its colon at 1
    // and a length of 4, while "7:5" is one short.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // parseInt would take a sign, so "+7:05" passes the length test and is stopped here. The
        // cast is needed because isdigit is undefined for negative char values.
        if (i != colon && !std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    int h = 0;
    int m = 0;
    if (!parseInt(text.substr(0, colon), 0, 23, h) || !parseInt(text.substr(colon + 1), 0, 59, m)) {
        return false;
    }
    hour = h;
    minute = m;
    return true;
}

// Each round takes one group, from its opening bracket to the next closing one, and continues
// behind it. "(34,50) (35,1)" gives two pairs. Blanks between groups are optional, but a comma
// there is refused, because a group has to begin with a bracket.
bool parsePairText(const std::string& text, std::vector<PairWord>& pairs, std::string& why)
{
    std::vector<PairWord> found;
    std::size_t pos = 0;
    while (true) {
        while (pos < text.size() && isBlank(text[pos])) {
            ++pos;
        }
        if (pos == text.size()) {
            break;
        }
        if (text[pos] != '(') {
            why = "expected '(' at \"" + text.substr(pos) + "\"";
            return false;
        }
        const std::size_t close = text.find(')', pos);
        if (close == std::string::npos) {
            why = "missing ')' after \"" + text.substr(pos) + "\"";
            return false;
        }
        const std::string inner = text.substr(pos + 1, close - pos - 1);
        const std::size_t comma = inner.find(',');
        // Exactly one comma is allowed. An opening bracket inside means an earlier group was not
        // closed, as in "(34,50 (35,1)", where the search ran on to the second group's end.
        if (comma == std::string::npos || inner.find(',', comma + 1) != std::string::npos ||
            inner.find('(') != std::string::npos) {
            why = "group \"" + text.substr(pos, close - pos + 1) + "\" is not (key,value)";
            return false;
        }
        PairWord pair{trim(inner.substr(0, comma)), trim(inner.substr(comma + 1))};
        if (pair.key.empty() || pair.value.empty()) {
            why = "group \"" + text.substr(pos, close - pos + 1) + "\" lacks a key or a value";
            return false;
        }
        found.push_back(pair);
        pos = close + 1;
    }
    if (found.empty()) {
        why = "no (key,value) group";
        return false;
    }
    pairs = found;
    return true;
}

// Works in two passes: the words are first cut at their commas into parts, then each part is cut
// at its equals sign. The first pass needs to know where a word ends, which is why it takes words
// and not joined text.
bool parseAssignments(const std::vector<std::string>& words, std::vector<PairWord>& pairs, std::string& why)
{
    std::vector<PairWord> found;
    std::vector<std::string> parts;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string& text = words[w];
        // "a=1,b=2" is two pairs, as "get a,b" is two keys.
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = text.find(',', start);
            const std::string part =
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // "a=1, b=2" splits into "a=1," and "b=2": only a word's last comma may stand alone.
            const bool wordEnd = comma == std::string::npos && start > 0 && w + 1 < words.size();
            // In the last word a closing comma is still an error, since no pair follows it. An
            // empty word is an error anywhere, because start is 0 there.
            if (part.empty() && !wordEnd) {
                why = "\"" + text + "\" has an empty item";
                return false;
            }
            if (!part.empty()) {
                parts.push_back(part);
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    for (const std::string& word : parts) {
        const std::size_t equals = word.find('=');
        // Refuses "=1", "a=" and "a=1=2": the key and the value must both have text, and neither
        // may contain an equals sign.
        if (equals == std::string::npos || equals == 0 || equals + 1 == word.size() ||
            word.find('=', equals + 1) != std::string::npos) {
            why = "\"" + word + "\" is not key=value";
            return false;
        }
        found.push_back({word.substr(0, equals), word.substr(equals + 1)});
    }
    if (found.empty()) {
        why = "no pair";
        return false;
    }
    pairs = found;
    return true;
}

// Accepts a bracketed group, split at commas alone, or a bare list, split at blanks and commas.
// Items of the bracketed form can come out empty and are caught by the loop near the end; the bare
// form counts commas instead.
bool parseItemText(const std::string& text, std::vector<std::string>& items, std::string& why)
{
    const std::string body = trim(text);
    std::vector<std::string> found;
    if (!body.empty() && body[0] == '(') {
        // The first closing bracket must also be the last character, so "(1,2)(3)" is refused as
        // more than one group.
        if (body.back() != ')' || body.find(')') != body.size() - 1) {
            why = "\"" + body + "\" is not one (item,item,...) group";
            return false;
        }
        const std::string inner = body.substr(1, body.size() - 2);
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = inner.find(',', start);
            found.push_back(
                trim(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    } else {
        std::size_t pos = 0;
        while (pos < body.size()) {
            // Blanks may stand beside one comma, but two commas leave an item out.
            int commas = found.empty() ? 1 : 0;
            while (pos < body.size() && (isBlank(body[pos]) || body[pos] == ',')) {
                commas += body[pos] == ',' ? 1 : 0;
                ++pos;
            }
            // The count starts at 1 before the first item, so a leading comma makes 2 and ",34" is
            // refused. Later it starts at 0: "34 , 35" counts one comma and passes, "34,,35"
            // counts two.
            if (commas > 1) {
                why = "\"" + body + "\" has an empty item";
                return false;
            }
            std::size_t end = pos;
            while (end < body.size() && !isBlank(body[end]) && body[end] != ',') {
                ++end;
            }
            // In "34," the separators run to the end of the text, no word follows, and nothing is
            // added.
            if (end > pos) {
                found.push_back(body.substr(pos, end - pos));
            }
            pos = end;
        }
        if (body.find_first_of("()") != std::string::npos) {
            why = "\"" + body + "\" is not one (item,item,...) group";
            return false;
        }
    }
    for (const std::string& item : found) {
        if (item.empty()) {
            why = "\"" + body + "\" has an empty item";
            return false;
        }
    }
    if (found.empty()) {
        why = "no item";
        return false;
    }
    items = found;
    return true;
}

// Walks the line once with two pieces of state: the open quote, if any, and whether a word has
// begun. Inside quotes blanks, semicolons, # and the other kind of quote are plain characters. The
// line get 34; set "a b" gives two commands of two words each.
bool splitCommandLine(const std::string& line, std::vector<std::vector<std::string>>& commands,
                      std::string& why)
{
    std::vector<std::vector<std::string>> result(1);
    std::string word;
    bool inWord = false;
    char quote = '\0';
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != '\0') {
            if (c == quote) {
                quote = '\0';
            } else {
                word += c;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            // A quote begins a word even if nothing stands inside it, so "" yields an empty
            // argument. An empty word string alone could not tell this from no word.
            inWord = true;
        } else if (c == '#' && !inWord) {
            break;
        } else if (isBlank(c) || c == ';') {
            if (inWord) {
                result.back().push_back(word);
                word.clear();
                inWord = false;
            }
            if (c == ';') {
                result.emplace_back();
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != '\0') {
        why = "unterminated quote";
        return false;
    }
    // The end of the line closes the last word, since no blank or semicolon came after it to do
    // so.
    if (inWord) {
        result.back().push_back(word);
    }
    commands.clear();
    for (auto& command : result) {
        // A doubled or trailing semicolon leaves a command without words, which is dropped here,
        // so callers can rely on a first word.
        if (!command.empty()) {
            commands.push_back(command);
        }
    }
    return true;
}

// Does the same for words that are already split, where quotes no longer matter. A semicolon
// separates commands when it is a word of its own or ends one: "34;" gives "34" and starts the
// next command, while "a;b" stays whole.
std::vector<std::vector<std::string>> splitCommandWords(const std::vector<std::string>& words)
{
    std::vector<std::vector<std::string>> commands(1);
    for (const std::string& word : words) {
        if (word == ";") {
            commands.emplace_back();
        } else if (word.size() > 1 && word.back() == ';') {
            commands.back().push_back(word.substr(0, word.size() - 1));
            commands.emplace_back();
        } else {
            commands.back().push_back(word);
        }
    }
    std::vector<std::vector<std::string>> result;
    for (auto& command : commands) {
        if (!command.empty()) {
            result.push_back(command);
        }
    }
    return result;
}

std::string joinWords(const std::vector<std::string>& words, std::size_t first)
{
    std::string text;
    for (std::size_t i = first; i < words.size(); ++i) {
        // The blank depends on the text so far and not on the index, so empty words at the start
        // add none. A first index past the end gives an empty string.
        if (!text.empty()) {
            text += ' ';
        }
        text += words[i];
    }
    return text;
}

} // namespace ctl
