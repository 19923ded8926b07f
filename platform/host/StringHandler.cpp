// Host text helpers: splitting at a delimiter and reading decimal numbers.
#include "StringHandler.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

// Replaces parts with the pieces of text between delimiters, empty pieces included ("a,,b" gives
// "a", "", "b"; "a," gives "a", ""). An empty text gives no piece; an empty delimiter gives the
// whole text as one piece.
void StringHandler::split(const std::string& text, std::vector<std::string>& parts,
                          const std::string& delimiter)
{
    parts.clear();
    if (text.empty()) {
        return;
    }
    if (delimiter.empty()) {
        parts.push_back(text);
        return;
    }
    size_t start = 0;
    while (true) {
        size_t at = text.find(delimiter, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
}

// Decimal int with an optional sign; blanks before and after are allowed. false, with n
// untouched, for a text without a number, with anything else after it, or out of int range.
template <> bool StringHandler::str2type<int>(const std::string& text, int& n)
{
    const char* begin = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*begin))) {
        ++begin;
    }
    if (!std::isdigit(static_cast<unsigned char>(*begin)) &&
        !((*begin == '+' || *begin == '-') && std::isdigit(static_cast<unsigned char>(begin[1])))) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(begin, &end, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    while (std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    // An embedded zero byte ends the C text early; the rest of the string must be checked too.
    if (*end != '\0' || static_cast<size_t>(end - text.c_str()) != text.size()) {
        return false;
    }
    n = static_cast<int>(value);
    return true;
}
