// Shared set-up of the fuzz targets: a private device root, the flag file, input splitting.
#include "FuzzSupport.h"

#include "SampleDevice.h"

#include "VelmarTime.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>


namespace fuzzsupport
{

const char kPartSeparator[] = "\n----\n";

namespace
{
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
    std::string why;
    if (!sampledevice::createDeviceFolders(rootFolder(), why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::abort();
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
    std::string why;
    return sampledevice::install(SENSOR_SOURCE_DIR "/device", rootFolder(), kind, why);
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
