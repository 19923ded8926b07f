// Private forms of the system configuration and the style merge that also tell whether the style
// documents parsed whole: a start whose layout came from a damaged style must not save over the
// values stored under the whole layout.
#pragma once

#include "ISensorTypes.h"

#include <string>

class MachineInfo;
class ModuleConfigure;
struct ModuleConfig;
struct SysConfig;

// Device path of the merged style that mergeStyle writes for a channel and the text interface reads.
std::string mergedStyleFile(int p_nChannelID);

// mergeStyle; p_bWhole is false when the base style, or a diversity text that is not empty, did not
// parse whole.
int mergeStyle(int p_nChannelID, const ModuleConfig* moduleConfig, char** ui_style,
               const char* ui_styleDiversity, bool& p_bWhole);

// initSysConf; p_bStyleWhole as for mergeStyle, false also when the base style could not be read;
// p_objMachineInfo gets the machine information it read, so a start reads it once.
int initSysConf(int p_nChannelID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf,
                bool& p_bStyleWhole, MachineInfo& p_objMachineInfo);
