// Private: where each key of a fixed layout sits, found in constant time. Every pair of an apply
// looks its key up in the record and the key-command map; a scan per lookup would make an apply
// quadratic in the number of pairs.
#pragma once

#include "ISensorTypes.h"

#include <cstddef>

namespace keyindex
{

// The index is an array of KeyVal: a header {slot count, hash shift}, then an open-addressing
// table of {key, position + 1} entries (value 0: free), at most half full.
inline u32 slotsFor(u32 n)
{
    u32 slots = 8;
    while (slots < 2 * n) {
        slots <<= 1;
    }
    return slots;
}

// Entries an index over n keys takes.
inline size_t entries(u32 n)
{
    return 1 + static_cast<size_t>(slotsFor(n));
}

inline u32 firstSlot(u32 key, u32 shift)
{
    return (key * 2654435761u) >> shift; // Fibonacci hashing: keys close together spread out
}

// Fills out (entries(n) entries) with the first position of each of the keys keyOf(0..n-1).
template <typename KeyOf> void build(u32 n, KeyOf keyOf, KeyVal* out)
{
    const u32 slots = slotsFor(n);
    u32 shift = 32;
    for (u32 s = slots; s > 1; s >>= 1) {
        --shift;
    }
    out[0] = KeyVal{slots, shift};
    KeyVal* table = out + 1;
    for (u32 s = 0; s < slots; ++s) {
        table[s] = KeyVal{0, 0};
    }
    for (u32 i = 0; i < n; ++i) {
        const u32 key = keyOf(i);
        u32 s = firstSlot(key, shift);
        while (table[s].value != 0 && table[s].key != key) {
            s = (s + 1) & (slots - 1);
        }
        if (table[s].value == 0) { // a later duplicate keeps the first position
            table[s] = KeyVal{key, i + 1};
        }
    }
}

// An index's header read once, for callers that look many keys up in a row.
struct Table {
    const KeyVal* slots = nullptr; // null: no index
    u32 mask = 0;
    u32 shift = 0;
};

inline Table tableOf(const KeyVal* index)
{
    return index != nullptr ? Table{index + 1, index[0].key - 1, index[0].value} : Table{};
}

// Position of the first entry holding key, -1 when the layout has none (table.slots not null).
inline int find(const Table& table, u32 key)
{
    for (u32 s = firstSlot(key, table.shift);; s = (s + 1) & table.mask) {
        if (table.slots[s].value == 0) {
            return -1;
        }
        if (table.slots[s].key == key) {
            return static_cast<int>(table.slots[s].value - 1);
        }
    }
}

inline int find(const KeyVal* index, u32 key)
{
    return find(tableOf(index), key);
}

// Position of the first of the n pairs of record holding key, -1 when none. The entry at hint is
// taken at once when it holds the key and no array holds a key twice (unique); else the index
// answers when the record has one (null: none), else a scan.
inline int position(const KeyVal* record, u32 n, u32 key, u32 hint, bool unique, const KeyVal* index)
{
    if (unique && hint < n && record[hint].key == key) {
        return static_cast<int>(hint);
    }
    if (index != nullptr) {
        return find(index, key);
    }
    for (u32 i = 0; i < n; ++i) {
        if (record[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The index init keeps behind the scheme arrays of a controller: the table's pointer after the
// factory slot, null when there is none (the arrays do not share one key order).
inline const KeyVal* ofTable(KeyVal* const* table, u32 schemeSum)
{
    return table != nullptr ? table[schemeSum + 1] : nullptr;
}

} // namespace keyindex
