// Dynamic style: the merged style edited to the ISP's live defaults and allowed combo items.
#include "SensorFile.h"

#include "DynamicStyleDoc.h"
#include "ISensorController.h"
#include "KeyCodes.h"
#include "SensorReport.h"
#include "StyleXml.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// What a search for one id does at each element it reaches (an element carrying the id, not
// inside another with the same id). The searches over the whole tree (the exported functions) and
// over the index of getDnaStyle share them.

// Their reports name the exported function whose step they are, whichever search runs them.
constexpr report::Origin kRangeStep{"doDnaStyle", nullptr};
constexpr report::Origin kCustomListStep{"doCustomizeStyle", nullptr};

// The range's default into "value", and the combo items the range does not allow removed; Stop at
// the first child without "index", with result -1. removing is told of each child before it goes.
template <typename Removing>
stylexml::Step applyRange(TiXmlElement* node, int cmd, const ia_dynamic_params_attr_st& range, int& result,
                          Removing removing)
{
    const report::Origin& reportOrigin = kRangeStep;
    SNS_DBG_AT(kReportUnit, reportOrigin, "_________________cmd(%d) default(%d)__________________\n", cmd,
               static_cast<int>(range.def_val));
    node->SetAttribute("value", static_cast<int>(range.def_val));
    TiXmlElement* child = node->FirstChildElement();
    while (child != nullptr) {
        TiXmlElement* next = child->NextSiblingElement();
        const char* index = child->Attribute("index");
        if (index == nullptr) {
            result = -1;
            return stylexml::Step::Stop;
        }
        if (!isAllowed(range, std::atoi(index))) {
            SNS_DBG_AT(kReportUnit, reportOrigin, "_________________delete comboitem(%s)__________________\n",
                       index);
            removing(child);
            node->RemoveChild(child);
        }
        child = next;
    }
    return stylexml::Step::Skip;
}

void takeCustomItems(const TiXmlElement* node, int cmd, ia_dynamic_params_attr_st& range)
{
    const report::Origin& reportOrigin = kCustomListStep;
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
        SNS_WARN_AT(kReportUnit, reportOrigin, "id %d: %u combo items beyond %d left out\n", cmd, refused,
                    IA_DYNAMIC_ITEMS_MAX);
    }
    range.items_cnt = count;
    if (count > 0) {
        range.min_val = range.item[0];
        range.max_val = range.item[count - 1];
    }
}

void readValue(const TiXmlElement* node, int& value)
{
    const char* text = node->Attribute("value");
    if (text != nullptr) {
        value = std::atoi(text);
    }
}

// Calls visit (returning Skip or Stop) on each element a search for id reaches, in document order.
template <typename Visit> void forEachWithId(TiXmlElement* root, int id, Visit visit)
{
    stylexml::walk(root, [&](TiXmlElement* node) {
        return stylexml::hasId(node, id) ? visit(node) : stylexml::Step::Descend;
    });
}

// The elements a search for each id reaches, found in one walk of the document: the dynamic style
// looks up several ids in the same tree, and a walk per id would read every element's "id" again
// each time. Removing an element through the index forgets its subtree.
class IdIndex
{
  public:
    explicit IdIndex(TiXmlElement* root)
    {
        if (root == nullptr) {
            return;
        }
        struct Open {
            TiXmlElement* element;
            bool hasId;
            int id;
        };
        std::vector<Open> path; // the element and its open ancestors
        TiXmlElement* node = root;
        while (node != nullptr) {
            const char* text = node->Attribute("id");
            const int id = text != nullptr ? std::atoi(text) : 0;
            if (text != nullptr && std::none_of(path.begin(), path.end(), [id](const Open& open) {
                    return open.hasId && open.id == id;
                })) {
                m_vecEntries.push_back({id, node});
            }
            path.push_back({node, text != nullptr, id});
            node = node->FirstChildElement();
            while (node == nullptr && !path.empty()) {
                TiXmlElement* done = path.back().element;
                path.pop_back();
                node = done != root ? done->NextSiblingElement() : nullptr;
                if (done == root) {
                    path.clear();
                }
            }
        }
        // Grouped by id, each group still in document order.
        std::stable_sort(m_vecEntries.begin(), m_vecEntries.end(),
                         [](const Entry& a, const Entry& b) { return a.id < b.id; });
    }

    template <typename Visit> void forEach(int id, Visit visit)
    {
        for (Entry* entry = first(id); entry != end() && entry->id == id; ++entry) {
            if (entry->element != nullptr && visit(entry->element) == stylexml::Step::Stop) {
                return;
            }
        }
    }

    // The last element a search for id reaches, null when none.
    TiXmlElement* last(int id)
    {
        TiXmlElement* found = nullptr;
        forEach(id, [&found](TiXmlElement* node) {
            found = node;
            return stylexml::Step::Skip;
        });
        return found;
    }

    // Takes node and its subtree out of the index; call before the document deletes them.
    void forget(TiXmlElement* node)
    {
        stylexml::walk(node, [this](TiXmlElement* gone) {
            const char* text = gone->Attribute("id");
            if (text != nullptr) {
                const int id = std::atoi(text);
                for (Entry* entry = first(id); entry != end() && entry->id == id; ++entry) {
                    if (entry->element == gone) {
                        entry->element = nullptr;
                    }
                }
            }
            return stylexml::Step::Descend;
        });
    }

  private:
    struct Entry {
        int id;
        TiXmlElement* element;
    };
    Entry* first(int id)
    {
        const auto found = std::lower_bound(m_vecEntries.begin(), m_vecEntries.end(), id,
                                            [](const Entry& entry, int key) { return entry.id < key; });
        return m_vecEntries.data() + (found - m_vecEntries.begin());
    }
    Entry* end() { return m_vecEntries.data() + m_vecEntries.size(); }

    std::vector<Entry> m_vecEntries;
};

// The style's own value may pick the default among the ISP's items, or (maximum shutter) the
// style's own option list.
void applyStyleChoice(IdIndex& index, int position, u32 cmd, ia_dynamic_params_attr_st& dnaParamList)
{
    int nVal = 0;
    index.forEach(static_cast<int>(cmd), [&nVal](TiXmlElement* node) {
        readValue(node, nVal);
        return stylexml::Step::Skip;
    });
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
        index.forEach(KEY_MAX_SHUTTER, [&dnaParamList](TiXmlElement* node) {
            takeCustomItems(node, KEY_MAX_SHUTTER, dnaParamList);
            return stylexml::Step::Skip;
        });
        dnaParamList.def_val = static_cast<u32>(nVal - stylexml::kOwnShutterListBase);
    }
}

// doDnaStyle through the index.
int applyRange(IdIndex& index, int cmd, const ia_dynamic_params_attr_st& range)
{
    int result = 0;
    index.forEach(cmd, [&](TiXmlElement* node) {
        return applyRange(node, cmd, range, result, [&index](TiXmlElement* child) { index.forget(child); });
    });
    return result;
}

void deletePlaceholder(IdIndex& index, int id)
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
    IdIndex index(p_objDoc.RootElement());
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
    int nResult = 0;
    forEachWithId(p_pRoot, p_nCmdId, [&](TiXmlElement* node) {
        return applyRange(node, p_nCmdId, *p_pParam, nResult, [](TiXmlElement*) {});
    });
    return nResult;
}

// Replaces the range's item list by the "index" values of the combo items of the elements with id
// p_nCmdId (the last such element wins); min_val and max_val become the first and last item. At
// most 64 items are taken; more are reported and left out. Returns 0.
int doCustomizeStyle(TiXmlElement* p_pRoot, int p_nCmdId, ia_dynamic_params_attr_st* p_pParam)
{
    if (p_pRoot == nullptr || p_pParam == nullptr) {
        return 0;
    }
    forEachWithId(p_pRoot, p_nCmdId, [&](TiXmlElement* node) {
        takeCustomItems(node, p_nCmdId, *p_pParam);
        return stylexml::Step::Skip;
    });
    return 0;
}

// Sets p_pFound to the last element in document order with id p_nCmdId (untouched when none).
// Returns 0.
int getNodebyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, TiXmlElement*& p_pFound)
{
    forEachWithId(p_pRoot, p_nCmdId, [&](TiXmlElement* node) {
        p_pFound = node;
        return stylexml::Step::Skip;
    });
    return 0;
}

// Sets p_nVal to the "value" of the last element with id p_nCmdId that carries one (untouched
// when none). Returns 0.
int getDnaValbyCmdId(TiXmlElement* p_pRoot, int p_nCmdId, int& p_nVal)
{
    forEachWithId(p_pRoot, p_nCmdId, [&](TiXmlElement* node) {
        readValue(node, p_nVal);
        return stylexml::Step::Skip;
    });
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
    forEachWithId(p_pRoot, p_nCmdId, [&](TiXmlElement* node) {
        if (p_nCmdId == KEY_HLC_SWITCH) {
            node->SetAttribute("enable_list", KEY_BLC_SWITCH);
        } else if (p_nCmdId == KEY_BLC_SWITCH) {
            node->SetAttribute("enable_list", KEY_HLC_SWITCH);
        }
        return stylexml::Step::Skip;
    });
    return 0;
}
