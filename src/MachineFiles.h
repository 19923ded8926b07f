// Private: the machine's own description files, read through the host's parsers.
#pragma once

#include "DevicePath.h"
#include "RegularFile.h"

#include "ModuleConfigure.h"
#include "SystemInfoParser.h"

#include <list>
#include <string>

namespace machinefiles
{

constexpr char kMachineInfoFile[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr char kModuleListFile[] = "/hd1/moduleConfig/moduleConfig.xml";

// The host's parsers open by name and would wait on a FIFO: only regular files are handed to them.

// The machine information into p_rInfo; false when it is no regular file or the parser refuses it.
inline bool readMachineInfo(MachineInfo& p_rInfo)
{
    const std::string strInfo = devpath::map(kMachineInfoFile);
    return regularfile::isRegular(strInfo) && SystemInfoParser::parseMachineInfo(strInfo, p_rInfo);
}

// Appends the modules of the module list made for this hardware model and code.
inline void readModules(const MachineInfo& p_objInfo, std::list<ModuleConfigure>& p_rModules)
{
    const std::string strModules = devpath::map(kModuleListFile);
    if (regularfile::isRegular(strModules)) {
        ModuleConfigureParser::parse(strModules, p_objInfo.getHardwareModel(), p_objInfo.getHardwareCode(),
                                     p_rModules);
    }
}

} // namespace machinefiles
