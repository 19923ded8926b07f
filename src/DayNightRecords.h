// The day/night records the ISP takes whole, and which key each of their fields carries.
#pragma once

#include "ISensorTypes.h"
#include "KeyCodes.h"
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

// Thresholds: the record each of these keys is sent with.
inline constexpr ThrField kThrFields[] = {
    {KEY_DTN_THR, &ia_dn_thr_st::d2n_thr},
    {KEY_NTD_THR, &ia_dn_thr_st::n2d_thr},
    {KEY_DN_SENSITIVITY, &ia_dn_thr_st::dn_sensitivity},
};

// Switching times: the record each of these keys is sent with.
inline constexpr TimeField kTimeFields[] = {
    {KEY_DTN_H, &ia_dn_time_st::d2n_hour},
    {KEY_DTN_M, &ia_dn_time_st::d2n_min},
    {KEY_NTD_H, &ia_dn_time_st::n2d_hour},
    {KEY_NTD_M, &ia_dn_time_st::n2d_min},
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
