// Text parameter interface: pair texts and item texts in, pair texts out, and the sensor check.
#include "ISensorController.h"
#include "SensorFile.h"
#include "SensorKeyVal.h"

#include "ControllerLock.h"
#include "DevicePath.h"
#include "KeyCodes.h"
#include "RegularFile.h"
#include "SensorReport.h"
#include "StyleLoad.h"
#include "StyleXml.h"

#include "StringHandler.h"
#include "isp.h"

#include <tinyxml.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr char kReportUnit[] = "ISensorController";

constexpr int kSensorCheckReadItem = 2; // second item 2 asks for a read
constexpr size_t kSensorCheckItems = 3;

// The failure line of the item-text readers, on standard output without a level.
void printItemTextFailure(int p_nLine, const std::string& p_strText)
{
    std::printf("%s%d getParameters fail p_strIds = %s \n", kReportUnit, p_nLine, p_strText.c_str());
}

// Loads the merged style file into p_objDoc with the nesting bound of the style documents: the file
// lies in /tmp, where anything may have changed it since the merge wrote it, and TinyXML's own file
// reader parses without a bound, recursively. false when the file is missing, empty, unreadable,
// not a regular file or a link, nests too deep or does not parse.
bool loadMergedStyle(const std::string& p_strDevicePath, TiXmlDocument& p_objDoc,
                     const report::Origin& reportOrigin)
{
    regularfile::File objFile;
    if (!objFile.openRead(devpath::map(p_strDevicePath), regularfile::Links::Refuse)) {
        return false;
    }
    const INT64 nLength = objFile.length();
    if (nLength <= 0 || nLength > INT_MAX) {
        return false;
    }
    std::string strText(static_cast<size_t>(nLength), '\0');
    if (objFile.read(&strText[0], static_cast<u32>(nLength)) != nLength) {
        return false;
    }
    return stylexml::parse(p_objDoc, strText.c_str(), SNS_ON_BEHALF(reportOrigin));
}
} // namespace

int ISensorController::setParameters(const std::string& p_strParameters, bool p_bRecord)
{
    ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    // The scratch array may be the one the notifying operation walks.
    if (objLock.refusedWhenNested(__func__)) {
        return -1;
    }
    SNS_DBG("p_Parameters1111111111(%s)\n", p_strParameters.c_str());
    u32 nCount = 0;
    // The scratch array holds m_nKeyValSum pairs (none before init), so no text can overrun it.
    keyval_str2st(p_strParameters, m_pstKeyValTmp, &nCount, m_pstKeyValTmp == nullptr ? 0 : m_nKeyValSum);
    return setParameters(m_pstKeyValTmp, nCount, p_bRecord);
}

// Item text "(a,b,...)": true with the items when it begins with "(", its first ")" is its last
// character and something stands between them.
bool ISensorController::parseSensorParameter(const std::string& text, std::vector<std::string>& items)
{
    if (text.size() < 3 || text.front() != '(') {
        return false; // also "" and "()"
    }
    const size_t nClose = text.find(')');
    if (nClose != text.size() - 1) {
        return false; // no ")" at all, or text after the first one
    }
    StringHandler::split(text.substr(1, text.size() - 2), items, ",");
    return !items.empty();
}

bool ISensorController::getParameters(const std::string& p_strIds, std::string& out)
{
    std::vector<std::string> items;
    if (!parseSensorParameter(p_strIds, items)) {
        printItemTextFailure(__LINE__, p_strIds);
        return false;
    }
    out.clear();
    for (const std::string& item : items) {
        const int nKey = std::atoi(item.c_str());
        int nValue = 0;
        if (getParameter(nKey, nValue)) {
            const KeyVal stPair = {static_cast<u32>(nKey), static_cast<u32>(nValue)};
            keyval_st2str(out, &stPair, 1);
        }
    }
    std::printf("@@ out_Parameters = %s @@\n", out.c_str());
    return true;
}

bool ISensorController::getAllParameters(std::string& out)
{
    ControllerLock objLock(m_objMutex, m_nLockState, kReportUnit, __LINE__);
    const int nCurScheme = m_nCurScheme;
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    if (m_ppUserKeyVal == nullptr || nCurScheme < 0 || static_cast<u32>(nCurScheme) > nSchemeSum) {
        SNS_ERR("no active record (not initialised), m_nCurScheme(%d)\n", nCurScheme);
        return false;
    }

    const std::string strStyleFile = mergedStyleFile(m_nCameraID);
    TiXmlDocument objStyleXmlDoc;
    const bool bLoaded = loadMergedStyle(strStyleFile, objStyleXmlDoc, SNS_HERE);
    SNS_ASSERT(bLoaded, "objStyleXmlDoc.LoadFile(filename, TIXML_ENCODING_UTF8)");

    int nMaxShutter = stylexml::kOwnShutterListBase;
    int nLookup = SNS_SUCCESS;
    // An empty document has no root: the value stays at the mark, as for a style without KEY_MAX_SHUTTER.
    if (TiXmlElement* pRoot = objStyleXmlDoc.RootElement()) {
        nLookup = getDnaValbyCmdId(pRoot, KEY_MAX_SHUTTER, nMaxShutter);
    }

    KeyVal* pActive = m_ppUserKeyVal[nCurScheme];
    if (nLookup != SNS_SUCCESS || nMaxShutter < stylexml::kOwnShutterListBase) {
        // The corrections stay in the active record; they are saved only by a later flush.
        SNS_ASSERT(
            SNS_SUCCESS == keyval_correct(m_nCameraID - 1, pActive, m_nKeyValSum),
            "SNS_SUCCESS == keyval_correct(m_nCameraID - 1, m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum)",
            "m_nCurScheme(%d) m_nKeyValSum(%d)\n", nCurScheme, m_nKeyValSum);
        keyval_st2str(out, pActive, m_nKeyValSum);
        return true;
    }

    if (static_cast<u32>(nCurScheme) >= nSchemeSum) {
        return true; // the factory set has no file
    }
    const std::string szTmp = schemeFileName(nCurScheme);
    u32 nRead = 0;
    SNS_ASSERT(SNS_SUCCESS == keyValFromFile(szTmp.c_str(), m_pstKeyValTmp, m_nKeyValSum, &nRead),
               "SNS_SUCCESS == keyValFromFile(szTmp, m_pstKeyValTmp, m_nKeyValSum)",
               "szTmp(%s), m_nKeyValSum(%d)\n", szTmp.c_str(), m_nKeyValSum);
    // Only the records the file gave: the rest of the scratch array holds an earlier call's pairs.
    keyval_st2str(out, m_pstKeyValTmp, nRead < m_nKeyValSum ? nRead : m_nKeyValSum);
    return true;
}

int ISensorController::SensorCheck(std::string& text)
{
    std::vector<std::string> items;
    if (!parseSensorParameter(text, items) || items.size() < kSensorCheckItems) {
        printItemTextFailure(__LINE__, text);
        return 0;
    }
    u32 record[4] = {static_cast<u32>(std::atoi(items[0].c_str())),
                     static_cast<u32>(std::atoi(items[1].c_str())),
                     static_cast<u32>(std::atoi(items[2].c_str())), 0};
    const bool bRead = static_cast<int>(record[1]) == kSensorCheckReadItem;
    const int nRet =
        ia_ioctrl_v2(m_nCameraID - 1, IA_CMD_SENSOR_CHECK, bRead ? IA_CMD_OPT_GET : IA_CMD_OPT_SET, record);
    if (bRead) {
        text = std::to_string(static_cast<int>(record[3]));
    }
    return nRet;
}
