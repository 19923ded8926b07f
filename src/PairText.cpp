// The pair-text converters: "(key,value)" groups to pairs and back.
#include "SensorKeyVal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// One "%d" as sscanf reads it: leading white space, an optional sign, decimal digits, converted as
// strtol converts them and cut to int. False, with out and p untouched, when no digit follows.
bool scanInt(const char*& p, int& out)
{
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p) {
        return false;
    }
    out = static_cast<int>(n);
    p = end;
    return true;
}

// The pattern "(%d,%d)" at the "(" p points at, read in place: the key, then the value only when
// a "," follows the key right away. What cannot be read keeps its previous value, as with sscanf.
void scanGroup(const char* p, int& key, int& value)
{
    ++p;
    if (scanInt(p, key) && *p == ',') {
        ++p;
        scanInt(p, value);
    }
}

} // namespace

// Pair text: "(key,value)" groups; characters between groups are ignored. The ")" is searched from
// the current position, not from the "(", so a stray ")" ahead of a group makes that group be read
// from its "(" onwards (the reading stops at the group's own ")") and then read again. Numbers that do
// not parse keep the previous group's values (0 and 0 before the first group). At most capacity
// pairs are stored; the groups after them are ignored.
void keyval_str2st(const std::string& text, KeyVal* out, u32* count, u32 capacity)
{
    if (count == nullptr) {
        return;
    }
    *count = 0;
    if (out == nullptr) {
        return;
    }
    int nKey = 0;
    int nValue = 0;
    size_t nPos = 0;
    while (nPos < text.size() && *count < capacity) {
        const size_t nOpen = text.find('(', nPos);
        if (nOpen == std::string::npos || nOpen == text.size() - 1) {
            break;
        }
        const size_t nClose = text.find(')', nPos);
        if (nClose == std::string::npos) {
            break;
        }
        // Read in place: a number or a blank never spans a ")", so the reading stops inside the
        // group; a ")" before the "(" leaves the group open to the text's end.
        scanGroup(text.c_str() + nOpen, nKey, nValue);
        out[*count].key = static_cast<u32>(nKey);
        out[*count].value = static_cast<u32>(nValue);
        ++*count;
        nPos = nClose + 1;
    }
}

// The caller's array is taken to hold kKeyValSumMax pairs, as many as any parameter array has.
void keyval_str2st(const std::string& text, KeyVal* out, u32* count)
{
    keyval_str2st(text, out, count, kKeyValSumMax);
}

void keyval_st2str(std::string& out, KeyVal* kv, u32 count)
{
    keyval_st2str(out, static_cast<const KeyVal*>(kv), count);
}

// Appends each pair as "(key,value)", both as signed decimals; out is not cleared first.
void keyval_st2str(std::string& out, const KeyVal* kv, u32 count)
{
    if (kv == nullptr) {
        return;
    }
    char szGroup[32];
    for (u32 i = 0; i < count; ++i) {
        std::snprintf(szGroup, sizeof(szGroup), "(%d,%d)", static_cast<int>(kv[i].key),
                      static_cast<int>(kv[i].value));
        out += szGroup;
    }
}
