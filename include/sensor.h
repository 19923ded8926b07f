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

// "max_scheme" of the detail text may be 1 to kMaxSchemeSum; 0 or more than 16 is refused with a
// report and kDefaultSchemeSum is used. Every scheme costs a parameter array and a file, so a
// corrupt detail text must not size them.
constexpr u32 kMaxSchemeSum = 16;
constexpr u32 kDefaultSchemeSum = 4;

SNS_API int initSysConf(int p_nChannelID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf);
SNS_API void uinitSysConf(SysConfig* p_stSysConf);
