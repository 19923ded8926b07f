// Types shared by every exported header: the key/value pair and the result code.
#pragma once

#include "QeTypes.h"

#define SNS_SUCCESS 0

// One parameter: 8 bytes, key then value, stored in files in the machine's own (little-endian) order.
struct KeyVal {
    u32 key;
    u32 value;
};
static_assert(sizeof(KeyVal) == 8, "KeyVal is two 32-bit words");
