// Private: the ISP commands whose data is a record rather than one 32-bit value, with its size.
#pragma once

#include "ISensorTypes.h"
#include "isp.h"

#include <cstddef>

namespace ispdata
{

// The version text the ISP writes for command 2496.
constexpr size_t kVersionTextBytes = 50;

struct RecordCommand {
    u32 cmd;
    size_t bytes;
};

// A SET or GET of one of these with a pointer to a single value would make the ISP read or write
// past it.
inline constexpr RecordCommand kRecordCommands[] = {
    {145, sizeof(ia_dn_thr_st)},  // KEY_DTN_THR
    {146, sizeof(ia_dn_thr_st)},  // KEY_NTD_THR
    {154, sizeof(ia_dn_thr_st)},  // KEY_DN_SENSITIVITY
    {149, sizeof(ia_dn_time_st)}, // KEY_DTN_H
    {150, sizeof(ia_dn_time_st)}, // KEY_DTN_M
    {151, sizeof(ia_dn_time_st)}, // KEY_NTD_H
    {152, sizeof(ia_dn_time_st)}, // KEY_NTD_M
    {2496, kVersionTextBytes},
    {IA_CMD_SENSOR_CHECK, 4 * sizeof(u32)},
    {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, sizeof(ia_dynamic_params_cmds_st)},
};

// Bytes of the record command cmd carries; 0 for a command that carries one value.
inline size_t recordBytes(u32 cmd)
{
    for (const RecordCommand& row : kRecordCommands) {
        if (row.cmd == cmd) {
            return row.bytes;
        }
    }
    return 0;
}

} // namespace ispdata
