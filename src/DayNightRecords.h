// The day/night records the ISP takes whole, and which key each of their fields carries.
#pragma once

#include "ISensorTypes.h"
#include "isp.h"

#include <cstddef>

namespace daynight
{

struct ThrField {
    u32 key;
    u32 ia_dn_thr_st::*field;
};

struct TimeField {
    u32 key;
    u32 ia_dn_time_st::*field;
};

// Thresholds, sent with command 145, 146 or 154.
inline constexpr ThrField kThrFields[] = {
    {145, &ia_dn_thr_st::d2n_thr},        // KEY_DTN_THR
    {146, &ia_dn_thr_st::n2d_thr},        // KEY_NTD_THR
    {154, &ia_dn_thr_st::dn_sensitivity}, // KEY_DN_SENSITIVITY
};

// Switching times, sent with command 149, 150, 151 or 152.
inline constexpr TimeField kTimeFields[] = {
    {149, &ia_dn_time_st::d2n_hour}, // KEY_DTN_H
    {150, &ia_dn_time_st::d2n_min},  // KEY_DTN_M
    {151, &ia_dn_time_st::n2d_hour}, // KEY_NTD_H
    {152, &ia_dn_time_st::n2d_min},  // KEY_NTD_M
};

template <typename Row, size_t N> const Row* findField(const Row (&rows)[N], u32 key)
{
    for (const Row& row : rows) {
        if (row.key == key) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace daynight
