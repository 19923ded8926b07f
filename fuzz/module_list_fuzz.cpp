// Fuzz target: the module-list parser, and the system configuration built from its entries.
#include "FuzzSupport.h"
#include "ModuleConfigure.h"
#include "sensor.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>

namespace
{
// Copies of host texts must stay inside their fixed fields, terminated.
void checkRecord(const SysConfig& config)
{
    if (strnlen(config.moduleConfig.szDetail, sizeof(config.moduleConfig.szDetail)) ==
            sizeof(config.moduleConfig.szDetail) ||
        strnlen(config.moduleConfig.szParameters, sizeof(config.moduleConfig.szParameters)) ==
            sizeof(config.moduleConfig.szParameters) ||
        std::strcmp(config.moduleConfig.szReserved2, "xxx") != 0 || config.nSchemeSum > kMaxSchemeSum) {
        std::abort();
    }
}

void build(const ModuleConfigure& module)
{
    // Heap record of exactly its size, so a copy running past it is an overrun.
    std::unique_ptr<SysConfig> config(new SysConfig());
    initSysConf(1, module, config.get());
    checkRecord(*config);
    uinitSysConf(config.get());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    fuzzsupport::installSampleDevice("ipc");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzzsupport::split(data, size, 3);
    const std::string path = "/hd1/moduleConfig/moduleConfig.xml";
    fuzzsupport::writeFile(path, parts[2]);
    std::list<ModuleConfigure> modules;
    ModuleConfigureParser::parse(fuzzsupport::hostPath(path), parts[0], parts[1], modules);
    int built = 0;
    for (const ModuleConfigure& module : modules) {
        if (++built > 2) {
            break;
        }
        build(module);
    }
    // The whole text as a detail text too: long, unterminated and repeated fields.
    ModuleConfigure raw;
    raw.setDetail(parts[2]);
    raw.setParameters(parts[0]);
    build(raw);
    return 0;
}
