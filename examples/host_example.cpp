// Smallest host of the library: starts channel 1, sets the brightness, reads it back and stops.
//
// Off the camera, run it with SENSOR_ROOT naming a folder that holds a device tree (machine
// information, module list, style files); on a camera SENSOR_ROOT is unset and the real device
// paths are used. Exit status 0 when the value read back is the value set.
#include "ISensorController.h"
#include "ModuleConfigure.h"
#include "SystemInfoParser.h"
#include "VideoStreamModule.h"

#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

namespace
{

constexpr int kChannel = 1;
constexpr int kKeyBrightness = 34;
constexpr int kBrightness = 63;

// The host's video side; this one only shows what the controller tells it.
class ExampleVideo : public VideoStreamModule
{
  public:
    int getAVStreamParams(std::vector<AVStreamParam>&) const override { return 0; }
    int notifySensorParam(int channel, int key, int value) const override
    {
        std::printf("video side: channel %d key %d value %d\n", channel, key, value);
        return 0;
    }
    int getLimitedFramesWDRModeParam(int, LimitedFramesWDRModeParam&) const override { return 0; }
    bool isStreamBusy() const override { return false; }
};

// The host names device files itself; off the camera they sit under SENSOR_ROOT like the library's.
std::string devicePath(const char* path)
{
    const char* root = std::getenv("SENSOR_ROOT");
    return std::string(root != nullptr ? root : "") + path;
}

// The module configuration of this machine, as the host reads it from the module list.
bool loadModule(ModuleConfigure& module)
{
    MachineInfo machine;
    if (!SystemInfoParser::parseMachineInfo(devicePath("/mnt/mtd/code/factory_setting/machineinfo.ini"),
                                            machine)) {
        std::fprintf(stderr, "host_example: no machine information\n");
        return false;
    }
    std::list<ModuleConfigure> modules;
    if (!ModuleConfigureParser::parse(devicePath("/hd1/moduleConfig/moduleConfig.xml"),
                                      machine.getHardwareModel(), machine.getHardwareCode(), modules) ||
        modules.empty()) {
        std::fprintf(stderr, "host_example: no module for %s/%s\n", machine.getHardwareModel().c_str(),
                     machine.getHardwareCode().c_str());
        return false;
    }
    module = modules.front();
    return true;
}

} // namespace

int main()
{
    ModuleConfigure module;
    if (!loadModule(module)) {
        return 1;
    }

    ExampleVideo video;
    ISensorController controller;
    controller.setChannelID(kChannel);
    controller.setVideoStreamModule(&video);
    if (!controller.init(module) || !controller.getSensorStatus()) {
        std::fprintf(stderr, "host_example: channel %d did not start\n", kChannel);
        return 1;
    }

    int status = 0;
    const int result = controller.setParameter(kKeyBrightness, kBrightness, true);
    int value = -1;
    if (result != SNS_SUCCESS) {
        std::fprintf(stderr, "host_example: setting brightness failed (%d)\n", result);
        status = 1;
    } else if (!controller.getParameter(kKeyBrightness, value) || value != kBrightness) {
        std::fprintf(stderr, "host_example: brightness reads back as %d, set %d\n", value, kBrightness);
        status = 1;
    } else {
        std::printf("host_example: channel %d brightness %d\n", kChannel, value);
    }

    controller.uinit();
    return status;
}
