// Fuzz target: the machine-information parser, and a controller built on what it yields.
#include "FuzzSupport.h"
#include "ISensorController.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = "/mnt/mtd/code/factory_setting/machineinfo.ini";
    fuzzsupport::writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    MachineInfo info;
    SystemInfoParser::parseMachineInfo(fuzzsupport::hostPath(path), info);
    (void)info.getHardwareModel().size();

    // The constructor parses the same file; the channel number depends on the device type.
    ISensorController controller;
    controller.setChannelID(2);
    controller.notifyToVideo(34, 1);
    return 0;
}
