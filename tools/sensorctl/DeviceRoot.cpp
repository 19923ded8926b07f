// The device root sensorctl runs the library in: where it is, and making it from the sample device.
#include "DeviceRoot.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace ctl
{

namespace
{

// Folders the library expects on a camera; the sample tree does not carry the empty ones.
const char* const kDeviceFolders[] = {
    "/mnt/mtd/log",
    "/mnt/mtd/code/config_file",
    "/mnt/mtd/code/factory_setting",
    "/mnt/mtd/hd1/program/config",
    "/tmp",
    "/hd1/moduleConfig/sensorConfig/style",
    "/hd1/moduleConfig/sensorConfig/styleDiversity",
};

const fs::path kSampleDevice = fs::path(SENSORCTL_SOURCE_DIR) / "device";
const fs::path kDefaultRoot = fs::path(SENSORCTL_SOURCE_DIR) / "var" / "device";

bool readWhole(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

bool isEmptyFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec) && fs::directory_iterator(path, ec) == fs::directory_iterator();
}

bool copySample(const fs::path& root, const std::string& kind, std::string& why)
{
    const fs::path machine = kSampleDevice / "machines" / kind;
    std::error_code ec;
    if (!fs::is_directory(kSampleDevice / "tree", ec) || !fs::exists(machine / "machineinfo.ini", ec) ||
        !fs::exists(machine / "moduleConfig.xml", ec)) {
        why = "the sample device " + kind + " is missing in " + kSampleDevice.string();
        return false;
    }
    fs::create_directories(root, ec);
    fs::copy(kSampleDevice / "tree", root, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             ec);
    if (ec) {
        why = "cannot copy the sample device tree into " + root.string() + ": " + ec.message();
        return false;
    }
    const fs::path info = hostPath(root.string(), kMachineInfoPath);
    const fs::path modules = hostPath(root.string(), kModuleListPath);
    fs::create_directories(info.parent_path(), ec);
    fs::create_directories(modules.parent_path(), ec);
    fs::copy_file(machine / "machineinfo.ini", info, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        fs::copy_file(machine / "moduleConfig.xml", modules, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) {
        why = "cannot copy the " + kind + " machine into " + root.string() + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace

std::string hostPath(const std::string& root, const std::string& devicePath)
{
    return root + devicePath;
}

bool resolveRoot(const std::string& given, std::string& root, std::string& why)
{
    std::error_code ec;
    fs::path path = given.empty() ? kDefaultRoot : fs::path(given);
    path = fs::absolute(path, ec);
    if (ec) {
        why = "cannot resolve the root " + given + ": " + ec.message();
        return false;
    }
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    if (text == "/") {
        why = "the root cannot be / itself: give a folder of its own";
        return false;
    }
    if (text.find_first_of("'\n") != std::string::npos) {
        why =
            "the root " + text + " holds a quote or a line end, which the library refuses in shell commands";
        return false;
    }
    root = text;
    return true;
}

bool prepareRoot(const std::string& root, const std::string& kind, bool kindGiven, bool fresh, bool& created,
                 std::string& why)
{
    created = false;
    const fs::path base(root);
    const fs::path info = hostPath(root, kMachineInfoPath);
    std::error_code ec;
    const bool isDevice = fs::exists(info, ec);
    if (fs::exists(base, ec) && !fs::is_directory(base, ec)) {
        why = "the root " + root + " is not a folder";
        return false;
    }
    if (!isDevice && fs::exists(base, ec) && !isEmptyFolder(base)) {
        // Never fill or wipe a folder that is not a device root.
        why = "the root " + root + " holds files but no device (" + kMachineInfoPath +
              "); give a new or empty folder";
        return false;
    }
    if (isDevice && fresh) {
        for (const auto& entry : fs::directory_iterator(base, ec)) {
            fs::remove_all(entry.path(), ec);
        }
    }
    if (!isDevice || fresh) {
        if (!copySample(base, kind, why)) {
            return false;
        }
        created = true;
    } else if (kindGiven) {
        std::string have;
        std::string want;
        readWhole(info, have);
        readWhole(kSampleDevice / "machines" / kind / "machineinfo.ini", want);
        if (have != want) {
            why = "the root " + root + " holds another machine than the " + kind +
                  " sample; add --fresh to rebuild it, or use --root for another folder";
            return false;
        }
    }
    for (const char* folder : kDeviceFolders) {
        fs::create_directories(hostPath(root, folder), ec);
        if (ec) {
            why = "cannot create " + hostPath(root, folder) + ": " + ec.message();
            return false;
        }
    }
    return true;
}

DebugFlagFile::DebugFlagFile(const std::string& root, int level) : m_strPath(hostPath(root, kDebugFlagPath))
{
    m_bHadFile = readWhole(m_strPath, m_strPrevious);
    std::ofstream out(m_strPath, std::ios::binary | std::ios::trunc);
    out << level << '\n';
    m_bWritten = static_cast<bool>(out);
}

DebugFlagFile::~DebugFlagFile()
{
    if (m_bHadFile) {
        std::ofstream out(m_strPath, std::ios::binary | std::ios::trunc);
        out << m_strPrevious;
    } else {
        std::error_code ec;
        fs::remove(m_strPath, ec);
    }
}

} // namespace ctl
