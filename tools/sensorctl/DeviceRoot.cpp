// The device root sensorctl runs the library in: where it is, and making it from the sample device.
#include "DeviceRoot.h"

#include "SampleDevice.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace ctl
{

namespace
{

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
    return sampledevice::install(kSampleDevice.string(), root.string(), kind, why);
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
    return sampledevice::createDeviceFolders(root, why);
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
