// Private: the ISP commands whose data is a record rather than one 32-bit value, with its size.
#pragma once

#include "ISensorTypes.h"
#include "KeyCodes.h"
#include "isp.h"

#include <cstddef>

namespace ispdata
{

// The version text the ISP writes for IA_CMD_CAMERA_VERSION.
constexpr size_t kVersionTextBytes = 50;

struct RecordCommand {
    u32 cmd;
    size_t bytes;
};

// A SET or GET of one of these with a pointer to a single value would make the ISP read or write
// past it.
inline constexpr RecordCommand kRecordCommands[] = {
    {KEY_DTN_THR, sizeof(ia_dn_thr_st)},
    {KEY_NTD_THR, sizeof(ia_dn_thr_st)},
    {KEY_DN_SENSITIVITY, sizeof(ia_dn_thr_st)},
    {KEY_DTN_H, sizeof(ia_dn_time_st)},
    {KEY_DTN_M, sizeof(ia_dn_time_st)},
    {KEY_NTD_H, sizeof(ia_dn_time_st)},
    {KEY_NTD_M, sizeof(ia_dn_time_st)},
    {IA_CMD_CAMERA_VERSION, kVersionTextBytes},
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
