// ISP ranges of the dynamic commands as text, and the ISP's correction of stored values.
#include "ISensorController.h"
#include "SensorKeyVal.h"

#include "KeyCodes.h"
#include "SensorReport.h"

#include "isp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// The units this file reports as: the member as the controller, the free function as the pair-text
// unit it is exported with.
constexpr char kReportUnit[] = "ISensorController";
constexpr char kKeyValUnit[] = "SensorKeyVal";

// Commands whose allowed values are handed out as a range text.
constexpr int kRangeCmds[] = {KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_IRIS_POSITION, KEY_AUTO_FOCUS_NEAR_LIMIT};

bool isRangeCmd(int p_nCmd)
{
    return std::find(std::begin(kRangeCmds), std::end(kRangeCmds), p_nCmd) != std::end(kRangeCmds);
}

// The ISP's counts are not trusted beyond the records' fixed arrays.
u32 listedCmds(const ia_dynamic_params_cmds_st& list)
{
    return std::min<u32>(list.cmd_cnt, IA_DYNAMIC_CMDS_MAX);
}

} // namespace

bool ISensorController::getSensorParamRange(int p_nCmd, int& def, std::string& range)
{

    ia_dynamic_params_cmds_st dnaCmdList;
    std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    SNS_ASSERT(SNS_SUCCESS == ia_ioctrl_v2(m_nCameraID - 1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET,
                                           (void*)(&dnaCmdList)),
               "SNS_SUCCESS == ia_ioctrl_v2(m_nCameraID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
               "(void*)(&dnaCmdList))");

    bool bListed = false;
    const u32 nListed = listedCmds(dnaCmdList);
    for (u32 i = 0; i < nListed && !bListed; ++i) {
        bListed = dnaCmdList.cmd_list[i] == (u32)p_nCmd && isRangeCmd(p_nCmd);
    }
    if (!bListed) {
        return false;
    }

    ia_dynamic_params_attr_st stDynamicParam;
    std::memset(&stDynamicParam, 0, sizeof(stDynamicParam));
    // A record that was not read holds no range; handing out its zeros would pass for the ISP's answer.
    if (!SNS_ASSERT(SNS_SUCCESS == doIaCmd(p_nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&stDynamicParam)),
                    "SNS_SUCCESS == doIaCmd(p_nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&stDynamicParam))")) {
        return false;
    }
    if (stDynamicParam.attr_type != 0) {
        return true;
    }

    def = (int)stDynamicParam.def_val;
    const u32 nItems = std::min<u32>(stDynamicParam.items_cnt, IA_DYNAMIC_ITEMS_MAX);
    char szItem[16];
    for (u32 i = 0; i < nItems; ++i) {
        std::snprintf(szItem, sizeof(szItem), i == 0 ? "%d" : " %d", (int)stDynamicParam.item[i]);
        range += szItem;
    }
    std::printf("cmd=%d DefaltParam=%d strParamRange=%s\n", p_nCmd, def, range.c_str());
    return true;
}

// Lets the ISP of channel p_nChannel_id move the value of every dynamic command found in the array to
// one it accepts, in place. A listed command missing from the array is reported and passed over.
// SNS_SUCCESS, or -1 for a null array.
int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 count)
{

    if (!SNS_ASSERT_AT(kKeyValUnit, SNS_HERE, NULL != p_pKeyval, "NULL != p_pKeyval")) {
        return -1;
    }

    ia_dynamic_params_cmds_st dnaCmdList;
    std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    SNS_ASSERT_AT(
        kKeyValUnit, SNS_HERE,
        SNS_SUCCESS ==
            ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList)),
        "SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
        "(void*)(&dnaCmdList))");

    const u32 nListed = listedCmds(dnaCmdList);
    for (u32 i = 0; i < nListed; ++i) {
        const u32 nCmd = dnaCmdList.cmd_list[i];
        u32 index = 0;
        while (index < count && p_pKeyval[index].key != nCmd) {
            ++index;
        }
        if (index == count) {
            // A report, not an assertion: the style may leave a dynamic command out.
            SNS_REPORT_AT(kKeyValUnit, SNS_HERE, Assert, report::kColourDefault, "cmd_list[%d]=%d\n", (int)i,
                          (int)nCmd);
            continue;
        }
        SNS_DBG_AT(kKeyValUnit, SNS_HERE, "before correct: (%d,%d)\n", (int)p_pKeyval[index].key,
                   (int)p_pKeyval[index].value);
        SNS_ASSERT_AT(kKeyValUnit, SNS_HERE,
                      SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, (ia_cmd_e)p_pKeyval[index].key,
                                                  IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value),
                      "SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, (ia_cmd_e)p_pKeyval[index].key, "
                      "IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value)");
        SNS_DBG_AT(kKeyValUnit, SNS_HERE, "after correct: (%d,%d)\n", (int)p_pKeyval[index].key,
                   (int)p_pKeyval[index].value);
    }
    return SNS_SUCCESS;
}
