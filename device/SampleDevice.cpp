// The sample device tree of the checkout, installed into a device root for tests, tools and benchmarks.
#include "SampleDevice.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace sampledevice
{

namespace
{
// Checks a sample device's sources, creates these folders under the root, then copies the shared
// tree and lastly the two files of the chosen kind. Each step stops the install on failure, and
// what earlier steps wrote stays in place.
const char* const kDeviceFolders[] = {
    "/mnt/mtd/log",
    "/mnt/mtd/code/config_file",
    "/mnt/mtd/code/factory_setting",
    "/mnt/mtd/hd1/program/config",
    "/tmp",
    "/hd1/moduleConfig/sensorConfig/style",
    "/hd1/moduleConfig/sensorConfig/styleDiversity",
};
} // namespace

bool createDeviceFolders(const std::string& root, std::string& why)
{
    for (const char* folder : kDeviceFolders) {
        std::error_code ec;
        // Joined as text, since the path operator / would drop root before an absolute folder:
        // "/r" and "/tmp" give "/r/tmp". Existing folders are no error, so a repeated install
        // passes.
        fs::create_directories(root + folder, ec);
        if (ec) {
            why = "cannot create " + root + folder + ": " + ec.message();
            return false;
        }
    }
    return true;
}

bool install(const std::string& sampleDir, const std::string& root, const std::string& kind, std::string& why)
{
    const fs::path sample(sampleDir);
    const fs::path machine = sample / "machines" / kind;
    std::error_code ec;
    // Checked before anything is written, so an unknown kind leaves root untouched; a failed
    // lookup counts as missing.
    if (!fs::is_directory(sample / "tree", ec) || !fs::exists(machine / "machineinfo.ini", ec) ||
        !fs::exists(machine / "moduleConfig.xml", ec)) {
        why = "the sample device " + kind + " is missing in " + sample.string();
        return false;
    }
    if (!createDeviceFolders(root, why)) {
        return false;
    }
    fs::copy(sample / "tree", root, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        why = "cannot copy the sample device tree into " + root + ": " + ec.message();
        return false;
    }
    // Copied after the tree, so the kind's own file replaces one the tree brought.
    fs::copy_file(machine / "machineinfo.ini", root + kMachineInfoPath, fs::copy_options::overwrite_existing,
                  ec);
    // A successful second copy would clear ec and hide the first failure.
    if (!ec) {
        fs::copy_file(machine / "moduleConfig.xml", root + kModuleListPath,
                      fs::copy_options::overwrite_existing, ec);
    }
    if (ec) {
        why = "cannot copy the " + kind + " machine into " + root + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace sampledevice
