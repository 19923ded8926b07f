// System configuration of a channel: module copy, scheme count, device family and merged style.
#include "sensor.h"

#include "DeviceFamily.h"
#include "DevicePath.h"
#include "MachineFiles.h"
#include "RegularFile.h"
#include "SensorFile.h"
#include "SensorReport.h"
#include "StyleFamily.h"
#include "StyleLoad.h"

#include "DeviceType.h"
#include "ModuleConfigure.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr char kReportUnit[] = "sensor";

constexpr char kReservedText[] = "xxx";
constexpr size_t kDetailFieldBytes = 10; // what getDetailFieldToStr may write

constexpr StyleFiles kOrdinaryFiles = {"ordinary", "/hd1/moduleConfig/sensorConfig/style/Style.xml",
                                       "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml"};
constexpr StyleFiles kDomeFiles = {"dome", "/hd1/moduleConfig/sensorConfig/style/Style_dome.xml",
                                   "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity_dome.xml"};
constexpr StyleFiles kThermalFiles = {
    "thermal", "/hd1/moduleConfig/sensorConfig/style/Style_Thermal.xml",
    "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity_Thermal.xml"};

// Device types with the ordinary style; any other type is treated as a dome.
constexpr int kOrdinaryIds[] = {
    DeviceType::IPCAMERA,
    DeviceType::LPR,
    DeviceType::IPP,
    DeviceType::FACE_DETECT,
    DeviceType::THERMAL_DEVICE,
    DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE,
    DeviceType::VEHICLE_DETECT,
    DeviceType::AIMULTI_OBJECT_DETECT,
    DeviceType::HUMAN_TEMPERATURE,
    DeviceType::FISHEYE,
    DeviceType::BINOCULAR_DEVICE,
};

// The accepted device types, in the order the acceptance report names them; one list gives both
// the ids and the report's expression text.
#define SNS_ACCEPTED_DEVICE_TYPES(X, SEP)                                                                    \
    X(IPCAMERA) SEP X(FACE_DETECT)                                                                           \
    SEP X(VEHICLE_DETECT)                                                                                    \
    SEP X(AIMULTI_OBJECT_DETECT)                                                                             \
    SEP X(IPDOME)                                                                                            \
    SEP X(LPR)                                                                                               \
    SEP X(IPP)                                                                                               \
    SEP X(HUMAN_TEMPERATURE)                                                                                 \
    SEP X(THERMAL_DEVICE)                                                                                    \
    SEP X(THERMAL_DOUBLE_SENSOR_DEVICE)                                                                      \
    SEP X(FISHEYE)                                                                                           \
    SEP X(DOMECORE)                                                                                          \
    SEP X(THERMAL_DOUBLE_SENSOR_DOME_DEVICE)                                                                 \
    SEP X(BINOCULAR_DEVICE)                                                                                  \
    SEP X(THERMAL_IPDOME)                                                                                    \
    SEP X(DOMECORE_THERMAL_DEVICE)
#define SNS_DEVICE_TYPE_ID(name) DeviceType::name
#define SNS_DEVICE_TYPE_TEXT(name) "DeviceType::" #name " == p_stSysConf->nDeviceType"
#define SNS_COMMA ,
#define SNS_OR " || "

constexpr int kAcceptedIds[] = {SNS_ACCEPTED_DEVICE_TYPES(SNS_DEVICE_TYPE_ID, SNS_COMMA)};
constexpr char kAcceptedText[] = SNS_ACCEPTED_DEVICE_TYPES(SNS_DEVICE_TYPE_TEXT, SNS_OR);
static_assert(sizeof(kAcceptedIds) / sizeof(kAcceptedIds[0]) == 16, "sixteen accepted device types");

template <size_t N> bool contains(const int (&ids)[N], int id)
{
    for (int known : ids) {
        if (known == id) {
            return true;
        }
    }
    return false;
}

// Copies text into a fixed field, cutting it (reported) when it does not fit with its terminator.
template <size_t N>
void copyField(char (&field)[N], const std::string& text, const char* name,
               const report::Origin& reportOrigin)
{
    size_t length = text.size();
    if (!SNS_ASSERT_AT(kReportUnit, reportOrigin, length < N, "text.size() < sizeof(field)",
                       "%s of %zu characters cut to %zu\n", name, length, N - 1)) {
        length = N - 1;
    }
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// Allocates a zero-filled text of the file's length plus one byte and reads the file into it; a
// file that cannot be read leaves the text empty. Never null unless memory is exhausted.
char* loadText(const char* file, INT64& length, const report::Origin& reportOrigin)
{
    length = getFileLen(file);
    if (length < 0) {
        length = 0;
    }
    char* text = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
    if (text == nullptr) {
        SNS_WARN_AT(kReportUnit, reportOrigin, "no memory for %s (%lld bytes)\n", file,
                    static_cast<long long>(length));
        length = 0;
        text = static_cast<char*>(std::calloc(1, 1));
    }
    return text;
}

// The scheme count of the detail field "max_scheme": its value read as atoi reads it (leading
// blanks, a sign, then digits). Absent gives kDefaultSchemeSum; 0, a negative value or one that is
// no count (no digits) is refused and gives kDefaultSchemeSum; above kMaxSchemeSum it is clamped,
// each reported.
u32 schemeCount(const char* p_szDetail)
{
    char szValue[kDetailFieldBytes] = {};
    if (getDetailFieldToStr(p_szDetail, "max_scheme", szValue) != 0) {
        return kDefaultSchemeSum;
    }
    const char* pDigits = szValue;
    while (std::isspace(static_cast<unsigned char>(*pDigits))) {
        ++pDigits;
    }
    const bool bNegative = *pDigits == '-';
    if (*pDigits == '+' || bNegative) {
        ++pDigits;
    }
    // At most nine digits reach here (the field's value is cut to nine characters).
    const unsigned long nCount = !bNegative && std::isdigit(static_cast<unsigned char>(*pDigits))
                                     ? std::strtoul(pDigits, nullptr, 10)
                                     : 0;
    if (!SNS_ASSERT(nCount >= 1, "nSchemeSum >= 1", "max_scheme(%s) refused, %u schemes used\n", szValue,
                    kDefaultSchemeSum)) {
        return kDefaultSchemeSum;
    }
    if (!SNS_ASSERT(nCount <= kMaxSchemeSum, "nSchemeSum <= kMaxSchemeSum",
                    "max_scheme(%lu) above %u: schemes %u to %lu not kept\n", nCount, kMaxSchemeSum,
                    kMaxSchemeSum, nCount - 1)) {
        return kMaxSchemeSum;
    }
    return static_cast<u32>(nCount);
}

} // namespace

const StyleFiles& chooseFiles(int p_nChannelID, int nDeviceType)
{
    if (devicefamily::isThermalChannel(p_nChannelID, nDeviceType)) {
        return kThermalFiles;
    }
    return contains(kOrdinaryIds, nDeviceType) ? kOrdinaryFiles : kDomeFiles;
}

// Fills the system configuration of channel p_nChannelID from the module configuration, the
// machine information and the device family's style files, ending with the merged style in
// szUIStyle. The scheme count comes from the detail field "max_scheme" (see kMaxSchemeSum). Every failure is
// reported and passed over; returns SNS_SUCCESS.
int initSysConf(int p_nChannelID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf)
{
    bool bStyleWhole = true;
    MachineInfo machineInfo;
    return initSysConf(p_nChannelID, p_objModuleConfigure, p_stSysConf, bStyleWhole, machineInfo);
}

int initSysConf(int p_nChannelID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf,
                bool& p_bStyleWhole, MachineInfo& machineInfo)
{
    p_bStyleWhole = false;
    if (p_stSysConf == nullptr) {
        SNS_WARN("initSysConf without a record\n");
        return SNS_SUCCESS;
    }
    std::memset(p_stSysConf, 0, sizeof(*p_stSysConf));
    ModuleConfig& module = p_stSysConf->moduleConfig;
    std::strcpy(module.szReserved1, kReservedText);
    std::strcpy(module.szReserved2, kReservedText);

    module.nModuleId = static_cast<u32>(p_objModuleConfigure.getModuleId());
    copyField(module.szDetail, p_objModuleConfigure.getDetail(), "detail text", SNS_HERE);
    copyField(module.szParameters, p_objModuleConfigure.getParameters(), "parameters text", SNS_HERE);

    p_stSysConf->nSchemeSum = schemeCount(module.szDetail);

    SNS_ASSERT(
        machinefiles::readMachineInfo(machineInfo),
        "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", machineInfo)");
    p_stSysConf->nDeviceType = machineInfo.getDeviceType();
    SNS_ASSERT(contains(kAcceptedIds, p_stSysConf->nDeviceType), kAcceptedText,
               "machineinfo, devicetype(%d) error, must be 1 or 4 or 8 or 9 or 13\n",
               p_stSysConf->nDeviceType);

    const StyleFiles& files = chooseFiles(p_nChannelID, p_stSysConf->nDeviceType);
    const std::string strStyleFileName = files.style;
    INT64 nStyleLen = 0;
    p_stSysConf->szUIStyle = loadText(strStyleFileName.c_str(), nStyleLen, SNS_HERE);
    const bool bStyleRead =
        SNS_ASSERT(p_stSysConf->szUIStyle != nullptr &&
                       loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, nStyleLen) > 0,
                   "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
                   "getFileLen(strStyleFileName.c_str())) "
                   "> 0");

    const std::string strStyleDivFileName = files.diversity;
    INT64 nDivLen = 0;
    char* ui_styleDiversity = loadText(strStyleDivFileName.c_str(), nDivLen, SNS_HERE);
    const bool bDivRead =
        SNS_ASSERT(ui_styleDiversity != nullptr &&
                       loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, nDivLen) > 0,
                   "loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, "
                   "getFileLen(strStyleDivFileName.c_str())) > 0");
    // A missing or empty document holds no rules; one that is there but cannot be read (a folder,
    // a FIFO) holds rules this start cannot see, as a document that breaks off does.
    const bool bDivWhole = bDivRead || regularfile::isAbsentOrRegular(devpath::map(strStyleDivFileName));

    bool bMergedWhole = false;
    SNS_ASSERT(SNS_SUCCESS == mergeStyle(p_nChannelID, &p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle,
                                         ui_styleDiversity != nullptr ? ui_styleDiversity : "", bMergedWhole),
               "SNS_SUCCESS == mergeStyle(p_nChannelID,&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, "
               "ui_styleDiversity)");
    std::free(ui_styleDiversity);
    p_bStyleWhole = bStyleRead && bDivWhole && bMergedWhole;
    return SNS_SUCCESS;
}

// Releases the texts the record owns: each UI resource entry's file names, then the merged style.
// The resource array itself and the other fields stay; the next initSysConf clears the record.
void uinitSysConf(SysConfig* p_stSysConf)
{
    if (p_stSysConf == nullptr) {
        return;
    }
    if (p_stSysConf->pstUIResource != nullptr) {
        for (u32 i = 0; i < p_stSysConf->nUIResourceSum; ++i) {
            UIResourceEntry& entry = p_stSysConf->pstUIResource[i];
            std::free(entry.szCommonFile);
            std::free(entry.szLanguageFile);
            entry.szCommonFile = nullptr;
            entry.szLanguageFile = nullptr;
        }
    }
    std::free(p_stSysConf->szUIStyle);
    p_stSysConf->szUIStyle = nullptr;
}
