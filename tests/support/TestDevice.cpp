// The device of a test, fuzz target or benchmark: its root, its files, the sample device, the module list.
#include "TestDevice.h"

#include "SampleDevice.h"
#include "SystemInfoParser.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport
{

std::string root()
{
    // The variable is read again on each call, so a root set later by makeTemporaryRoot takes
    // effect at once. An empty value counts as unset: hostPath would otherwise turn "/tmp/x" into
    // the real "/tmp/x".
    const char* value = std::getenv("SENSOR_ROOT");
    if (value == nullptr || *value == '\0') {
        // Never touch the real device folders from a test.
        std::fprintf(stderr, "SENSOR_ROOT is not set; run the tests through ctest\n");
        std::abort();
    }
    return value;
}

std::string hostPath(const std::string& devicePath)
{
    // Plain joining, so devicePath must begin with a slash: root "/tmp/r" and "/tmp/x" give
    // "/tmp/r/tmp/x". The path operator / would drop the root in front of an absolute path.
    return root() + devicePath;
}

bool makeTemporaryRoot(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable copy that ends in a NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    return setenv("SENSOR_ROOT", name.data(), 1) == 0;
}

bool createDeviceFolders()
{
    std::string why;
    if (!sampledevice::createDeviceFolders(root(), why)) {
        fail(why);
        return false;
    }
    return true;
}

void cleanRoot()
{
    // Errors land in ec and are ignored. The root is created first, so that the iterator has a
    // folder to open; only its entries are deleted, not the root itself.
    std::error_code ec;
    fs::create_directories(root(), ec);
    for (const auto& entry : fs::directory_iterator(root(), ec)) {
        fs::remove_all(entry.path(), ec);
    }
    createDeviceFolders();
}

void writeFile(const std::string& devicePath, const std::string& content)
{
    std::error_code ec;
    // ofstream does not create folders; without this step the open would fail and nothing would be
    // written.
    fs::create_directories(fs::path(hostPath(devicePath)).parent_path(), ec);
    std::ofstream out(hostPath(devicePath), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const std::string& devicePath)
{
    // A missing file gives an empty text, the same as an empty file; fileExists tells the two
    // apart.
    std::ifstream in(hostPath(devicePath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& devicePath)
{
    return fs::exists(hostPath(devicePath));
}

void removeFile(const std::string& devicePath)
{
    std::error_code ec;
    fs::remove(hostPath(devicePath), ec);
}

bool installSampleDevice(const std::string& kind)
{
    std::string why;
    // SENSOR_SOURCE_DIR must be a string literal, as it is joined with "/device" at compile time.
    if (!sampledevice::install(SENSOR_SOURCE_DIR "/device", root(), kind, why)) {
        fail(why);
        return false;
    }
    return true;
}

void setDebugFlags(const std::string& content)
{
    if (content.empty()) {
        removeFile("/tmp/Debug.sign");
    } else {
        writeFile("/tmp/Debug.sign", content);
    }
}

bool readModules(std::vector<ModuleConfigure>& out)
{
    MachineInfo info;
    // The machine file comes first because its model and code choose the list's entries. The list
    // is parsed even if this fails, and out is replaced in either case.
    const bool bMachine = SystemInfoParser::parseMachineInfo(hostPath(sampledevice::kMachineInfoPath), info);
    std::list<ModuleConfigure> list;
    const bool bList = ModuleConfigureParser::parse(hostPath(sampledevice::kModuleListPath),
                                                    info.getHardwareModel(), info.getHardwareCode(), list);
    out.assign(list.begin(), list.end());
    return bMachine && bList;
}

std::vector<ModuleConfigure> modules()
{
    std::vector<ModuleConfigure> list;
    readModules(list);
    return list;
}

ModuleConfigure firstModule()
{
    const std::vector<ModuleConfigure> list = modules();
    return list.empty() ? ModuleConfigure() : list.front();
}

} // namespace testsupport
