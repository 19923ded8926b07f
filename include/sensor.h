// System configuration of one channel: module copy, scheme count, device family and merged style.
#pragma once

#include "ISensorTypes.h"

class ModuleConfigure;

// The channel's copy of the host's module configuration.
struct ModuleConfig {
    u32 nModuleId;
    char szReserved1[32];
    char szReserved2[10];
    char szParameters[256];
    char szDetail[512]; // "(name=value)" fields, searched by getDetailFieldToStr/Tou32
};

struct UIResourceEntry {
    s32 nId;
    char szReserved[32];
    char* szLanguageFile; // heap text owned by the entry
    char* szCommonFile;   // heap text owned by the entry
};

struct SysConfig {
    ModuleConfig moduleConfig;
    u32 nSchemeSum; // user schemes; the controller keeps nSchemeSum + 1 arrays, the last the factory set
    u32 nUIResourceSum;
    UIResourceEntry* pstUIResource;
    char* szUIStyle; // merged style text, malloc-family heap block owned by the record
    s32 nDeviceType;
};

// "max_scheme" of the detail text: the number of user schemes, 1 to kMaxSchemeSum. Every scheme
// costs a parameter array in memory and a scheme file in the device's flash, each of at most 160
// pairs of 8 bytes (1280 bytes), and a first start creates every file with a crash-safe save. At
// the cap a channel's arrays take 83,200 bytes (with the factory set) and its files 81,920 bytes,
// small beside a camera's memory and its configuration partition, so a corrupt detail text cannot
// size them beyond that. A larger count is clamped to the cap, reported with the schemes not kept;
// 0, or a value that is no count (no digits, a sign), is reported and kDefaultSchemeSum is used.
constexpr u32 kMaxSchemeSum = 64;
constexpr u32 kDefaultSchemeSum = 4;

SNS_API int initSysConf(int p_nChannelID, const ModuleConfigure& p_objModuleConfigure,
                        SysConfig* p_stSysConf);
SNS_API void uinitSysConf(SysConfig* p_stSysConf);
