// Debug-level reader, pair-text converters and the ISP value correction.
#pragma once

#include <atomic>
#include <string>

#include "ISensorTypes.h"

// Process-wide diagnostics switches, re-read from the flag file before every report. Atomic
// because every thread's reports write them.
extern SNS_API std::atomic<int> g_nDebugLevel; // 1 at load
extern SNS_API std::atomic<bool> g_bEnAssert;  // false at load

SNS_API void updateDebugLevel();

// Parses a pair text "(k,v)(k,v)..." into out, at most kKeyValSumMax pairs; *count gets the number
// stored.
SNS_API void keyval_str2st(const std::string& text, KeyVal* out, u32* count);
// The same with the capacity of out given.
SNS_API void keyval_str2st(const std::string& text, KeyVal* out, u32* count, u32 capacity);
// Appends count pairs as "(%d,%d)" groups; out is not cleared.
SNS_API void keyval_st2str(std::string& out, KeyVal* kv, u32 count);
SNS_API void keyval_st2str(std::string& out, const KeyVal* kv, u32 count);

// Lets the ISP of channel p_nChannel_id move each dynamic command's value in the array to an allowed
// one. SNS_SUCCESS, or -1 for a null array.
SNS_API int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 count);
