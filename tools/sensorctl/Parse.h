// Strict readers of sensorctl's inputs: numbers, clock times, pair and item texts, command lines.
#pragma once

#include <string>
#include <vector>

namespace ctl
{

// Whole text as a decimal integer within [min, max] (leading sign allowed, nothing else).
bool parseInt(const std::string& text, long long min, long long max, long long& out);
bool parseInt(const std::string& text, int min, int max, int& out);
// Whole text as a finite decimal number within [min, max].
bool parseDouble(const std::string& text, double min, double max, double& out);
// "HH:MM" with hour 0..23 and minute 0..59.
bool parseClock(const std::string& text, int& hour, int& minute);

// One group of a pair text as written by the user: the key word (number or name) and the value.
struct PairWord {
    std::string key;
    std::string value;
};

// Reads "(k,v)(k,v)..." with optional blanks between and inside groups and nothing else; false
// with a reason when the text is not such a sequence or holds no group.
bool parsePairText(const std::string& text, std::vector<PairWord>& pairs, std::string& why);
// Reads words "key=value", the shell-friendly form of a pair text; a word may hold several,
// separated by commas ("a=1,b=2").
bool parseAssignments(const std::vector<std::string>& words, std::vector<PairWord>& pairs, std::string& why);
// Reads an item text "(a,b,c)", or plain words "a b c" when it has no parentheses; false with a
// reason when it is malformed or empty.
bool parseItemText(const std::string& text, std::vector<std::string>& items, std::string& why);

// Splits a command line into words at blanks; double or single quotes keep blanks inside a word.
// A ';' outside quotes ends a command. Text after an unquoted '#' at the start of a word is a
// comment. False with a reason on an unterminated quote.
bool splitCommandLine(const std::string& line, std::vector<std::vector<std::string>>& commands,
                      std::string& why);
// Splits argument words into commands at ";" words and at words ending in ';'.
std::vector<std::vector<std::string>> splitCommandWords(const std::vector<std::string>& words);

std::string joinWords(const std::vector<std::string>& words, std::size_t first = 0);

} // namespace ctl
