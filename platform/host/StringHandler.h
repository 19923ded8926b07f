// Host text helpers.
#pragma once

#include <string>
#include <vector>

class StringHandler
{
  public:
    // Pieces between delimiters, empty pieces included; an empty text gives no piece.
    static void split(const std::string& text, std::vector<std::string>& parts, const std::string& delimiter);
    // Decimal value of text; false (n untouched) when text holds no number.
    template <typename T> static bool str2type(const std::string& text, T& n);
};

template <> bool StringHandler::str2type<int>(const std::string& text, int& n);
