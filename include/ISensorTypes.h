// Types shared by every exported header: the key/value pair and the result code.
#pragma once

#include "QeTypes.h"

#define SNS_SUCCESS 0

// Marks the library's interface; everything else in it is built with hidden visibility, so a host
// can bind only to what these headers declare with it.
#define SNS_API __attribute__((visibility("default")))
// Marks a private member of an exported class that hosts never call: kept out of the exports.
#define SNS_LOCAL __attribute__((visibility("hidden")))

// Pairs a pair text or a factory set may hold when the caller gives no capacity: the size of the
// key-command array (156 rows and the four light-type twins). The same at every start, so that the
// layout of files written by one start fits every other.
constexpr u32 kKeyValSumMax = 160;

// One parameter: 8 bytes, key then value, stored in files in the machine's own (little-endian) order.
struct KeyVal {
    u32 key;
    u32 value;
};
static_assert(sizeof(KeyVal) == 8, "KeyVal is two 32-bit words");
