// Host text helpers.
#pragma once

#include <string>
#include <vector>

// Splits text at a delimiter string and converts text to a number, handing results back through
// reference parameters.
class StringHandler
{
  public:
    static void split(const std::string& text, std::vector<std::string>& parts, const std::string& delimiter);
    template <typename T> static bool str2type(const std::string& text, T& n);
};

template <> bool StringHandler::str2type<int>(const std::string& text, int& n);
