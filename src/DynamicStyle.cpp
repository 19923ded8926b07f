// Dynamic style: the merged style edited to the ISP's live defaults and allowed combo items.
#include "SensorFile.h"

#include "DynamicStyleDoc.h"
#include "ISensorController.h"
#include "KeyCodes.h"
#include "SensorReport.h"
#include "StyleXml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr char kReportUnit[] = "SensorFile";

// A style value of 100 keeps the ISP's default (for the maximum shutter see kOwnShutterListBase).
constexpr int kUseIspDefault = 100;

bool takesStyleChoice(u32 cmd)
{
    return cmd == KEY_MAX_SHUTTER || cmd == KEY_FIX_SHUTTER || cmd == KEY_AUTO_FOCUS_NEAR_LIMIT;
}

u32 itemCount(const ia_dynamic_params_attr_st& range)
{
    return range.items_cnt < IA_DYNAMIC_ITEMS_MAX ? range.items_cnt : IA_DYNAMIC_ITEMS_MAX;
}

bool isAllowed(const ia_dynamic_params_attr_st& range, int value)
{
    const u32 count = itemCount(range);
    for (u32 i = 0; i < count; ++i) {
        if (static_cast<int>(range.item[i]) == value) {
            return true;
        }
    }
    return false;
}

// What a search for one id does at each element it reaches; the exported functions and getDnaStyle
// run the same steps over a stylexml::IdIndex, of their one id or of the whole document.

// Their reports name the exported function whose step they are, whichever caller runs them.
constexpr report::Origin kRangeStep{"doDnaStyle", nullptr};
constexpr report::Origin kCustomListStep{"doCustomizeStyle", nullptr};

// The range's default into "value", and the combo items the range does not allow removed (the
// index forgets each before it goes); Stop at the first child without "index", with result -1.
stylexml::Step applyRange(TiXmlElement* node, int cmd, const ia_dynamic_params_attr_st& range, int& result,
                          stylexml::IdIndex& index)
{
    SNS_DBG_AT(kReportUnit, kRangeStep, "_________________cmd(%d) default(%d)__________________\n", cmd,
               static_cast<int>(range.def_val));
    node->SetAttribute("value", static_cast<int>(range.def_val));
    TiXmlElement* child = node->FirstChildElement();
    while (child != nullptr) {
        TiXmlElement* next = child->NextSiblingElement();
        const char* itemIndex = child->Attribute("index");
        if (itemIndex == nullptr) {
            result = -1;
            return stylexml::Step::Stop;
        }
        if (!isAllowed(range, std::atoi(itemIndex))) {
            SNS_DBG_AT(kReportUnit, kRangeStep, "_________________delete comboitem(%s)__________________\n",
                       itemIndex);
            index.forget(child);
            node->RemoveChild(child);
        }
        child = next;
    }
    return stylexml::Step::Skip;
}

// doDnaStyle over the index: 0, or -1 when a combo child without "index" stopped it.
int applyRange(stylexml::IdIndex& index, int cmd, const ia_dynamic_params_attr_st& range)
{
    int result = 0;
    index.forEach(cmd, [&](TiXmlElement* node) { return applyRange(node, cmd, range, result, index); });
    return result;
}

void takeCustomItems(const TiXmlElement* node, int cmd, ia_dynamic_params_attr_st& range)
{
    u32 count = 0;
    u32 refused = 0;
    for (const TiXmlElement* child = node->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const char* index = child->Attribute("index");
        if (index == nullptr) {
            continue;
        }
        if (count == IA_DYNAMIC_ITEMS_MAX) {
            ++refused;
            continue;
        }
        range.item[count++] = static_cast<u32>(std::atoi(index));
    }
    if (refused > 0) {
        SNS_WARN_AT(kReportUnit, kCustomListStep, "id %d: %u combo items beyond %d left out\n", cmd, refused,
                    IA_DYNAMIC_ITEMS_MAX);
    }
    range.items_cnt = count;
    if (count > 0) {
        range.min_val = range.item[0];
        range.max_val = range.item[count - 1];
    }
}

// doCustomizeStyle over the index: each element reached replaces the list, so the last one wins.
void takeCustomItems(stylexml::IdIndex& index, int cmd, ia_dynamic_params_attr_st& range)
{
    index.forEach(cmd, [&](TiXmlElement* node) {
        takeCustomItems(node, cmd, range);
        return stylexml::Step::Skip;
    });
}

// getDnaValbyCmdId over the index: the "value" of the last element reached that carries one.
void readValue(stylexml::IdIndex& index, int id, int& value)
{
    index.forEach(id, [&value](TiXmlElement* node) {
        const char* text = node->Attribute("value");
        if (text != nullptr) {
            value = std::atoi(text);
        }
        return stylexml::Step::Skip;
    });
}

// The style's own value may pick the default among the ISP's items, or (maximum shutter) the
// style's own option list.
void applyStyleChoice(stylexml::IdIndex& index, int position, u32 cmd,
                      ia_dynamic_params_attr_st& dnaParamList)
{
    int nVal = 0;
    readValue(index, static_cast<int>(cmd), nVal);
    if (nVal == kUseIspDefault) {
        return;
    }
    std::printf("dnaCmdList.cmd_list[%d] = dnaParamList.items_cnt(%d)\n", position,
                static_cast<int>(dnaParamList.items_cnt));
    const u32 count = itemCount(dnaParamList);
    for (u32 i = 0; i < count; ++i) {
        std::printf(" dnaParamList.item[%d] = %d nVal = %d \n", static_cast<int>(i),
                    static_cast<int>(dnaParamList.item[i]), nVal);
        if (static_cast<int>(dnaParamList.item[i]) == nVal) {
            dnaParamList.def_val = dnaParamList.item[i];
            break;
        }
    }
    if (nVal >= stylexml::kOwnShutterListBase && cmd == KEY_MAX_SHUTTER) {
        takeCustomItems(index, KEY_MAX_SHUTTER, dnaParamList);
        dnaParamList.def_val = static_cast<u32>(nVal - stylexml::kOwnShutterListBase);
    }
}

void deletePlaceholder(stylexml::IdIndex& index, int id)
{
    TiXmlElement* node = index.last(id);
    // As DeleteNode: an element directly under the document stays.
    if (node != nullptr && node->Parent() != nullptr && node->Parent()->ToElement() != nullptr) {
        index.forget(node);
        node->Parent()->RemoveChild(node);
    }
}

} // namespace

// Builds the dynamic style of a channel from the merged style szStyle into p_objDoc: for each
// command the ISP lists, its default goes into the element's "value" and the combo items it does
// not allow are removed; the placeholders 10 and 11 are removed under their show flags.
// A command whose range cannot be read is skipped: the range record would still hold the previous
// command's data. Failures are reported; returns SNS_SUCCESS.
int getDnaStyle(int p_channelID, const char* szStyle, TiXmlDocument& p_objDoc, bool p_bShowWDRFalg,
                stylexml::Source p_eSource)
{
    ia_dynamic_params_cmds_st dnaCmdList;
    std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    if (!SNS_ASSERT(
            SNS_SUCCESS ==
                ia_ioctrl_v2(p_channelID - 1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &dnaCmdList),
            "SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
            "(void*)(&dnaCmdList))")) {
        std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    }
    if (dnaCmdList.cmd_cnt > IA_DYNAMIC_CMDS_MAX) {
        SNS_WARN("ISP lists %u dynamic commands, only %d are read\n", dnaCmdList.cmd_cnt,
                 IA_DYNAMIC_CMDS_MAX);
        dnaCmdList.cmd_cnt = IA_DYNAMIC_CMDS_MAX;
    }

    SNS_ASSERT(stylexml::parse(p_objDoc, szStyle, SNS_HERE, p_eSource),
               "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)");
    stylexml::IdIndex index(p_objDoc.RootElement());
    SNS_DBG("dnaCmdList.cmd_cnt(%d)\n", static_cast<int>(dnaCmdList.cmd_cnt));

    ia_dynamic_params_attr_st dnaParamList;
    std::memset(&dnaParamList, 0, sizeof(dnaParamList));
    for (int i = 0; i < static_cast<int>(dnaCmdList.cmd_cnt); ++i) {
        const u32 cmd = dnaCmdList.cmd_list[i];
        SNS_DBG("dnaCmdList.cmd_list[%d] = cmd(%d)\n", i, static_cast<int>(cmd));
        if (!SNS_ASSERT(SNS_SUCCESS == ia_ioctrl_v2(p_channelID - 1, static_cast<ia_cmd_e>(cmd),
                                                    IA_CMD_OPT_GET_PARAM_RNAGE, &dnaParamList),
                        "SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, (ia_cmd_e)dnaCmdList.cmd_list[i], "
                        "IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&dnaParamList))")) {
            continue;
        }
        if (takesStyleChoice(cmd)) {
            applyStyleChoice(index, i, cmd, dnaParamList);
        }
        SNS_ASSERT(
            SNS_SUCCESS == applyRange(index, static_cast<int>(cmd), dnaParamList),
            "SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], &dnaParamList)");
    }

    if (p_bShowWDRFalg) {
        deletePlaceholder(index, KEY_EMPTY1);
    }
    if (g_bShoWBeawayFalg) {
        deletePlaceholder(index, KEY_EMPTY2);
    }
    return SNS_SUCCESS;
}

// The dynamic style above as text, into p_strOut (replaced). Returns SNS_SUCCESS.
int getDnaStyle(int p_channelID, const char* szStyle, std::string& p_strOut, bool p_bShowWDRFalg)
{
    return getDnaStyle(p_channelID, szStyle, p_strOut, p_bShowWDRFalg, stylexml::Source::Foreign);
}

int getDnaStyle(int p_channelID, const char* szStyle, std::string& p_strOut, bool p_bShowWDRFalg,
                stylexml::Source p_eSource)
{
    TiXmlDocument objStyleXmlDoc;
    getDnaStyle(p_channelID, szStyle, objStyleXmlDoc, p_bShowWDRFalg, p_eSource);
    TiXmlPrinter printer;
    objStyleXmlDoc.Accept(&printer);
    p_strOut = printer.CStr();
    return SNS_SUCCESS;
}

// Writes the range's default into "value" of every element with id p_nCmdId under p_pRoot and
// removes their combo items that the range does not allow. Returns 0, or -1 at the first child
// without "index" (the children after it stay as they are).
int doDnaStyle(TiXmlElement* p_pRoot, int p_nCmdId, const ia_dynamic_params_attr_st* p_pParam)
{
    if (p_pRoot == nullptr) {
        return 0;
    }
    if (p_pParam == nullptr) {
        return -1;
    }
    stylexml::IdIndex index(p_pRoot, p_nCmdId);
    return applyRange(index, p_nCmdId, *p_pParam);
}

// Replaces the range's item list by the "index" values of the combo items of the elements with id
// p_nCmdId (the last such element wins); min_val and max_val become the first and last item. At
// most 64 items are taken; more are reported and left out. Returns 0.
int doCustomizeStyle(TiXmlElement* p_pRoot, int p_nCmdId, ia_dynamic_params_attr_st* p_pParam)
{
    if (p_pRoot == nullptr || p_pParam == nullptr) {
        return 0;
    }
    stylexml::IdIndex index(p_pRoot, p_nCmdId);
    takeCustomItems(index, p_nCmdId, *p_pParam);
    return 0;
}

// Sets p_pFound to the last element in document order with id p_nCmdId (untouched when none).
// Returns 0.
int getNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, TiXmlElement*& p_pFound)
{
    if (TiXmlElement* found = stylexml::IdIndex(p_pRoot, p_nCmdId).last(p_nCmdId)) {
        p_pFound = found;
    }
    return 0;
}

// Sets p_nVal to the "value" of the last element with id p_nCmdId that carries one (untouched
// when none). Returns 0.
int getDnaValbyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, int& p_nVal)
{
    stylexml::IdIndex index(p_pRoot, p_nCmdId);
    readValue(index, p_nCmdId, p_nVal);
    return 0;
}

// Removes p_pNode with its subtree from its parent element; an element directly under the
// document stays. Returns -1 when an argument is null, else 0.
int DeleteNode(TiXmlElement* p_pRoot, TiXmlElement* p_pNode)
{
    if (p_pRoot == nullptr || p_pNode == nullptr) {
        return -1;
    }
    TiXmlNode* parent = p_pNode->Parent();
    if (parent != nullptr && parent->ToElement() != nullptr) {
        parent->RemoveChild(p_pNode);
    }
    return 0;
}

// Points the HLC and BLC switches at each other through "enable_list" (they exclude each other in
// the UI). Returns 0.
int ModifyNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId)
{
    stylexml::IdIndex(p_pRoot, p_nCmdId).forEach(p_nCmdId, [p_nCmdId](TiXmlElement* node) {
        if (p_nCmdId == KEY_HLC_SWITCH) {
            node->SetAttribute("enable_list", KEY_BLC_SWITCH);
        } else if (p_nCmdId == KEY_BLC_SWITCH) {
            node->SetAttribute("enable_list", KEY_HLC_SWITCH);
        }
        return stylexml::Step::Skip;
    });
    return 0;
}
