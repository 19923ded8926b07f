// Keys as the tests name them: a key's number, pair texts, item lists, style items, the recorded-only keys.
#pragma once

#include "ISensorTypes.h"
#include "SensorKeyVal.h"
#include "SensorKeys.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport
{

// The keys the engine records and never sends: the scheme mode, its time window and the placeholders.
inline const std::vector<u32> kRecordedOnly = {
    KEY_SCHEME_MODE,     KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN,
    KEY_SCHEME_END_HOUR, KEY_SCHEME_END_MIN,    KEY_EMPTY1,
    KEY_EMPTY2};

// One pair as a test writes it: the value is signed, as the text interface writes it.
struct Pair {
    u32 key;
    int value;
};

// The number of a key or an ISP command, as texts and style attributes hold it.
inline std::string num(u32 key)
{
    return std::to_string(key);
}

// "(key,value)": one group of a pair text.
inline std::string pair(u32 key, int value)
{
    return "(" + num(key) + "," + std::to_string(value) + ")";
}

// "(key,value)" for each pair, in order: the pair text of setParameters and getParameters.
inline std::string pairs(std::initializer_list<Pair> list)
{
    std::string text;
    for (const Pair& p : list) {
        text += pair(p.key, p.value);
    }
    return text;
}

// The same for records (values read as signed).
inline std::string pairs(const std::vector<KeyVal>& records)
{
    std::string text;
    for (const KeyVal& kv : records) {
        text += pair(kv.key, static_cast<int>(kv.value));
    }
    return text;
}

// The keys joined by commas, "34,2337", without parentheses.
inline std::string joined(std::initializer_list<u32> list)
{
    std::string text;
    for (u32 key : list) {
        text += (text.empty() ? "" : ",") + num(key);
    }
    return text;
}

// "(key,key,...)": the item text of getParameters.
inline std::string keys(std::initializer_list<u32> list)
{
    return "(" + joined(list) + ")";
}

// <item id="key" value="value"/>: a parameter element of a style.
inline std::string item(u32 key, int value)
{
    return "<item id=\"" + num(key) + "\" value=\"" + std::to_string(value) + "\"/>";
}

} // namespace testsupport
