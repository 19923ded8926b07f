// ISP control entry and the records that travel through it, as the library sees them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Command numbers are open-ended: every key of the key-command map is also an ISP command.
typedef int ia_cmd_e;

enum {
    IA_CMD_OPT_SET = 0,
    IA_CMD_OPT_GET = 1,
    IA_CMD_OPT_GET_PARAM_RNAGE = 2,
    IA_CMD_OPT_CORRECT_PARAM = 3,
    IA_CMD_OPT_EXEC_STATUS = 4,
};

enum {
    IA_CMD_SENSOR_CHECK = 2816,
    IA_CMD_DYNAMIC_PARAMS_CMDS_GET = 4112,
    IA_CMD_UI_SHUTTER_RESET = 8231,
};

#define IA_DYNAMIC_CMDS_MAX 16
#define IA_DYNAMIC_ITEMS_MAX 64

// Commands whose values the ISP constrains at run time.
typedef struct {
    uint32_t cmd_cnt;
    uint32_t cmd_list[IA_DYNAMIC_CMDS_MAX];
} ia_dynamic_params_cmds_st;

// Range of one dynamic command; attr_type 0 means the item list is valid.
typedef struct {
    uint32_t attr_type;
    uint32_t def_val;
    uint32_t min_val;
    uint32_t max_val;
    uint32_t items_cnt;
    uint32_t item[IA_DYNAMIC_ITEMS_MAX];
} ia_dynamic_params_attr_st;

// Day/night thresholds, sent whole with command 145, 146 or 154.
typedef struct {
    uint32_t d2n_thr;
    uint32_t n2d_thr;
    uint32_t dn_sensitivity;
} ia_dn_thr_st;

// Day/night switching times, sent whole with command 149, 150, 151 or 152.
typedef struct {
    uint32_t d2n_hour;
    uint32_t d2n_min;
    uint32_t n2d_hour;
    uint32_t n2d_min;
} ia_dn_time_st;

// Returns 0 on success; any other value is the ISP's failure code.
int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int option, void* data);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(ia_dynamic_params_cmds_st) == 68, "ISP command list record size");
static_assert(sizeof(ia_dynamic_params_attr_st) == 276, "ISP range record size");
static_assert(sizeof(ia_dn_thr_st) == 12, "ISP day/night threshold record size");
static_assert(sizeof(ia_dn_time_st) == 16, "ISP day/night time record size");
#else
_Static_assert(sizeof(ia_dynamic_params_cmds_st) == 68, "ISP command list record size");
_Static_assert(sizeof(ia_dynamic_params_attr_st) == 276, "ISP range record size");
_Static_assert(sizeof(ia_dn_thr_st) == 12, "ISP day/night threshold record size");
_Static_assert(sizeof(ia_dn_time_st) == 16, "ISP day/night time record size");
#endif
