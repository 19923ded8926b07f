// Shared set-up of the fuzz targets: a private device root, the flag file, input splitting.
#include "FuzzSupport.h"

#include "VelmarTime.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzzsupport
{

const char kPartSeparator[] = "\n----\n";

namespace
{
const char* const kDeviceFolders[] = {
    "/mnt/mtd/log",
    "/mnt/mtd/code/config_file",
    "/mnt/mtd/code/factory_setting",
    "/mnt/mtd/hd1/program/config",
    "/tmp",
    "/hd1/moduleConfig/sensorConfig/style",
    "/hd1/moduleConfig/sensorConfig/styleDiversity",
};

std::string rootFolder()
{
    const char* value = std::getenv("SENSOR_ROOT");
    return value == nullptr ? std::string() : std::string(value);
}
} // namespace

void initialise()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    if (rootFolder().empty()) {
        // Never let a fuzz run write to the real device folders.
        char tmpl[] = "/tmp/sensorfuzz-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        setenv("SENSOR_ROOT", tmpl, 1);
    }
    std::error_code ec;
    for (const char* folder : kDeviceFolders) {
        fs::create_directories(hostPath(folder), ec);
    }
    // Level 7 formats every report (their buffers are part of what is fuzzed); 0: never abort.
    const char* level = std::getenv("FUZZ_DEBUG_LEVEL");
    writeFile("/tmp/Debug.sign", std::string(level != nullptr ? level : "7") + "\n0\n");
    VelmarTime::setTimeScale(0);
}

std::string hostPath(const std::string& devicePath)
{
    return rootFolder() + devicePath;
}

void writeFile(const std::string& devicePath, const std::string& content)
{
    std::ofstream out(hostPath(devicePath), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void removeFile(const std::string& devicePath)
{
    ::unlink(hostPath(devicePath).c_str());
}

bool installSampleDevice(const std::string& kind)
{
    const fs::path source(SENSOR_SOURCE_DIR "/device");
    const fs::path machine = source / "machines" / kind;
    if (!fs::exists(source / "tree") || !fs::exists(machine / "machineinfo.ini")) {
        return false;
    }
    std::error_code ec;
    fs::copy(source / "tree", rootFolder(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    fs::copy_file(machine / "machineinfo.ini", hostPath("/mnt/mtd/code/factory_setting/machineinfo.ini"),
                  fs::copy_options::overwrite_existing, ec);
    fs::copy_file(machine / "moduleConfig.xml", hostPath("/hd1/moduleConfig/moduleConfig.xml"),
                  fs::copy_options::overwrite_existing, ec);
    return !ec;
}

std::vector<std::string> split(const uint8_t* data, size_t size, size_t parts)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    const std::string separator(kPartSeparator);
    size_t pos = 0;
    while (out.size() + 1 < parts) {
        size_t next = text.find(separator, pos);
        if (next == std::string::npos) {
            break;
        }
        out.push_back(text.substr(pos, next - pos));
        pos = next + separator.size();
    }
    out.push_back(pos <= text.size() ? text.substr(pos) : std::string());
    out.resize(parts);
    return out;
}

} // namespace fuzzsupport
