// Factory parameter set: one pair per parameter element of the dynamic style, in document order.
#include "SensorFile.h"

#include "DynamicStyleDoc.h"
#include "SensorReport.h"
#include "StyleXml.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr char kReportUnit[] = "SensorFile";
} // namespace

// Appends a pair for every element of the subtree that carries both "id" and "value" (atoi of
// each), depth first in document order, at *p_pnKeyValNum, which grows by one per pair. The count
// never passes p_nCapacity: elements beyond it are refused with a report and the result is -1.
// Otherwise returns 0; a null root adds nothing.
int style2KeyVal(TiXmlElement* p_pRoot, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity)
{
    if (p_pRoot == nullptr) {
        return 0;
    }
    if (p_pnKeyValNum == nullptr || (p_pKeyVal == nullptr && p_nCapacity > 0)) {
        return -1;
    }
    u32 refused = 0;
    stylexml::walk(p_pRoot, [&](TiXmlElement* node) {
        // One pass over the attributes finds both (the first of each name, as Attribute would).
        const char* id = nullptr;
        const char* value = nullptr;
        for (const TiXmlAttribute* attr = node->FirstAttribute();
             attr != nullptr && (id == nullptr || value == nullptr); attr = attr->Next()) {
            const char* name = attr->Name();
            if (id == nullptr && std::strcmp(name, "id") == 0) {
                id = attr->Value();
            } else if (value == nullptr && std::strcmp(name, "value") == 0) {
                value = attr->Value();
            }
        }
        if (id != nullptr && value != nullptr) {
            if (*p_pnKeyValNum < p_nCapacity) {
                p_pKeyVal[*p_pnKeyValNum].key = static_cast<u32>(std::atoi(id));
                p_pKeyVal[*p_pnKeyValNum].value = static_cast<u32>(std::atoi(value));
                ++*p_pnKeyValNum;
            } else {
                ++refused;
            }
        }
        return stylexml::Step::Descend;
    });
    if (!SNS_ASSERT(refused == 0, "*p_pnKeyValNum < p_nCapacity",
                    "p_nCapacity(%u): %u parameter elements refused\n", p_nCapacity, refused)) {
        return -1;
    }
    return 0;
}

// The output array is taken to hold kKeyValSumMax pairs, the bound of every start.
int style2KeyVal(TiXmlElement* p_pRoot, KeyVal* p_pKeyVal, u32* p_pnKeyValNum)
{
    return style2KeyVal(p_pRoot, p_pKeyVal, p_pnKeyValNum, kKeyValSumMax);
}

int getFctData(int p_channelID, const char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
               bool p_bShowWDRFalg)
{
    return getFctData(p_channelID, p_szStyle, p_pKeyVal, p_pnKeyValNum, p_bShowWDRFalg, kKeyValSumMax);
}

// Fills p_pKeyVal (room for p_nCapacity pairs) with the factory set of the channel, read from its
// dynamic style, and *p_pnKeyValNum with its size. Failures are reported; returns SNS_SUCCESS.
int getFctData(int p_channelID, const char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
               bool p_bShowWDRFalg, u32 p_nCapacity)
{
    if (p_pnKeyValNum == nullptr) {
        SNS_WARN("getFctData without a count\n");
        return SNS_SUCCESS;
    }
    // The pairs are read from the dynamic document itself: its text would parse back to the same
    // ids and values, at the cost of a serialisation and a second parse.
    TiXmlDocument objDnaStyleDoc;
    SNS_ASSERT(SNS_SUCCESS == getDnaStyle(p_channelID, p_szStyle, objDnaStyleDoc, p_bShowWDRFalg),
               "SNS_SUCCESS == getDnaStyle(p_channelID,p_szStyle, strDnaStyle,p_bShowWDRFalg)");
    // A document without any node has an empty text, which is what fails to load.
    SNS_ASSERT(!objDnaStyleDoc.NoChildren(),
               "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)");
    TiXmlElement* pRootNode = objDnaStyleDoc.RootElement();
    *p_pnKeyValNum = 0;
    const int nResult = style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum, p_nCapacity);
    SNS_ASSERT(SNS_SUCCESS == nResult, "SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)",
               "p_pnKeyValNum(%u)\n", *p_pnKeyValNum);
    return SNS_SUCCESS;
}
