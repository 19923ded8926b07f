// The sample device tree of the checkout, installed into a device root for tests, tools and benchmarks.
#pragma once

#include <string>

namespace sampledevice
{

// Device paths of the two machine files a sample kind brings.
constexpr char kMachineInfoPath[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr char kModuleListPath[] = "/hd1/moduleConfig/moduleConfig.xml";

// Creates the folders the library expects on a camera under root; the sample tree does not carry
// the empty ones. False with a reason when one cannot be made.
bool createDeviceFolders(const std::string& root, std::string& why);

// Copies <sampleDir>/tree and the machine files of <sampleDir>/machines/<kind> (ipc, dome, lpr,
// thermal) into root, over what is there, and creates the device folders. False with a reason.
bool install(const std::string& sampleDir, const std::string& root, const std::string& kind,
             std::string& why);

} // namespace sampledevice
